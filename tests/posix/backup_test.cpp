// The files made beside a file, a backup and an output: whole or not there at all, never written
// through a name that stands where they go (a hard link, a symbolic link, a FIFO, a file of another
// user), private when the file was, and an old backup kept whole until a new one is complete. Another
// user's names are planted by a process of the second user where the tests run as root, and by the
// test itself otherwise; the full disk is a private tmpfs.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "posix_support.h"
#include "reference_model.h"
#include "repair/repair_copy.h"
#include "repair/repair_file.h"

using namespace posix_test;

namespace {

// A user and group other than root and the caller.
constexpr uid_t OtherUser = 65534;
constexpr gid_t OtherGroup = 65533;

const std::string Zone = "1 1.2.3.4 a\n# added by hand\n2 1.1.1.1 b\n";

std::string Repaired(const std::string& input) { return model::RepairText(input, false, "").output; }

RepairOutcome BackUpAndRepair(const std::string& path, const char* suffix = ".bak") {
  RepairOptions options;
  options.backupSuffix = suffix;
  return RepairPath(path.c_str(), options);
}

// The names in dir, sorted: a staged file left behind would show as a hidden one.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

struct stat Status(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

bool Root() { return geteuid() == 0; }

TEST(Backup, WhoseNameIsTheFileItselfIsRefusedUntouched) {
  TempDir dir;
  WriteFile(dir / "zone.dns", Zone);
  ASSERT_EQ(link((dir / "zone.dns").c_str(), (dir / "zone.dns.bak").c_str()), 0);
  ClearReports();
  EXPECT_EQ(BackUpAndRepair(dir / "zone.dns"), RepairOutcome::Failed);
  EXPECT_EQ(Log, (Lines{"** zone.dns", "couldn't back up file -- the backup name is the file itself"}));
  EXPECT_EQ(Titles, Lines{});
  EXPECT_EQ(ReadFile(dir / "zone.dns"), Zone);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"zone.dns", "zone.dns.bak"}));
}

// The tests' second user (scripts/install-deps.sh makes it), for another user's files and processes.
bool SecondUser(uid_t& uid, gid_t& gid) {
  const passwd* user = getpwnam("tarnvel-test");
  if (user == nullptr) return false;
  uid = user->pw_uid;
  gid = user->pw_gid;
  return true;
}

// What someone may have planted under the backup's name, and how to see afterwards that nothing of
// theirs or of root's was written: each is replaced by the backup, never opened. plant runs as the
// second user where the test runs as root, in a folder both may write to, as the system's
// temporary folder is; it returns false when it could not plant.
struct Planted {
  const char* name;
  std::function<bool(const TempDir& dir, const std::string& at)> plant;
  std::function<void(const TempDir& dir)> untouched;
};

const Planted PlantedNames[] = {
    {"OldBackup", [](const TempDir&, const std::string& at) { return WriteFile(at, "old backup\n"), true; },
     [](const TempDir&) {}},
    {"HardLinkToHerFile",
     [](const TempDir& dir, const std::string& at) {
       WriteFile(dir / "hers", "her text\n");
       return link((dir / "hers").c_str(), at.c_str()) == 0;
     },
     [](const TempDir& dir) { EXPECT_EQ(ReadFile(dir / "hers"), "her text\n"); }},
    {"SymbolicLinkToAnotherFile", [](const TempDir& dir, const std::string& at) { return symlink((dir / "roots").c_str(), at.c_str()) == 0; },
     [](const TempDir& dir) { EXPECT_EQ(ReadFile(dir / "roots"), "root's text\n"); }},
    {"Fifo", [](const TempDir&, const std::string& at) { return mkfifo(at.c_str(), 0666) == 0; }, [](const TempDir&) {}},
};

class PlantedTest : public testing::TestWithParam<Planted> {};
void PrintTo(const Planted& c, std::ostream* os) { *os << c.name; }
std::string PlantedName(const testing::TestParamInfo<Planted>& info) { return info.param.name; }

