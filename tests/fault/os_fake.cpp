// The fake platform layer: platform/os.h over files in memory. A view is a heap buffer of exactly the
// file's size, so a sanitizer build stops any access past the view; unmapping copies it back. Every
// successful call sets the last error to "no error", so a failure text reaches the log only when
// LastErrorText is called straight after the call that failed.
#include "os_fake.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/os.h"
#include "platform/base_name.h"

namespace fake {
namespace {

// Reaches a log line when LastErrorText is called after a later call has already succeeded, so a
// test that compares the log sees a failure text read too late.
const char NoError[] = "fake: no error";

// Everything a test can set or count sits in this one struct, so that Reset can put it all back by
// assigning a fresh State. The member initialisers are therefore the state each reset starts from.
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
  // Owned here; OsFile::view only borrows the pointer, and the functions below recognise the view
  // by comparing the two.
  std::unique_ptr<char[]> view;
  // The file's bytes when it was mapped, kept to count the changed ones at unmapping.
  // ExtendMappedFile leaves it at the old length.
  std::string viewAtStart;
  size_t viewChanged = 0;
  uint64_t mapSize = 0;
  // How much of the view goes back to the file. A cut during the pass lowers it below the buffer's
  // length, so that unmapping does not grow the shortened file again.
  size_t viewSize = 0;
  OpenResult refusal = OpenResult::Opened;
  std::string appendDuringPass;
  std::string appendBeforeLease;
  bool shortenDuringPass = false;
  size_t shortenTo = 0;
  Cut cut = Cut::Met;
  bool replaceDuringPass = false;
  bool refuseLease = false;
  bool leased = false;
  // Crash records, power cuts: what the disk holds of each file (bytes as last flushed, length as last
  // made durable), each file's identity, the boot.
  std::map<std::string, std::string> disk;
  std::map<std::string, uint64_t> identities;
  uint64_t nextIdentity = 1;
  bool distrustRecord = false;
  std::string boot = "boot-1";
  std::vector<std::string> index;
  std::string recordPath;  // the open record's file, while one is open
};

// The object is built on first use and stays in place for the whole run; Reset assigns into it.
// References to its members outlive a reset, those to elements of its maps do not.
State& S() {
  static State state;
  return state;
}

// Whether this call of step is the one to fail; if so, sets the last error.
bool Fails(Step step) {
  // A call that is not to fail counts as a success here already and clears the text, so a caller
  // that refuses further on has to set its own text after this.
  if (S().failStep != step) {
    S().lastError = NoError;
    return false;
  }
  // Disarmed before it fails: one FailAt breaks one call, and the next call of the same step goes
  // through.
  S().failStep = Step::None;
  S().lastError = S().failText;
  return true;
}

char ErrorTextBuffer[ErrorTextSize];

// Whether view is the one MapWholeFile gave: the fake's own buffer or the test's.
bool IsTheView(const char* view) {
  // Without the null check a null view would pass, since both pointers compared here are null
  // while nothing is mapped.
  return view != nullptr && (view == S().view.get() || view == S().providedView);
}

}  // namespace

// Also frees the view's buffer, so an OsFile still mapped from before must not be used afterwards.
void Reset() { S() = State{}; }
void PutFile(const std::string& path, const std::string& bytes) {
  // Stored and on the disk alike: a file put here starts as fully flushed, and a power cut before
  // any further store leaves it unchanged.
  S().files[path] = bytes;
  S().disk[path] = bytes;
  // A known path keeps its identity, so putting new bytes means "changed", not "replaced". The
  // first file gets 1; a ReplaceFile on it then gives it 2.
  if (S().identities.count(path) == 0) S().identities[path] = S().nextIdentity++;
}
bool HasFile(const std::string& path) { return S().files.count(path) != 0; }
// The file must exist: at() throws for an unknown path, where RecordBytes returns an empty string
// instead.
std::string FileBytes(const std::string& path) { return S().files.at(path); }

void FailAt(Step step, const std::string& errorText) {
  // One step is armed at a time; a second call before the failure replaces the first.
  S().failStep = step;
  S().failText = errorText;
}

