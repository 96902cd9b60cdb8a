// The fake platform layer: platform/os.h over files in memory. A view is a heap buffer of exactly the
// file's size, so a sanitizer build stops any access past the view; unmapping copies it back. Every
// successful call sets the last error to "no error", so a failure text reaches the log only when
// LastErrorText is called straight after the call that failed.
#include "os_fake.h"

#include <cstring>
#include <map>
#include <memory>

#include "platform/os.h"
#include "platform/base_name.h"

namespace fake {
namespace {

const char NoError[] = "fake: no error";

struct State {
  std::map<std::string, std::string> files;
  Step failStep = Step::None;
  std::string failText;
  bool reportSize = false;
  uint64_t reportedSize = 0;
  char* providedView = nullptr;
  std::vector<uint32_t> ticks;
  size_t nextTick = 0;
  Counters counters;
  std::vector<std::string> calls;
  std::string lastError = NoError;
  // The one open file (the repair holds at most one).
  std::string openPath;
  std::unique_ptr<char[]> view;
  std::string viewAtStart;
  size_t viewChanged = 0;
  uint64_t mapSize = 0;
  size_t viewSize = 0;
  OpenResult refusal = OpenResult::Opened;
  std::string appendDuringPass;
  bool shortenDuringPass = false;
  size_t shortenTo = 0;
  Cut cut = Cut::Met;
  bool replaceDuringPass = false;
  bool refuseLease = false;
  bool leased = false;
};

State& S() {
  static State state;
  return state;
}

// Whether this call of step is the one to fail; if so, sets the last error.
bool Fails(Step step) {
  if (S().failStep != step) {
    S().lastError = NoError;
    return false;
  }
  S().failStep = Step::None;
  S().lastError = S().failText;
  return true;
}

char ErrorTextBuffer[ErrorTextSize];

// Whether view is the one MapWholeFile gave: the fake's own buffer or the test's.
bool IsTheView(const char* view) {
  return view != nullptr && (view == S().view.get() || view == S().providedView);
}

}  // namespace

void Reset() { S() = State{}; }
void PutFile(const std::string& path, const std::string& bytes) { S().files[path] = bytes; }
bool HasFile(const std::string& path) { return S().files.count(path) != 0; }
std::string FileBytes(const std::string& path) { return S().files.at(path); }

void FailAt(Step step, const std::string& errorText) {
  S().failStep = step;
  S().failText = errorText;
}

void RefuseOpen(OpenResult result) { S().refusal = result; }
void AppendDuringPass(const std::string& bytes) { S().appendDuringPass = bytes; }
void ShortenDuringPass(size_t length, Cut cut) {
  S().shortenDuringPass = true;
  S().shortenTo = length;
  S().cut = cut;
}
void ReplaceDuringPass() { S().replaceDuringPass = true; }
void RefuseLease() { S().refuseLease = true; }

void ReportSize(uint64_t size) {
  S().reportSize = true;
  S().reportedSize = size;
}

void ProvideView(char* bytes) { S().providedView = bytes; }

void SetTicks(std::vector<uint32_t> ticks) {
  S().ticks = std::move(ticks);
  S().nextTick = 0;
}

const Counters& Count() { return S().counters; }
const std::vector<std::string>& Calls() { return S().calls; }
size_t ViewBytesChanged() { return S().viewChanged; }

}  // namespace fake

using fake::S;
using fake::Step;

OpenResult OpenExclusive(const char* path, OsFile& file) {
  S().calls.push_back(std::string("open ") + path);
  ++S().counters.openAttempts;
  if (fake::Fails(Step::Open)) return OpenResult::Failed;
  if (S().files.count(path) == 0) {
    S().lastError = "fake: the system cannot find the file specified.\r\n";
    return OpenResult::Failed;
  }
  if (!S().openPath.empty()) return OpenResult::HeldElsewhere;  // held already: exclusive
  if (S().refusal != OpenResult::Opened) {
    const OpenResult refusal = S().refusal;
    S().refusal = OpenResult::Opened;
    return refusal;
  }
  ++S().counters.opens;
  S().openPath = path;
  file = OsFile{};
  file.handle = 7;
  file.name = path;  // the fake has no folders: a name is the whole path
  return OpenResult::Opened;
}

OpenResult OpenForReading(const char* path, OsFile& file) {
  const OpenResult opened = OpenExclusive(path, file);
  if (opened == OpenResult::Opened) file.readOnly = true;
  return opened;
}