TEST_P(PlantedTest, IsReplacedByTheWholeBackupNeverWrittenThrough) {
  TempDir dir;
  WriteFile(dir / "zone.dns", Zone);
  WriteFile(dir / "roots", "root's text\n");
  uid_t uid = 0;
  gid_t gid = 0;
  if (Root() && SecondUser(uid, gid)) {
    ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
    const ChildResult planted = RunInChild([&](std::string&) {
      if (setgid(gid) != 0 || setuid(uid) != 0) return 2;
      return GetParam().plant(dir, dir / "zone.dns.bak") ? 0 : 1;
    });
    ASSERT_EQ(planted.status, 0) << "planted as tarnvel-test";
  } else {
    ASSERT_TRUE(GetParam().plant(dir, dir / "zone.dns.bak"));
  }
  const std::vector<std::string> before = Names(dir.Path());
  ClearReports();
  EXPECT_EQ(BackUpAndRepair(dir / "zone.dns"), RepairOutcome::Changed);
  EXPECT_EQ(ReadFile(dir / "zone.dns"), Repaired(Zone));
  const struct stat backup = Status(dir / "zone.dns.bak");
  EXPECT_TRUE(S_ISREG(backup.st_mode));
  EXPECT_EQ(backup.st_nlink, 1u);
  EXPECT_EQ(backup.st_uid, geteuid());
  EXPECT_EQ(ReadFile(dir / "zone.dns.bak"), Zone);
  GetParam().untouched(dir);
  EXPECT_EQ(Names(dir.Path()), before);  // nothing staged is left
}
INSTANTIATE_TEST_SUITE_P(Names, PlantedTest, testing::ValuesIn(PlantedNames), PlantedName);

TEST(Backup, TakesTheFilesOwnerModeWithoutSetIdAndTimes) {
  TempDir dir;
  const std::string path = dir / "zone.dns";
  WriteFile(path, Zone);
  ASSERT_EQ(chmod(path.c_str(), 06751), 0);
  const timespec times[2] = {{1000000000, 5}, {1000000007, 9}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  if (Root()) {
    ASSERT_EQ(chown(path.c_str(), OtherUser, OtherGroup), 0);
  }
  EXPECT_EQ(BackUpAndRepair(path), RepairOutcome::Changed);
  const struct stat backup = Status(path + ".bak");
  EXPECT_EQ(backup.st_mode & 07777, 0751u);
  EXPECT_EQ(backup.st_mtim.tv_sec, 1000000007);
  EXPECT_EQ(backup.st_mtim.tv_nsec, 9);
  if (Root()) {
    EXPECT_EQ(backup.st_uid, OtherUser);
    EXPECT_EQ(backup.st_gid, OtherGroup);
  }
}

// The file's name is looked up in the folder held since the open: a folder renamed meanwhile is no
// replaced file.
TEST(Backup, AndRepairOfAFileWhoseFolderIsRenamedDuringThePass) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "a").c_str(), 0755), 0);
  WriteFile(dir / "a/zone.dns", Zone);
  // The first title comes after the backup: the folder moves while the pass runs.
  bool moved = false;
  OnTitle = [&](const char*) {
    if (!moved) moved = rename((dir / "a").c_str(), (dir / "b").c_str()) == 0;
  };
  ClearReports();
  const RepairOutcome outcome = BackUpAndRepair(dir / "a/zone.dns");
  OnTitle = nullptr;
  ASSERT_TRUE(moved);
  EXPECT_EQ(outcome, RepairOutcome::Changed);
  EXPECT_EQ(Log.back().rfind("Finished. 3 lines", 0), 0u) << Log.back();  // not taken for a replaced file
  EXPECT_EQ(ReadFile(dir / "b/zone.dns"), Repaired(Zone));
  EXPECT_EQ(ReadFile(dir / "b/zone.dns.bak"), Zone);
}

TEST(Backup, TakesTheFilesExtendedAttributes) {
  TempDir dir;
  const std::string path = dir / "zone.dns";
  WriteFile(path, Zone);
  if (setxattr(path.c_str(), "user.origin", "zone export", 11, 0) != 0) GTEST_SKIP() << "no user attributes here";
  EXPECT_EQ(BackUpAndRepair(path), RepairOutcome::Changed);
  char value[32] = {};
  EXPECT_EQ(getxattr((path + ".bak").c_str(), "user.origin", value, sizeof value), 11);
  EXPECT_STREQ(value, "zone export");
}

// A backup that cannot be written whole: a file size limit, and a full file system.
TEST(Backup, ThatCannotBeCompletedKeepsTheOldOneAndLeavesNothing) {
  TempDir dir;
  WriteFile(dir / "zone.dns", Zone);
  WriteFile(dir / "zone.dns.bak", "old backup\n");
  const ChildResult child = RunInChild([&](std::string&) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return BackUpAndRepair(dir / "zone.dns") == RepairOutcome::Failed ? 0 : 1;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.log, (Lines{"** zone.dns", "couldn't back up file -- File too large"}));
  EXPECT_EQ(ReadFile(dir / "zone.dns"), Zone);
  EXPECT_EQ(ReadFile(dir / "zone.dns.bak"), "old backup\n");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"zone.dns", "zone.dns.bak"}));
}