void RefuseOpen(OpenResult result) { S().refusal = result; }
void AppendDuringPass(const std::string& bytes) { S().appendDuringPass = bytes; }
void AppendBeforeLease(const std::string& bytes) { S().appendBeforeLease = bytes; }
void ShortenDuringPass(size_t length, Cut cut) {
  S().shortenDuringPass = true;
  S().shortenTo = length;
  S().cut = cut;
}
void ReplaceDuringPass() { S().replaceDuringPass = true; }
void RefuseLease() { S().refuseLease = true; }

// Holds for every QuerySize until Reset. CreateMapping takes a size that differs from the real
// bytes only together with ProvideView.
void ReportSize(uint64_t size) {
  S().reportSize = true;
  S().reportedSize = size;
}

// Borrowed, never freed or copied back here; the test keeps the memory alive for as long as the
// file is mapped.
void ProvideView(char* bytes) { S().providedView = bytes; }

void SetTicks(std::vector<uint32_t> ticks) {
  S().ticks = std::move(ticks);
  S().nextTick = 0;
}

const Counters& Count() { return S().counters; }
const std::vector<std::string>& Calls() { return S().calls; }
size_t ViewBytesChanged() { return S().viewChanged; }

// "dns/zone.txt" has its slash at 3, so the name starts at 4 and the result is
// "dns/.zone.txt.tarnvel-resume". A path without a slash is all name.
std::string RecordName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, nameAt) + "." + path.substr(nameAt) + ".tarnvel-resume";
}
std::string RecordBytes(const std::string& path) {
  const auto found = S().files.find(RecordName(path));
  return found == S().files.end() ? std::string() : found->second;
}
bool HasRecord(const std::string& path) { return S().files.count(RecordName(path)) != 0; }
void PutRecord(const std::string& path, const std::string& bytes) {
  S().files[RecordName(path)] = bytes;
  S().disk[RecordName(path)] = bytes;
}
void DistrustRecord() { S().distrustRecord = true; }
void SetBoot(const std::string& boot) { S().boot = boot; }
// The bytes stay as they are; only the identity changes, so the replacement cannot be told by
// content.
void ReplaceFile(const std::string& path) { S().identities[path] = S().nextIdentity++; }
std::string RecordIndex() {
  std::string text;
  for (const std::string& path : S().index) text += path + "\n";
  return text;
}

namespace {

// What the process stored of the open file: its view, over the file's bytes.
void StoreView() {
  // A view provided by the test is not stored: the fake's own buffer is null then.
  if (S().openPath.empty() || S().view == nullptr) return;
  std::string& bytes = S().files.at(S().openPath);
  if (bytes.size() < S().viewSize) bytes.resize(S().viewSize, '\0');
  // Replaces just the view's span; bytes another program appended past it stay.
  bytes.replace(0, S().viewSize, S().view.get(), S().viewSize);
}

// What ends with the process: view, open file, open record, lease. Files, disk, identities and the
// record index outlive it.
void ForgetOpen() {
  S().view.reset();
  S().openPath.clear();
  S().recordPath.clear();
  S().leased = false;
}

// Of the bytes stored since the last flush, each sector the disk has or has not.
std::string CutPower(const std::string& stored, const std::string& onDisk, uint32_t& random) {
  const auto next = [&random] {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same cut on each run. The result
    // is bit 16, because the low bits of such a generator repeat after short periods. Seed 1 gives
    // 1103527590, shifted 16838, which is even: 0.
    random = random * 1103515245u + 12345u;
    return (random >> 16) & 1u;
  };
  // The length is drawn first and apart from the sectors, so a file may have its new length with
  // old sectors in it, or the old length with new ones.
  const size_t length = next() != 0 ? stored.size() : onDisk.size();
  std::string result(length, '\0');
  for (size_t at = 0; at < length; at += 512) {
    const size_t count = std::min<size_t>(512, length - at);
    const std::string a = at < stored.size() ? stored.substr(at, count) : std::string();
    const std::string b = at < onDisk.size() ? onDisk.substr(at, count) : std::string();
    // Equal sectors use up no random bit; only sectors that differ are drawn for.
    const std::string& chosen = a == b ? a : (next() != 0 ? a : b);
    // The chosen side may end inside the sector or before it, and the rest stays zero. With 1100
    // bytes stored and 700 on the disk, the disk's second sector gives 188 bytes and 324 zeros
    // follow.
    result.replace(at, std::min(count, chosen.size()), chosen.substr(0, std::min(count, chosen.size())));
  }
  return result;
}

// Makes bytes [offset, offset + length) of the stored file durable, whole sectors.
void FlushSectors(const std::string& path, const char* bytes, uint64_t size, uint64_t offset, uint64_t length) {
  std::string& onDisk = S().disk[path];
  // Grows the disk's copy but never shortens it; FlushFile and FlushViewRange set the exact
  // length.
  if (onDisk.size() < size) onDisk.resize(static_cast<size_t>(size), '\0');
  const uint64_t from = offset / 512 * 512;
  // Rounds outwards to whole sectors, but not past the end. Offset 600 and length 100 flush 512 to
  // 1024, or 512 to 900 in a file of 900 bytes.
  const uint64_t to = std::min<uint64_t>(size, (offset + length + 511) / 512 * 512);
  if (to > from) onDisk.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), bytes + from, static_cast<size_t>(to - from));
}

}  // namespace