// The one staged file (handle 8): a backup on its way. Its bytes become a file when it is published.
namespace {
std::string stagedBytes;
}

OpenResult OpenFolderOf(const char* path, OsFolder& folder, std::string& name) {
  folder = OsFolder{};
  name = path;
  return OpenResult::Opened;
}

void CloseFolder(OsFolder&) {}

bool NamesSameFile(const OsFolder&, const char* name, const OsFile& file) { return file.handle == 7 && S().openPath == name; }

bool CreateStaged(const OsFolder&, const char* name, OsStaged& staged) {
  S().calls.push_back(std::string("stage ") + name);
  if (fake::Fails(Step::Stage)) return false;
  staged = OsStaged{};
  staged.file.handle = 8;
  staged.hiddenName = std::string(".") + name + ".staged";
  stagedBytes.clear();
  return true;
}

bool WriteBytes(OsFile& file, const char* bytes, size_t count) {
  if (file.handle != 8) return false;
  stagedBytes.append(bytes, count);
  return true;
}

bool GiveBackupAccess(OsStaged& staged, const OsFile& from) { return staged.file.handle == 8 && from.handle == 7; }

bool PublishStaged(OsStaged& staged, const OsFolder&, const char* name) {
  S().calls.push_back(std::string("publish ") + name);
  staged.file.handle = -1;
  if (fake::Fails(Step::Publish)) return false;
  S().files[name] = stagedBytes;
  staged.hiddenName.clear();
  return true;
}

void DiscardStaged(OsStaged& staged, const OsFolder&) {
  S().calls.push_back("discard");
  staged.file.handle = -1;
  staged.hiddenName.clear();
}

bool QuerySize(OsFile& file, uint64_t& size) {
  S().calls.push_back("size");
  if (file.handle != 7) return false;
  if (fake::Fails(Step::Size)) return false;
  size = S().reportSize ? S().reportedSize : S().files.at(S().openPath).size();
  return true;
}

bool CreateMapping(OsFile& file, uint64_t size) {
  S().calls.push_back("map " + std::to_string(size));
  if (fake::Fails(Step::Map)) return false;
  if (size == 0) {
    S().lastError = "fake: cannot map a file of length 0.\r\n";
    return false;
  }
  const bool provided = S().reportSize && S().providedView != nullptr && size == S().reportedSize;
  if (!provided && size != S().files.at(S().openPath).size()) {  // a reported size without the bytes behind it
    S().lastError = "fake: not enough memory.\r\n";
    return false;
  }
  ++S().counters.maps;
  S().mapSize = size;
  file.mapping = 9;
  file.size = size;
  return true;
}

bool MapWholeFile(OsFile& file) {
  S().calls.push_back("view");
  if (file.mapping != 9) return false;
  if (fake::Fails(Step::View)) return false;
  ++S().counters.views;
  if (S().providedView != nullptr) {
    file.view = S().providedView;
    return true;
  }
  const std::string& bytes = S().files.at(S().openPath);
  S().view.reset(new char[bytes.size()]);
  S().viewSize = bytes.size();
  std::memcpy(S().view.get(), bytes.data(), bytes.size());
  S().viewAtStart = bytes;
  file.view = S().view.get();
  return true;
}

void UnmapWholeFile(OsFile& file) {
  S().calls.push_back("unview");
  if (file.view != nullptr && file.view == S().providedView) {
    ++S().counters.viewCloses;
    file.view = nullptr;
    S().lastError = fake::NoError;
    return;
  }
  if (file.view == nullptr || file.view != S().view.get()) return;
  ++S().counters.viewCloses;
  std::string& bytes = S().files.at(S().openPath);
  S().viewChanged = 0;
  for (size_t i = 0; i < S().viewSize; ++i) {
    if (i >= S().viewAtStart.size() || S().view[i] != S().viewAtStart[i]) ++S().viewChanged;
  }
  bytes.replace(0, S().viewSize, S().view.get(), S().viewSize);  // bytes past the view stay as they are
  S().view.reset();
  file.view = nullptr;
  S().lastError = fake::NoError;
}

void CloseMapping(OsFile& file) {
  S().calls.push_back("unmap");
  if (file.mapping != 9) return;
  ++S().counters.mapCloses;
  file.mapping = 0;
  S().lastError = fake::NoError;
}