TEST(Backup, OnAFullDiskKeepsTheOldOneAndLeavesNothing) {
  TempDir dir;
  const std::string mountPoint = dir / "disk";
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
  const ChildResult child = RunInChild([&](std::string& text) {
    if (unshare(CLONE_NEWNS) != 0) return 77;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (mount("tarnvel-test", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
    std::string zone;
    while (zone.size() < 40 * 1024) zone += Zone;
    WriteFile(mountPoint + "/zone.dns", zone);
    WriteFile(mountPoint + "/zone.dns.bak", "old backup\n");
    const bool failed = BackUpAndRepair(mountPoint + "/zone.dns") == RepairOutcome::Failed;
    const bool kept = ReadFile(mountPoint + "/zone.dns") == zone && ReadFile(mountPoint + "/zone.dns.bak") == "old backup\n";
    for (const std::string& name : Names(mountPoint)) text += name + " ";
    return failed && kept ? 0 : 1;
  });
  if (child.status == 77) GTEST_SKIP() << "no private tmpfs here (needs CAP_SYS_ADMIN)";
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.log, (Lines{"** zone.dns", "couldn't back up file -- No space left on device"}));
  EXPECT_EQ(child.text, "zone.dns zone.dns.bak ");
}

// --- The output of a repair through a copy ---

RepairOutcome RepairInto(const std::string& source, const std::string& output) {
  OsFile file;
  if (OpenForReading(source.c_str(), file) != OpenResult::Opened) return RepairOutcome::Failed;
  CopyTarget target;
  target.outputPath = output.c_str();
  const RepairOutcome outcome = RepairCopy(file.handle, &file, "zone.dns", RepairOptions{}, target);
  CloseFile(file);
  return outcome;
}

TEST(Output, ThatStandsKeepsItsOwnerAndMode) {
  if (!Root()) GTEST_SKIP() << "needs root: the output stands as another user's file";
  TempDir dir;
  WriteFile(dir / "zone.dns", Zone);
  WriteFile(dir / "out.dns", "her private zone\n");
  ASSERT_EQ(chmod((dir / "out.dns").c_str(), 0600), 0);
  ASSERT_EQ(chown((dir / "out.dns").c_str(), OtherUser, OtherGroup), 0);
  EXPECT_EQ(RepairInto(dir / "zone.dns", dir / "out.dns"), RepairOutcome::Changed);
  const struct stat output = Status(dir / "out.dns");
  EXPECT_EQ(output.st_mode & 07777, 0600u);
  EXPECT_EQ(output.st_uid, OtherUser);
  EXPECT_EQ(output.st_gid, OtherGroup);
  EXPECT_EQ(ReadFile(dir / "out.dns"), Repaired(Zone));
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"out.dns", "zone.dns"}));
}

TEST(Output, ThatIsNewTakesTheFilesModeLessSetIdAndUmask) {
  TempDir dir;
  WriteFile(dir / "zone.dns", Zone);
  ASSERT_EQ(chmod((dir / "zone.dns").c_str(), 02666), 0);
  const mode_t mask = umask(027);
  const RepairOutcome outcome = RepairInto(dir / "zone.dns", dir / "out.dns");
  umask(mask);
  EXPECT_EQ(outcome, RepairOutcome::Changed);
  EXPECT_EQ(Status(dir / "out.dns").st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(dir / "zone.dns"), Zone);
}

TEST(Output, ThroughALinkOfAnotherUserIsRefused) {
  if (!Root()) GTEST_SKIP() << "needs root: the link belongs to another user";
  TempDir dir;
  WriteFile(dir / "zone.dns", Zone);
  WriteFile(dir / "target", "root's file\n");
  ASSERT_EQ(mkdir((dir / "shared").c_str(), 01777), 0);
  ASSERT_EQ(symlink(dir.Path().c_str(), (dir / "shared/up").c_str()), 0);
  ASSERT_EQ(lchown((dir / "shared/up").c_str(), OtherUser, OtherGroup), 0);
  ClearReports();
  EXPECT_EQ(RepairInto(dir / "zone.dns", dir / "shared/up/target"), RepairOutcome::Failed);
  EXPECT_EQ(Log, (Lines{"couldn't write output file -- a link that another user owns"}));
  EXPECT_EQ(ReadFile(dir / "target"), "root's file\n");
}

}  // namespace