// The disk's copy plays no part: what a process stored survives its kill, flushed or not. Record
// bytes need no copying, as they are stored straight into the file.
void Kill() {
  StoreView();
  ForgetOpen();
}

void PowerCut(uint32_t seed) {
  // Has to come first, since the cut chooses between the stored bytes and the disk's.
  StoreView();
  uint32_t random = seed;
  // Record files lie in the same map and are cut too. The map's order is fixed and the generator
  // runs on from file to file, so the seed alone decides the outcome.
  for (auto& [path, bytes] : S().files) {
    const auto onDisk = S().disk.find(path);
    // A file with no disk entry, such as a backup just published, counts as empty on the disk.
    bytes = CutPower(bytes, onDisk == S().disk.end() ? std::string() : onDisk->second, random);
    // After the restart both copies agree, so a second cut with nothing stored in between changes
    // nothing.
    S().disk[path] = bytes;
  }
  ForgetOpen();
}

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
  // Checked after the armed failure, the missing file and the file already open, and used up by
  // the first open that gets this far.
  if (S().refusal != OpenResult::Opened) {
    const OpenResult refusal = S().refusal;
    S().refusal = OpenResult::Opened;
    return refusal;
  }
  ++S().counters.opens;
  S().openPath = path;
  file = OsFile{};
  // The fake's handles tell its objects apart: 7 the opened file, 8 the staged one, 9 a mapping,
  // 10 a crash record. Most functions below refuse an object with another number.
  file.handle = 7;
  file.name = path;  // the fake has no folders: a name is the whole path
  return OpenResult::Opened;
}

