// The files of crash records on real files: made beside the file with O_EXCL, private, owned as the
// file is, allocated before they are mapped; found again through a map of their own and removed; what
// someone else planted under a record's name (another user's file, a link, a writable file) never
// opened; the state folder where the file's folder cannot be written; the full path, the boot and the
// index. The state folder is a temporary one ($XDG_STATE_HOME); another user's records are planted by
// root, as the tests run in CI, and skipped otherwise.
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/os.h"
#include "posix_support.h"

using namespace posix_test;

namespace {

// A user other than root and the caller, with no file of its own.
constexpr uid_t OtherUser = 65534;

const std::string Zone = "1 1.2.3.4 a\n";

bool Root() { return geteuid() == 0; }

struct stat Status(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// The name of a record in the state folder for the file at path.
std::string StateName(const std::string& path) {
  const struct stat status = Status(path);
  char name[64];
  std::snprintf(name, sizeof name, "%llx-%llx.tarnvel-resume", static_cast<unsigned long long>(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  return name;
}

// $XDG_STATE_HOME set to folder for the life of this object (and the children started meanwhile).
class StateHome {
 public:
  explicit StateHome(const std::string& folder) {
    const char* before = std::getenv("XDG_STATE_HOME");
    hadOne_ = before != nullptr;
    if (hadOne_) before_ = before;
    Set(folder);
  }
  ~StateHome() {
    if (hadOne_) {
      setenv("XDG_STATE_HOME", before_.c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
  }
  StateHome(const StateHome&) = delete;
  StateHome& operator=(const StateHome&) = delete;
  void Set(const std::string& folder) { EXPECT_EQ(setenv("XDG_STATE_HOME", folder.c_str(), 1), 0); }

 private:
  bool hadOne_ = false;
  std::string before_;
};

// Each test has a folder of its own, with the file, and a state folder of its own inside it.
class RecordFilesTest : public testing::Test {
 protected:
  void SetUp() override { WriteFile(dir_ / "zone.dns", Zone); }
  std::string Beside() const { return dir_ / ".zone.dns.tarnvel-resume"; }
  std::string StateFolder() const { return dir_ / "state/tarnvel"; }

  TempDir dir_;
  StateHome state_{dir_ / "state"};
};

TEST_F(RecordFilesTest, IsMadeBesideFoundAgainAndRemoved) {
  OsFile file;
  ASSERT_EQ(OpenExclusive((dir_ / "zone.dns").c_str(), file), OpenResult::Opened);
  OsRecord record;
  ASSERT_TRUE(CreateCrashRecord(file, 10000, record)) << LastErrorText();
  EXPECT_FALSE(record.inStateFolder);
  ASSERT_NE(record.file.view, nullptr);
  EXPECT_EQ(record.file.size, 10000u);
  EXPECT_EQ(std::string(record.file.view, 10000), std::string(10000, '\0'));
  const struct stat made = Status(Beside());
  EXPECT_TRUE(S_ISREG(made.st_mode));
  EXPECT_EQ(made.st_mode & 07777, 0600u);
  EXPECT_EQ(made.st_size, 10000);
  EXPECT_GE(made.st_blocks * 512, 10000) << "allocated in full";
  std::memcpy(record.file.view + 9990, "last bytes", 10);
  EXPECT_TRUE(FlushRecordRange(record, 9990, 10)) << LastErrorText();
  EXPECT_TRUE(record.nameFlushed);
  CloseCrashRecord(record);
  EXPECT_EQ(record.file.view, nullptr);
  EXPECT_EQ(ReadFile(Beside()).substr(9990), "last bytes") << "the stores reached the file";

  OsRecord found;
  ASSERT_EQ(OpenCrashRecord(file, found), RecordFound::Found) << LastErrorText();
  EXPECT_FALSE(found.inStateFolder);
  ASSERT_EQ(found.file.size, 10000u);
  EXPECT_EQ(std::string(found.file.view + 9990, 10), "last bytes");
  EXPECT_TRUE(DeleteCrashRecord(found)) << LastErrorText();
  EXPECT_FALSE(Exists(Beside()));
  EXPECT_EQ(OpenCrashRecord(file, found), RecordFound::None);
  CloseFile(file);
  EXPECT_FALSE(Exists(StateFolder())) << "nothing made in the state folder";
}

// A check opens the file for reading only, and maps its record so; an empty record (its maker died
// before allocating it) is found with no view.
TEST_F(RecordFilesTest, OfAFileOpenedForReadingIsMappedReadOnly) {
  WriteFile(Beside(), "record bytes");
  ASSERT_EQ(chmod(Beside().c_str(), 0600), 0);
  OsFile file;
  ASSERT_EQ(OpenForReading((dir_ / "zone.dns").c_str(), file), OpenResult::Opened);
  OsRecord record;
  ASSERT_EQ(OpenCrashRecord(file, record), RecordFound::Found) << LastErrorText();
  EXPECT_TRUE(record.file.readOnly);
  EXPECT_EQ(std::string(record.file.view, static_cast<size_t>(record.file.size)), "record bytes");
  EXPECT_EQ(MappingsOf(Beside()), 1);
  CloseCrashRecord(record);
  EXPECT_EQ(MappingsOf(Beside()), 0);

  WriteFile(Beside(), "");
  ASSERT_EQ(OpenCrashRecord(file, record), RecordFound::Found) << LastErrorText();
  EXPECT_EQ(record.file.size, 0u);
  EXPECT_EQ(record.file.view, nullptr);
  CloseCrashRecord(record);
  CloseFile(file);
}

// O_EXCL: a name that stands beside the file, whatever it is (an older record, a link), is never opened,
// followed or replaced: the record goes to the state folder instead.
TEST_F(RecordFilesTest, IsNeverMadeOverANameThatStands) {
  WriteFile(dir_ / "target", "someone's file\n");
  const std::function<void()> plants[] = {
      [&] { WriteFile(Beside(), "an older record"); },
      [&] { ASSERT_EQ(symlink((dir_ / "target").c_str(), Beside().c_str()), 0); },
      [&] { ASSERT_EQ(symlink((dir_ / "missing").c_str(), Beside().c_str()), 0); },
  };
  for (const std::function<void()>& plant : plants) {
    plant();
    const struct stat before = Status(Beside());
    OsFile file;
    ASSERT_EQ(OpenExclusive((dir_ / "zone.dns").c_str(), file), OpenResult::Opened);
    OsRecord record;
    ASSERT_TRUE(CreateCrashRecord(file, 4096, record)) << LastErrorText();
    EXPECT_TRUE(record.inStateFolder);  // the name that stands is left to its owner
    EXPECT_TRUE(DeleteCrashRecord(record));
    CloseFile(file);
    const struct stat after = Status(Beside());
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(ReadFile(dir_ / "target"), "someone's file\n");
    EXPECT_FALSE(Exists(dir_ / "missing"));
    ASSERT_EQ(unlink(Beside().c_str()), 0);
  }
}

// Made by root for another user's file, the record is that user's, so that the user's run can
// finish it.
TEST_F(RecordFilesTest, MadeByRootBelongsToTheFilesOwner) {
  if (!Root()) GTEST_SKIP() << "needs root";
  ASSERT_EQ(chown((dir_ / "zone.dns").c_str(), OtherUser, OtherUser), 0);
  OsFile file;
  ASSERT_EQ(OpenExclusive((dir_ / "zone.dns").c_str(), file), OpenResult::Opened);
  OsRecord record;
  ASSERT_TRUE(CreateCrashRecord(file, 4096, record)) << LastErrorText();
  EXPECT_EQ(Status(Beside()).st_uid, OtherUser);
  EXPECT_EQ(Status(Beside()).st_mode & 07777, 0600u);
  CloseCrashRecord(record);
  CloseFile(file);
}

// What may stand under a record's name, and whether it is used. Planted by root as its owner says.
struct PlantedRecord {
  const char* name;
  bool needsRoot;
  std::function<void(const std::string& dir, const std::string& at)> plant;
  RecordFound found;
};

enum { Caller = -1, FilesOwner = -2 };

void PlantFile(const std::string& at, mode_t mode, int owner) {
  WriteFile(at, "planted record");
  ASSERT_EQ(chmod(at.c_str(), mode), 0);
  if (owner != Caller) {
    ASSERT_EQ(lchown(at.c_str(), static_cast<uid_t>(owner == FilesOwner ? 4242 : owner), 0), 0);
  }
}

const PlantedRecord PlantedRecords[] = {
    {"CallersPrivateFile", false, [](const std::string&, const std::string& at) { PlantFile(at, 0600, Caller); },
     RecordFound::Found},
    {"FileOwnersPrivateFile", true, [](const std::string&, const std::string& at) { PlantFile(at, 0600, FilesOwner); },
     RecordFound::Found},
    {"ReadableByOthers", false, [](const std::string&, const std::string& at) { PlantFile(at, 0644, Caller); },
     RecordFound::Found},
    {"AnotherUsersFile", true, [](const std::string&, const std::string& at) { PlantFile(at, 0600, OtherUser); },
     RecordFound::Untrusted},
    {"GroupWritable", false, [](const std::string&, const std::string& at) { PlantFile(at, 0620, Caller); },
     RecordFound::Untrusted},
    {"WorldWritable", false, [](const std::string&, const std::string& at) { PlantFile(at, 0602, Caller); },
     RecordFound::Untrusted},
    {"SymbolicLinkToAGoodRecord", false,
     [](const std::string& dir, const std::string& at) {
       PlantFile(dir + "/elsewhere", 0600, Caller);
       ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), at.c_str()), 0);
     },
     RecordFound::Untrusted},
    {"HardLinkOfAnotherFile", false,
     [](const std::string& dir, const std::string& at) {
       PlantFile(dir + "/elsewhere", 0600, Caller);
       ASSERT_EQ(link((dir + "/elsewhere").c_str(), at.c_str()), 0);
     },
     RecordFound::Untrusted},
    {"Folder", false, [](const std::string&, const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0700), 0); },
     RecordFound::Untrusted},
    {"Fifo", false, [](const std::string&, const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
     RecordFound::Untrusted},
};

class PlantedRecordTest : public testing::TestWithParam<PlantedRecord> {};
void PrintTo(const PlantedRecord& c, std::ostream* os) { *os << c.name; }
std::string PlantedName(const testing::TestParamInfo<PlantedRecord>& info) { return info.param.name; }

// Beside the file (under this build's name and the Windows build's) and in the state folder alike; an
// untrusted record is left as it stands, and what a link points to is never opened.
TEST_P(PlantedRecordTest, IsUsedOnlyWhenTrusted) {
  const PlantedRecord& c = GetParam();
  if (c.needsRoot && !Root()) GTEST_SKIP() << "needs root to plant it";
  for (const char* place : {"beside", "windows", "state"}) {
    SCOPED_TRACE(place);
    const bool inStateFolder = std::string(place) == "state", windows = std::string(place) == "windows";
    TempDir dir;
    WriteFile(dir / "zone.dns", Zone);
    if (Root()) {
      ASSERT_EQ(chown((dir / "zone.dns").c_str(), 4242, 0), 0);  // the file's owner, for FilesOwner
    }
    const StateHome state(dir / "state");
    ASSERT_EQ(mkdir((dir / "state").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "state/tarnvel").c_str(), 0700), 0);
    const std::string at = inStateFolder ? dir / ("state/tarnvel/" + StateName(dir / "zone.dns"))
                                         : dir / (windows ? "zone.dns.tarnvel-resume" : ".zone.dns.tarnvel-resume");
    c.plant(dir.Path(), at);
    const struct stat before = Status(at);
    OsFile file;
    ASSERT_EQ(OpenExclusive((dir / "zone.dns").c_str(), file), OpenResult::Opened);
    OsRecord record;
    EXPECT_EQ(OpenCrashRecord(file, record), c.found) << LastErrorText();
    if (c.found == RecordFound::Found) {
      EXPECT_EQ(record.inStateFolder, inStateFolder);
      EXPECT_EQ(record.otherBuildName, windows);
      EXPECT_EQ(std::string(record.file.view, static_cast<size_t>(record.file.size)), "planted record");
      CloseCrashRecord(record);
    }
    CloseFile(file);
    const struct stat after = Status(at);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    if (Exists(dir / "elsewhere")) {
      EXPECT_EQ(ReadFile(dir / "elsewhere"), "planted record");
    }
    EXPECT_EQ(MappingsOf(at), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Records, PlantedRecordTest, testing::ValuesIn(PlantedRecords), PlantedName);

// Another user's file under the record's name beside the file: the user's own record in the state folder
// is still found, and a new record is made there, the planted file left as it is.
TEST_F(RecordFilesTest, PlantedBesideHidesNoneOfTheUsersOwn) {
  if (!Root()) GTEST_SKIP() << "needs root to plant a record as another user";
  WriteFile(Beside(), "planted record");
  ASSERT_EQ(chown(Beside().c_str(), OtherUser, OtherUser), 0);
  OsFile file;
  ASSERT_EQ(OpenExclusive((dir_ / "zone.dns").c_str(), file), OpenResult::Opened);
  OsRecord record;
  EXPECT_EQ(OpenCrashRecord(file, record), RecordFound::Untrusted);
  ASSERT_TRUE(CreateCrashRecord(file, 8192, record)) << LastErrorText();
  EXPECT_TRUE(record.inStateFolder);
  record.file.view[0] = 'R';  // begun
  CloseCrashRecord(record);
  OsRecord found;
  ASSERT_EQ(OpenCrashRecord(file, found), RecordFound::Found);
  EXPECT_TRUE(found.inStateFolder);
  EXPECT_EQ(found.file.view[0], 'R');
  EXPECT_TRUE(DeleteCrashRecord(found));
  CloseFile(file);
  EXPECT_EQ(ReadFile(Beside()), "planted record");
}

// The Windows build's record beside the file ("NAME.tarnvel-resume", made by tarnvel-cli.exe under
// Wine) is found after this build's own and removed under its own name. One whose first byte is zero
// was never begun: under the other build's name it is no record and stays; under this build's it gives
// way to a begun one of the other's.
TEST_F(RecordFilesTest, OfTheWindowsBuildIsFoundBesideAfterThisBuildsOwn) {
  const std::string windows = dir_ / "zone.dns.tarnvel-resume";
  OsFile file;
  ASSERT_EQ(OpenExclusive((dir_ / "zone.dns").c_str(), file), OpenResult::Opened);
  OsRecord record;
  WriteFile(windows, "windows record");
  ASSERT_EQ(chmod(windows.c_str(), 0644), 0);  // as Wine makes it
  WriteFile(Beside(), "own record");
  ASSERT_EQ(chmod(Beside().c_str(), 0600), 0);
  ASSERT_EQ(OpenCrashRecord(file, record), RecordFound::Found) << LastErrorText();
  EXPECT_FALSE(record.otherBuildName) << "this build's own first";
  EXPECT_EQ(std::string(record.file.view, 10), "own record");
  EXPECT_TRUE(DeleteCrashRecord(record)) << LastErrorText();
  EXPECT_FALSE(Exists(Beside()));

  ASSERT_EQ(OpenCrashRecord(file, record), RecordFound::Found) << LastErrorText();
  EXPECT_TRUE(record.otherBuildName);
  EXPECT_FALSE(record.inStateFolder);
  EXPECT_EQ(std::string(record.file.view, 14), "windows record");
  WriteFile(Beside(), std::string(4096, '\0'));  // begun by nobody: gives way
  ASSERT_EQ(chmod(Beside().c_str(), 0600), 0);
  OsRecord again;
  ASSERT_EQ(OpenCrashRecord(file, again), RecordFound::Found) << LastErrorText();
  EXPECT_TRUE(again.otherBuildName);
  CloseCrashRecord(again);
  EXPECT_TRUE(DeleteCrashRecord(record)) << LastErrorText();
  EXPECT_FALSE(Exists(windows));
  ASSERT_EQ(OpenCrashRecord(file, record), RecordFound::Found) << "this build's unbegun one, to be dropped";
  EXPECT_FALSE(record.otherBuildName);
  EXPECT_TRUE(DeleteCrashRecord(record)) << LastErrorText();

  for (const std::string& unbegun : {std::string(), std::string(4096, '\0')}) {
    WriteFile(windows, unbegun);
    EXPECT_EQ(OpenCrashRecord(file, record), RecordFound::None) << unbegun.size();
    EXPECT_TRUE(Exists(windows));
  }
  CloseFile(file);
}

// A folder the caller may write files in but not names: the record goes to the state folder (made
// with its parents, mode 0700), named after the file's identity, and is found and removed there.
// Root may write any folder, so as root the second user makes the record.
TEST_F(RecordFilesTest, GoesToTheStateFolderWhereTheFilesFolderCannotBeWritten) {
  const passwd* user = Root() ? getpwnam("tarnvel-test") : nullptr;
  if (Root() && user == nullptr) GTEST_SKIP() << "no user tarnvel-test (scripts/install-deps.sh makes it)";
  ASSERT_EQ(mkdir((dir_ / "home").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ / "zones").c_str(), 0755), 0);
  WriteFile(dir_ / "zones/zone.dns", Zone);
  if (Root()) {
    ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
    ASSERT_EQ(chown((dir_ / "home").c_str(), user->pw_uid, user->pw_gid), 0);
    ASSERT_EQ(chown((dir_ / "zones/zone.dns").c_str(), user->pw_uid, user->pw_gid), 0);
  } else {
    ASSERT_EQ(chmod((dir_ / "zones").c_str(), 0555), 0);
  }
  state_.Set(dir_ / "home/deeper/state");
  const std::string stateName = StateName(dir_ / "zones/zone.dns");
  const ChildResult child = RunInChild([&](std::string& text) {
    if (user != nullptr && (setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0)) return 2;
    OsFile file;
    if (OpenExclusive((dir_ / "zones/zone.dns").c_str(), file) != OpenResult::Opened) return 3;
    OsRecord record;
    if (!CreateCrashRecord(file, 4096, record)) {
      text = LastErrorText();
      return 4;
    }
    if (!record.inStateFolder) return 5;
    std::memcpy(record.file.view, "state", 5);
    CloseCrashRecord(record);
    const RecordFound found = OpenCrashRecord(file, record);
    if (found != RecordFound::Found || !record.inStateFolder || std::string(record.file.view, 5) != "state") return 6;
    CloseCrashRecord(record);
    if (OpenCrashRecord(file, record) != RecordFound::Found || !DeleteCrashRecord(record)) return 7;
    text = Exists(dir_ / ("home/deeper/state/tarnvel/" + stateName)) ? "left" : "removed";
    CloseFile(file);
    return 0;
  });
  ASSERT_EQ(child.status, 0) << child.text;
  EXPECT_EQ(child.text, "removed");
  EXPECT_FALSE(Exists(dir_ / "zones/.zone.dns.tarnvel-resume"));
  for (const char* folder : {"home/deeper", "home/deeper/state", "home/deeper/state/tarnvel"}) {
    EXPECT_EQ(Status(dir_ / folder).st_mode & 07777, 0700u) << folder;
  }
}

// A disk too full for the whole record: nothing is made, and the repair can go on without one.
TEST_F(RecordFilesTest, ThatTheDiskCannotHoldIsNotLeftBehind) {
  const std::string mountPoint = dir_ / "small";
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
  const ChildResult child = RunInChild([&](std::string& text) {
    if (unshare(CLONE_NEWNS) != 0) return 77;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (mount("tarnvel-test", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
    WriteFile(mountPoint + "/zone.dns", Zone);
    OsFile file;
    if (OpenExclusive((mountPoint + "/zone.dns").c_str(), file) != OpenResult::Opened) return 2;
    OsRecord record;
    if (CreateCrashRecord(file, 1 << 20, record)) return 3;
    text = LastErrorText();
    if (Exists(mountPoint + "/.zone.dns.tarnvel-resume")) return 4;
    CloseFile(file);
    return 0;
  });
  if (child.status == 77) GTEST_SKIP() << "no private tmpfs here (needs CAP_SYS_ADMIN)";
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.text, "No space left on device");
}

TEST_F(RecordFilesTest, FlushesAnyRangeOfTheRecordAndTheView) {
  WriteFile(dir_ / "zone.dns", std::string(3 * 4096 + 5, 'x'));
  OsFile file;
  ASSERT_EQ(OpenExclusive((dir_ / "zone.dns").c_str(), file), OpenResult::Opened);
  ASSERT_TRUE(CreateMapping(file, 3 * 4096 + 5) && MapWholeFile(file)) << LastErrorText();
  OsRecord record;
  ASSERT_TRUE(CreateCrashRecord(file, 3 * 4096 + 5, record)) << LastErrorText();
  const uint64_t ranges[][2] = {{0, 1}, {4095, 2}, {5000, 3 * 4096 + 5 - 5000}, {12000, 1000000}, {20000, 10}, {7, 0}};
  for (const auto& range : ranges) {
    EXPECT_TRUE(FlushRecordRange(record, range[0], range[1])) << range[0] << " " << LastErrorText();
    EXPECT_TRUE(FlushViewRange(file, range[0], range[1])) << range[0] << " " << LastErrorText();
  }
  CloseCrashRecord(record);
  UnmapWholeFile(file);
  CloseMapping(file);
  CloseFile(file);
}

TEST_F(RecordFilesTest, FullPathFollowsTheFolder) {
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir_.Path().c_str(), real), nullptr);
  ASSERT_EQ(mkdir((dir_ / "a").c_str(), 0755), 0);
  WriteFile(dir_ / "a/two\nlines.dns", Zone);
  OsFile file;
  ASSERT_EQ(OpenExclusive((dir_ / "a/../a/two\nlines.dns").c_str(), file), OpenResult::Opened);
  EXPECT_EQ(FullPathOf(file), std::string(real) + "/a/two\nlines.dns");
  ASSERT_EQ(rename((dir_ / "a").c_str(), (dir_ / "b").c_str()), 0);
  EXPECT_EQ(FullPathOf(file), std::string(real) + "/b/two\nlines.dns");
  CloseFile(file);

  OsFile nameless;
  ASSERT_TRUE(CreateNamelessFile(nameless));
  EXPECT_EQ(FullPathOf(nameless), "");
  CloseFile(nameless);
}

// "BTIME BOOT_ID": the seconds for a record of the Windows build, which has no ID of its own.
TEST(BootTest, IsTheBootTimeAndTheKernelsBootIdentity) {
  char boot[BootIdSize];
  CurrentBoot(boot);
  std::string kernels = ReadFile("/proc/sys/kernel/random/boot_id");
  kernels.pop_back();
  const std::string stat = ReadFile("/proc/stat");
  const size_t at = stat.find("\nbtime ");
  ASSERT_NE(at, std::string::npos);
  const long long seconds = std::stoll(stat.substr(at + 7));
  EXPECT_EQ(std::string(boot), std::to_string(seconds) + " " + kernels);
  EXPECT_TRUE(SameBoot(boot));
  std::string other = boot;
  other.back() = other.back() == '0' ? '1' : '0';
  EXPECT_FALSE(SameBoot(other.c_str())) << "another boot_id, the same seconds";
  EXPECT_TRUE(SameBoot(std::to_string(seconds + 2).c_str()));
  EXPECT_FALSE(SameBoot(std::to_string(seconds - 3).c_str()));
  EXPECT_FALSE(SameBoot(""));
}

TEST_F(RecordFilesTest, IndexKeepsEachPathOnceWhateverItsBytes) {
  std::vector<std::string> paths = {"stale"};
  EXPECT_TRUE(ReadRecordIndex(paths)) << "none at all reads as empty";
  EXPECT_EQ(paths, std::vector<std::string>{});
  RemoveFromRecordIndex("/zones/a.dns");
  EXPECT_FALSE(Exists(StateFolder())) << "a removal makes nothing";

  const std::vector<std::string> odd = {"/zones/a.dns", "/zones/two\nlines.dns", "/zones/back\\slash\\n", "/zones/\n/etc/passwd"};
  for (const std::string& path : odd) AddToRecordIndex(path);
  AddToRecordIndex("/zones/a.dns");
  ASSERT_TRUE(ReadRecordIndex(paths));
  EXPECT_EQ(paths, odd);
  EXPECT_EQ(Status(StateFolder()).st_mode & 07777, 0700u);
  EXPECT_EQ(Status(StateFolder() + "/index").st_mode & 07777, 0600u);

  RemoveFromRecordIndex("/zones/two\nlines.dns");
  RemoveFromRecordIndex("/zones/two");
  ASSERT_TRUE(ReadRecordIndex(paths));
  EXPECT_EQ(paths, (std::vector<std::string>{"/zones/a.dns", "/zones/back\\slash\\n", "/zones/\n/etc/passwd"}));
  EXPECT_EQ(ReadFile(StateFolder() + "/index"), "/zones/a.dns\n/zones/back\\\\slash\\\\n\n/zones/\\n/etc/passwd\n");

  // An index that stands but cannot be read is no empty index; a change leaves it alone.
  ASSERT_EQ(unlink((StateFolder() + "/index").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "zone.dns").c_str(), (StateFolder() + "/index").c_str()), 0);
  EXPECT_FALSE(ReadRecordIndex(paths));
  AddToRecordIndex("/zones/b.dns");
  EXPECT_EQ(ReadFile(dir_ / "zone.dns"), Zone);
  EXPECT_TRUE(S_ISLNK(Status(StateFolder() + "/index").st_mode));
}

}  // namespace