bool SetLength(OsFile& file, uint64_t length) {
  S().calls.push_back("setlength " + std::to_string(length));
  ++S().counters.setLengths;
  if (file.handle != 7 || file.view != nullptr || file.mapping != 0) {  // only after unmapping
    S().lastError = "fake: SetLength while the file is mapped";
    return false;
  }
  if (fake::Fails(Step::SetLength)) return false;
  S().files.at(S().openPath).resize(static_cast<size_t>(length), '\0');
  return true;
}

bool ExtendMappedFile(OsFile& file, uint64_t length) {
  S().calls.push_back("extend " + std::to_string(length));
  ++S().counters.extends;
  if (file.view == nullptr || file.view != S().view.get() || length <= file.size) {
    S().lastError = "fake: ExtendMappedFile without a view to extend";
    return false;
  }
  if (fake::Fails(Step::Extend)) return false;
  // A new exact buffer, the old one freed: a pointer kept into the old view is caught by a sanitizer.
  // The file's bytes past the old view (another program's) come into the new one; the rest is zero.
  std::string& bytes = S().files.at(S().openPath);
  if (bytes.size() < length) bytes.resize(static_cast<size_t>(length), '\0');
  std::unique_ptr<char[]> grown(new char[static_cast<size_t>(length)]);
  std::memcpy(grown.get(), S().view.get(), static_cast<size_t>(file.size));
  std::memcpy(grown.get() + file.size, bytes.data() + file.size, static_cast<size_t>(length - file.size));
  S().view = std::move(grown);
  S().viewSize = static_cast<size_t>(length);
  file.view = S().view.get();
  file.size = length;
  S().lastError = fake::NoError;
  return true;
}

ViewRun RunOverView(const OsFile& file, void (*body)(void* context), void* context) {
  S().calls.push_back("pass");
  if (!fake::IsTheView(file.view)) return ViewRun::Abandoned;
  if (!S().appendDuringPass.empty()) {
    S().files.at(S().openPath) += S().appendDuringPass;
    S().appendDuringPass.clear();
  }
  ViewRun run = ViewRun::Intact;
  if (S().shortenDuringPass) {
    S().shortenDuringPass = false;
    // The other program's cut: the view's bytes past it are gone from the file.
    S().files.at(S().openPath).resize(S().shortenTo);
    const size_t kept = std::min(S().viewSize, S().shortenTo);
    if (S().cut == fake::Cut::Abandoned) {
      S().viewSize = kept;
      return ViewRun::Abandoned;
    }
    if (S().cut == fake::Cut::Met) {
      std::memset(S().view.get() + kept, 0, S().viewSize - kept);
      run = ViewRun::Shortened;
    }
    S().viewSize = kept;
  }
  body(context);
  return run;
}

bool LeaseFile(OsFile& file) {
  S().calls.push_back("lease");
  if (file.handle != 7 || S().refuseLease) return false;
  S().leased = true;
  ++S().counters.leases;
  return true;
}

void EndLease(OsFile& file) {
  S().calls.push_back("endlease");
  if (file.handle != 7 || !S().leased) return;
  S().leased = false;
  ++S().counters.leaseEnds;
}

bool FlushView(OsFile& file) {
  S().calls.push_back("flushview");
  if (!fake::IsTheView(file.view)) {
    S().lastError = "fake: FlushView without a view";
    return false;
  }
  return !fake::Fails(Step::FlushView);
}

bool FlushFile(OsFile& file) {
  S().calls.push_back("flushfile");
  if (file.handle != 7 || file.view != nullptr) {  // only after the view is gone
    S().lastError = "fake: FlushFile while the file is mapped";
    return false;
  }
  return !fake::Fails(Step::FlushFile);
}

bool FileStillNamed(const OsFile& file) {
  S().calls.push_back("samefile");
  return file.handle == 7 && S().openPath == file.name && !S().replaceDuringPass;
}

void CloseFile(OsFile& file) {
  S().calls.push_back("close");
  if (file.handle != 7) return;
  ++S().counters.closes;
  S().openPath.clear();
  S().leased = false;
  file.handle = -1;
  S().lastError = fake::NoError;
}

uint32_t TickMilliseconds() {
  if (S().nextTick < S().ticks.size()) return S().ticks[S().nextTick++];
  return 0;
}

const char* LastErrorText() {
  S().calls.push_back("lasterror");
  std::strncpy(fake::ErrorTextBuffer, S().lastError.c_str(), ErrorTextSize - 1);
  fake::ErrorTextBuffer[ErrorTextSize - 1] = '\0';
  return fake::ErrorTextBuffer;
}

const char* FileBaseName(const char* path) { return PosixFileBaseName(path); }