OpenResult OpenForReading(const char* path, OsFile& file) {
  // Goes through the exclusive open, so a file opened for reading is held as well and has to be
  // closed before the next open.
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
  // There is one buffer for all staged files, and it lies outside State: without this, a new
  // backup would begin with the bytes of an earlier one.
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
  // The handle is gone whether publishing works or not. The hidden name is emptied only on
  // success, so after a failure it still names the staged file until DiscardStaged.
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
  // The file's current size, not the view's, so bytes appended during the pass or before the lease
  // show in the next query.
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
  // The view's buffer is made from the file's real bytes, so a size that does not match them is
  // refused unless the test supplies the view.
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
  // No buffer is made and viewSize is not set, so later flushes and the unmapping copy nothing out
  // of the test's memory.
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
    // Bytes added by ExtendMappedFile lie past the starting copy and all count as changed: 3 bytes
    // altered and 15 added make 18.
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
  // A refused call is still listed and counted, so tests see the attempt.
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
  // Compares with the fake's own buffer only, so a view provided by the test cannot be extended.
  // The new length must be greater than the old.
  if (file.view == nullptr || file.view != S().view.get() || length <= file.size) {
    S().lastError = "fake: ExtendMappedFile without a view to extend";
    return false;
  }
  if (fake::Fails(Step::Extend)) return false;
  // A new exact buffer, the old one freed: a pointer kept into the old view is caught by a sanitizer.
  // The file's bytes past the old view (another program's) come into the new one; the rest is zero.
  std::string& bytes = S().files.at(S().openPath);
  // The file may already be longer than length, through another program's append, and is not
  // shortened then.
  if (bytes.size() < length) bytes.resize(static_cast<size_t>(length), '\0');
  std::unique_ptr<char[]> grown(new char[static_cast<size_t>(length)]);
  std::memcpy(grown.get(), S().view.get(), static_cast<size_t>(file.size));
  std::memcpy(grown.get() + file.size, bytes.data() + file.size, static_cast<size_t>(length - file.size));
  // Frees the old buffer, so both copies have to be made before it, and file.view has to be set
  // anew after it.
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
    // Goes to the file, not to the view: the pass itself does not see these bytes.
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
      // The body is not run at all, but the view still has to be unmapped, and then only the kept
      // bytes go back.
      S().viewSize = kept;
      return ViewRun::Abandoned;
    }
    if (S().cut == fake::Cut::Met) {
      // The body does run, over zeros from the cut on, as if it had met the missing pages. With
      // any other kind of cut it sees the old bytes and the run counts as intact.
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
  // The last moment another program can write: the append happens even if the lease is then
  // refused.
  if (file.handle == 7 && !S().appendBeforeLease.empty()) {
    S().files.at(S().openPath) += S().appendBeforeLease;
    S().appendBeforeLease.clear();
  }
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
  if (fake::Fails(Step::FlushView)) return false;
  // Takes the view's bytes to the disk's copy; the stored file gets them only at unmapping.
  fake::FlushSectors(S().openPath, file.view, S().viewSize, 0, S().viewSize);
  return true;
}

bool FlushFile(OsFile& file) {
  S().calls.push_back("flushfile");
  if (file.handle != 7 || file.view != nullptr) {  // only after the view is gone
    S().lastError = "fake: FlushFile while the file is mapped";
    return false;
  }
  if (fake::Fails(Step::FlushFile)) return false;
  // The whole file with its exact length, so a cut made by SetLength gets to the disk here.
  S().disk[S().openPath] = S().files.at(S().openPath);
  return true;
}

bool FileStillNamed(const OsFile& file) {
  S().calls.push_back("samefile");
  return file.handle == 7 && S().openPath == file.name && !S().replaceDuringPass;
}

void CloseFile(OsFile& file) {
  S().calls.push_back("close");
  if (file.handle != 7) return;
  ++S().counters.closes;
  // Does not store the view: its bytes reach the file through UnmapWholeFile, Kill or PowerCut.
  S().openPath.clear();
  S().leased = false;
  file.handle = -1;
  S().lastError = fake::NoError;
}

uint32_t TickMilliseconds() {
  // Once the given ticks are used up the clock reads 0. Ticks of 1000 and 1042 make a run of 42ms.
  if (S().nextTick < S().ticks.size()) return S().ticks[S().nextTick++];
  return 0;
}

const char* LastErrorText() {
  S().calls.push_back("lasterror");
  std::strncpy(fake::ErrorTextBuffer, S().lastError.c_str(), ErrorTextSize - 1);
  // strncpy writes no terminator when the text fills the buffer. The buffer is shared, so the next
  // call overwrites the text returned here.
  fake::ErrorTextBuffer[ErrorTextSize - 1] = '\0';
  return fake::ErrorTextBuffer;
}

const char* FileBaseName(const char* path) { return PosixFileBaseName(path); }


// --- Crash records ---

bool QueryIdentity(const OsFile& file, FileIdentity& identity) {
  if (file.handle != 7) return false;
  identity.volume = 1;
  // A file that came in by neither PutFile nor ReplaceFile gets the identity 0.
  identity.index = S().identities[S().openPath];
  return true;
}

namespace {

bool MapRecord(const std::string& path, OsRecord& record) {
  std::string& bytes = S().files.at(path);
  record = OsRecord{};
  record.file.handle = 10;
  // Points into the map's own string, which stays where it is while other files come and go, but
  // not if this one is resized or erased.
  record.file.view = bytes.empty() ? nullptr : &bytes[0];  // stores reach the file at once, as a shared mapping's
  record.file.size = bytes.size();
  S().recordPath = path;
  return true;
}

}  // namespace

RecordFound OpenCrashRecord(const OsFile& file, OsRecord& record) {
  if (file.handle != 7) return RecordFound::Failed;
  const std::string path = fake::RecordName(S().openPath);
  if (S().files.count(path) == 0) return RecordFound::None;
  // Looked at only when a record exists, and used up by that one open.
  if (S().distrustRecord) {
    S().distrustRecord = false;
    return RecordFound::Untrusted;
  }
  MapRecord(path, record);
  return RecordFound::Found;
}

bool CreateCrashRecord(const OsFile& file, uint64_t size, OsRecord& record) {
  S().calls.push_back("record");
  if (file.handle != 7) return false;
  if (fake::Fails(Step::Record)) return false;
  const std::string path = fake::RecordName(S().openPath);
  // An existing record is never overwritten: one that was found untrusted keeps its bytes, and the
  // repair runs without a record.
  if (S().files.count(path) != 0) {
    S().lastError = "fake: the file exists.\r\n";
    return false;
  }
  S().files[path] = std::string(static_cast<size_t>(size), '\0');
  S().disk[path] = S().files[path];  // made and allocated, its bytes zero, as it reaches the disk
  return MapRecord(path, record);
}

bool FlushRecordRange(OsRecord& record, uint64_t offset, uint64_t length) {
  if (record.file.handle != 10) return false;
  // The stores are in the file already; this only brings their sectors to the disk's copy.
  fake::FlushSectors(S().recordPath, record.file.view, record.file.size, offset, length);
  return true;
}

bool FlushViewRange(OsFile& file, uint64_t offset, uint64_t length) {
  if (!fake::IsTheView(file.view)) return false;
  fake::FlushSectors(S().openPath, file.view, S().viewSize, offset, length);
  // The file's length with them.
  std::string& onDisk = S().disk[S().openPath];
  // Can also shorten the disk's copy, which FlushSectors does not do.
  onDisk.resize(S().viewSize, '\0');
  return true;
}

void CloseCrashRecord(OsRecord& record) {
  record.file.handle = -1;
  record.file.view = nullptr;
  S().recordPath.clear();
}

bool DeleteCrashRecord(OsRecord& record) {
  if (record.file.handle != 10) return false;
  S().files.erase(S().recordPath);
  S().disk.erase(S().recordPath);
  // Comes after the erasing because it clears recordPath, which both erase calls need. It also
  // drops the view pointer, which no longer points at live bytes.
  CloseCrashRecord(record);
  return true;
}

std::string FullPathOf(const OsFile& file) { return file.handle == 7 ? "/" + S().openPath : std::string(); }

void CurrentBoot(char (&boot)[BootIdSize]) {
  // Cuts a longer name off, while SameBoot compares the full one, so a test's boot name has to be
  // shorter than BootIdSize to match again.
  std::strncpy(boot, S().boot.c_str(), BootIdSize - 1);
  boot[BootIdSize - 1] = '\0';
}

bool SameBoot(const char* boot) { return S().boot == boot; }

bool ReadRecordIndex(std::vector<std::string>& paths) {
  paths = S().index;
  return true;
}

void AddToRecordIndex(const std::string& path) {
  for (const std::string& known : S().index) {
    // A path already listed keeps its place, so a file repaired again after a kill appears once.
    if (known == path) return;
  }
  S().index.push_back(path);
}

void RemoveFromRecordIndex(const std::string& path) {
  std::vector<std::string>& index = S().index;
  // Removing a path that is not listed changes nothing.
  index.erase(std::remove(index.begin(), index.end(), path), index.end());
}
