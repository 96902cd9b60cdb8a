// Other programs at work on the file while RepairFile runs, each a real second process: appends (one
// open per line, and a writer that held the file open before the repair), every kind of lock, a cut
// under the view, a replacement and a deletion; and the paths that must not be followed: symbolic
// links of another user (as root, with a second user; skipped otherwise), pipes and devices.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "posix_support.h"
#include "reference_model.h"
#include "repair/repair_file.h"

using namespace posix_test;

namespace {

// A user and group other than root and the caller, for the link tests: the system's "nobody".
constexpr uid_t OtherUser = 65534;
constexpr uid_t ThirdUser = 65533;

std::string Repaired(const std::string& input) { return model::RepairText(input, false, "").output; }

// The log of a file that opens and maps, milliseconds masked; with the append line before the finish.
Lines ModelLog(const std::string& input, const std::string& name, uint64_t grownBy = 0) {
  Lines log = MaskMilliseconds(model::FileLog(input, false, name, 0));
  if (grownBy != 0) {
    log.insert(log.end() - 1, "the file grew by " + std::to_string(grownBy) +
                                  " bytes during the repair; they are kept as they were");
  }
  return log;
}

// Two thousand lines, every seventh bad: the pass shows all ten tenths and shrinks the file.
std::string ZoneLines(int count = 2000) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + " 10.0.0.1 host" + (i % 7 ? "\n" : " bad\n");
  return text;
}

// What other programs append: 200 lines, one open and one write each, as `echo ... >> zone.dns` does.
std::string AppendedLines() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::to_string(5000 + i) + " 10.9.9.9 late" + (i % 50 ? "\n" : " bad\n");
  return text;
}

// Runs action in a second process and waits for it; true when it exited with 0.
bool InAnotherProcess(const std::function<bool()>& action) {
  return RunInChild([&](std::string&) { return action() ? 0 : 1; }).status == 0;
}

bool AppendLine(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  const bool written = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (fd >= 0) ::close(fd);
  return written;
}

// Each line of text appended by a process of its own.
void AppendEachLine(const std::string& path, const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at) + 1;
    const std::string line = text.substr(at, end - at);
    EXPECT_TRUE(InAnotherProcess([&] { return AppendLine(path, line); }));
    at = end;
  }
}

// A second process that holds path in some way until Release; Start returns once it holds it.
class Holder {
 public:
  // hold gets the path and returns whether it holds it (it stays held until the process ends).
  bool Start(const std::function<bool(const std::string&)>& hold, const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      const char ok = hold(path) ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      char byte;
      while (::read(release_[0], &byte, 1) == 1) {  // 'a': run the extra action, then wait again
        const char done = extra_ && extra_() ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    ready_ = ready[0];
    char ok = 0;
    return ::read(ready_, &ok, 1) == 1 && ok == 'y';
  }
  // Makes the holder run extra (set before Start) and waits for it.
  bool RunExtra() {
    char byte = 'a';
    if (::write(release_[1], &byte, 1) != 1) return false;
    return ::read(ready_, &byte, 1) == 1 && byte == 'y';
  }
  void Release() {
    if (pid_ <= 0) return;
    ::close(release_[1]);
    ::close(ready_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  ~Holder() { Release(); }
  std::function<bool()> extra_;

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  int ready_ = -1;
};

class OtherPrograms : public testing::Test {
 protected:
  void SetUp() override {
    ClearReports();
    OnTitle = nullptr;
    descriptors_ = OpenDescriptorCount();
  }
  void TearDown() override {
    OnTitle = nullptr;
    EXPECT_EQ(OpenDescriptorCount(), descriptors_) << "a descriptor was left open";
  }
  // Calls action once, at the first progress title of the pass.
  void AtFirstTitle(std::function<void()> action) {
    OnTitle = [action, done = false](const char* title) mutable {
      if (done || std::strcmp(title, "Tarnvel") == 0) return;
      done = true;
      action();
    };
  }
  TempDir dir_;
  int descriptors_ = 0;
};

// ---- appends ----------------------------------------------------------------------------------------

// 200 lines appended by 200 processes while the pass runs: all kept, in order, after the repaired lines.
TEST_F(OtherPrograms, AppendsDuringThePassAreKept) {
  const std::string path = dir_ / "zone.dns";
  const std::string input = ZoneLines();
  const std::string appended = AppendedLines();
  WriteFile(path, input);
  AtFirstTitle([&] { AppendEachLine(path, appended); });
  EXPECT_TRUE(RepairFile(path.c_str(), false));
  EXPECT_EQ(MaskMilliseconds(Log), ModelLog(input, "zone.dns", appended.size()));
  EXPECT_EQ(ReadFile(path), Repaired(input) + appended);
}

// Appended before the view must grow: the added bytes move past the growth and still come last.
TEST_F(OtherPrograms, AppendsBeforeTheViewGrows) {
  const std::string path = dir_ / "grows.dns";
  std::string input = ZoneLines(500);
  for (int i = 0; i < 4000; ++i) input += "1 10.0.0.1 \n";  // each grows by a byte when salvaged
  const std::string appended = AppendedLines().substr(0, 300);
  WriteFile(path, input);
  AtFirstTitle([&] { AppendEachLine(path, appended.substr(0, appended.rfind('\n', 299) + 1)); });
  const std::string kept = appended.substr(0, appended.rfind('\n', 299) + 1);
  EXPECT_TRUE(RepairFile(path.c_str(), false));
  EXPECT_EQ(MaskMilliseconds(Log), ModelLog(input, "grows.dns", kept.size()));
  EXPECT_EQ(ReadFile(path), Repaired(input) + kept);
}

// A writer that opened the file before the repair (a log shipper) appends during the pass: no lease
// can be had while it holds the file open, and the appended lines are kept all the same.
TEST_F(OtherPrograms, AppendsFromAWriterThatHoldsTheFileOpen) {
  const std::string path = dir_ / "zone.dns";
  const std::string input = ZoneLines();
  const std::string appended = AppendedLines();
  WriteFile(path, input);
  int writer = -1;
  Holder holder;
  holder.extra_ = [&] { return ::write(writer, appended.data(), appended.size()) == static_cast<ssize_t>(appended.size()); };
  ASSERT_TRUE(holder.Start(
      [&](const std::string& p) {
        writer = ::open(p.c_str(), O_WRONLY | O_APPEND);
        return writer >= 0;
      },
      path));
  AtFirstTitle([&] { EXPECT_TRUE(holder.RunExtra()); });
  EXPECT_TRUE(RepairFile(path.c_str(), false));
  holder.Release();
  EXPECT_EQ(MaskMilliseconds(Log), ModelLog(input, "zone.dns", appended.size()));
  EXPECT_EQ(ReadFile(path), Repaired(input) + appended);
}

// From the last look at the length to the cut, the repair holds a lease: another program's open has to
// wait (a non-blocking open is refused at once), so nothing can be appended or cut in between. A writer
// that held the file open from before leaves no lease to be had, and its opens go through.
TEST_F(OtherPrograms, NoOpenBetweenTheLastLookAndTheCut) {
  const std::string path = dir_ / "zone.dns";
  const std::string input = ZoneLines();
  for (const bool writerHoldsTheFile : {false, true}) {
    SCOPED_TRACE(writerHoldsTheFile ? "a writer holds the file open" : "nobody holds the file");
    WriteFile(path, input);
    Holder writer;
    if (writerHoldsTheFile) {
      ASSERT_TRUE(writer.Start([](const std::string& p) { return ::open(p.c_str(), O_WRONLY | O_APPEND) >= 0; }, path));
    }
    int probeStatus = -1;
    OnTitle = [&](const char* title) {
      if (std::strcmp(title, "Tarnvel") != 0) return;  // the title goes back after the finish line, before the cut
      probeStatus = RunInChild([&](std::string&) {
                      const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
                      return fd >= 0 ? 0 : errno == EWOULDBLOCK ? 1 : 2;
                    }).status;
    };
    EXPECT_TRUE(RepairFile(path.c_str(), false));
    EXPECT_EQ(probeStatus, writerHoldsTheFile ? 0 : 1);
    EXPECT_EQ(ReadFile(path), Repaired(input)) << "and once the repair is over, the file opens";
  }
}

// ---- locks ------------------------------------------------------------------------------------------

bool TakeFcntlLock(const std::string& path, int command, short type) {
  const int fd = ::open(path.c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR);
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = command == F_SETLK && type == F_RDLCK ? 10 : 0;  // a range of the file is enough
  lock.l_len = command == F_SETLK && type == F_RDLCK ? 5 : 0;
  return fd >= 0 && ::fcntl(fd, command, &lock) == 0;
}

struct LockCase {
  const char* name;
  std::function<bool(const std::string&)> take;
};

const LockCase LockCases[] = {
    {"flock exclusive", [](const std::string& p) { const int fd = ::open(p.c_str(), O_RDWR); return fd >= 0 && ::flock(fd, LOCK_EX) == 0; }},
    {"flock shared", [](const std::string& p) { const int fd = ::open(p.c_str(), O_RDONLY); return fd >= 0 && ::flock(fd, LOCK_SH) == 0; }},
    {"fcntl write lock", [](const std::string& p) { return TakeFcntlLock(p, F_SETLK, F_WRLCK); }},
    {"fcntl read lock on five bytes", [](const std::string& p) { return TakeFcntlLock(p, F_SETLK, F_RDLCK); }},
    {"open-file-description lock", [](const std::string& p) { return TakeFcntlLock(p, F_OFD_SETLK, F_WRLCK); }},
    {"lockf", [](const std::string& p) { const int fd = ::open(p.c_str(), O_RDWR); return fd >= 0 && ::lockf(fd, F_TLOCK, 0) == 0; }},
};

// Each kind of lock another process holds: the file is refused untouched; once the lock goes, the
// repair goes through.
TEST_F(OtherPrograms, EveryKindOfLockRefusesTheFile) {
  const std::string input = ZoneLines(20);
  for (const LockCase& lock : LockCases) {
    SCOPED_TRACE(lock.name);
    ClearReports();
    const std::string path = dir_ / "locked.dns";
    WriteFile(path, input);
    Holder holder;
    ASSERT_TRUE(holder.Start(lock.take, path));
    EXPECT_FALSE(RepairFile(path.c_str(), false));
    EXPECT_EQ(Log, (Lines{"** locked.dns", "couldn't open file -- another program holds the file"}));
    EXPECT_EQ(Titles, Lines{});
    EXPECT_EQ(ReadFile(path), input);
    holder.Release();
    ClearReports();
    EXPECT_TRUE(RepairFile(path.c_str(), false));
    EXPECT_EQ(ReadFile(path), Repaired(input));
  }
}

// While the pass runs no other process can take any kind of lock on the file.
TEST_F(OtherPrograms, NoLockCanBeTakenDuringThePass) {
  const std::string path = dir_ / "zone.dns";
  const std::string input = ZoneLines();
  WriteFile(path, input);
  AtFirstTitle([&] {
    for (const LockCase& lock : LockCases) {
      SCOPED_TRACE(lock.name);
      const ChildResult probe = RunInChild([&](std::string&) {
        // Without waiting: the non-blocking forms of the same locks.
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        const std::string name = lock.name;
        if (name.rfind("flock", 0) == 0) return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
        if (name == "lockf") return ::lockf(fd, F_TLOCK, 0) == 0 ? 0 : 1;
        if (name.rfind("open-file", 0) == 0) return ::fcntl(fd, F_OFD_SETLK, &range) == 0 ? 0 : 1;
        range.l_type = name.find("read") != std::string::npos ? F_RDLCK : F_WRLCK;
        return ::fcntl(fd, F_SETLK, &range) == 0 ? 0 : 1;
      });
      EXPECT_EQ(probe.status, 1) << "the lock was granted during the pass";
    }
  });
  EXPECT_TRUE(RepairFile(path.c_str(), false));
  EXPECT_EQ(ReadFile(path), Repaired(input));
}

// ---- a cut under the view, a replacement, a deletion -----------------------------------------------

// Another process cuts the file at a page boundary while the pass runs, so that the pass meets a page
// the file no longer has: no crash, the failure of that file, and the SIGBUS handling as before
// afterwards; the next file is repaired. A cut behind the output (to nothing, or to one page) leaves
// the repaired lines up to the other program's length; a cut ahead of the pass leaves the repair of
// what that program left, the line it cut through taken as a bad line.
TEST_F(OtherPrograms, CutUnderTheViewIsAFailureOfThatFile) {
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGBUS, nullptr, &before), 0);
  const std::string input = ZoneLines(20000);  // about 400 KiB: the first tenth is past the first page
  for (const size_t cutTo : {size_t{0}, size_t{4096}, size_t{64 * 4096}}) {
    SCOPED_TRACE(cutTo);
    ClearReports();
    const std::string path = dir_ / "zone.dns";
    const std::string next = dir_ / "next.dns";
    WriteFile(path, input);
    WriteFile(next, input);
    AtFirstTitle([&] {
      EXPECT_TRUE(InAnotherProcess([&] { return ::truncate(path.c_str(), static_cast<off_t>(cutTo)) == 0; }));
    });
    EXPECT_FALSE(RepairFile(path.c_str(), false));
    OnTitle = nullptr;
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), "couldn't repair file -- the file was shortened by another program");
    const std::string after = ReadFile(path);
    if (cutTo < input.size() / 10) {
      EXPECT_EQ(after, Repaired(input).substr(0, cutTo)) << "the other program's length, the repaired lines up to it";
    } else {
      EXPECT_EQ(after, Repaired(input.substr(0, cutTo))) << "the repair of what the other program left";
    }
    EXPECT_EQ(Titles.back(), "Tarnvel");
    struct sigaction after_ {};
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &after_), 0);
    EXPECT_EQ(after_.sa_handler, before.sa_handler) << "the SIGBUS handler outlived the pass";
    ClearReports();
    EXPECT_TRUE(RepairFile(next.c_str(), false));
    EXPECT_EQ(ReadFile(next), Repaired(input));
  }
}

// A cut that the pass does not run into (within the last page it reads) is seen at the last look at
// the length: the same failure, and the file keeps the other program's length.
TEST_F(OtherPrograms, CutBehindThePassIsSeenAtTheEnd) {
  const std::string path = dir_ / "zone.dns";
  const std::string input = ZoneLines(20000);
  WriteFile(path, input);
  OnTitle = [&](const char* title) {
    if (std::strcmp(title, "zone.dns - 100%") != 0) return;
    EXPECT_TRUE(InAnotherProcess([&] { return ::truncate(path.c_str(), 100) == 0; }));
  };
  EXPECT_FALSE(RepairFile(path.c_str(), false));
  EXPECT_EQ(Log.back(), "couldn't repair file -- the file was shortened by another program");
  EXPECT_EQ(ReadFile(path), Repaired(input).substr(0, 100));
}

// `mv other zone.dns` while the pass runs: the repair went to the former file, which a second name
// still reaches; the failure line stands in place of the finish line and the new file is untouched.
TEST_F(OtherPrograms, ReplacedDuringThePass) {
  const std::string path = dir_ / "zone.dns";
  const std::string former = dir_ / "former.dns";
  const std::string other = dir_ / "other.dns";
  const std::string input = ZoneLines();
  WriteFile(path, input);
  WriteFile(other, "1 9.9.9.9 new\nnot a line\n");
  ASSERT_EQ(::link(path.c_str(), former.c_str()), 0);
  AtFirstTitle([&] { EXPECT_TRUE(InAnotherProcess([&] { return ::rename(other.c_str(), path.c_str()) == 0; })); });
  EXPECT_FALSE(RepairFile(path.c_str(), false));
  Lines expected = ModelLog(input, "zone.dns");
  expected.back() = "couldn't repair file -- the file was replaced or deleted during the repair";
  EXPECT_EQ(MaskMilliseconds(Log), expected);
  EXPECT_EQ(ReadFile(path), "1 9.9.9.9 new\nnot a line\n");
  EXPECT_EQ(ReadFile(former), Repaired(input)) << "the file that was repaired is whole";
}

TEST_F(OtherPrograms, DeletedDuringThePass) {
  const std::string path = dir_ / "zone.dns";
  const std::string input = ZoneLines();
  WriteFile(path, input);
  AtFirstTitle([&] { EXPECT_TRUE(InAnotherProcess([&] { return ::unlink(path.c_str()) == 0; })); });
  EXPECT_FALSE(RepairFile(path.c_str(), false));
  EXPECT_EQ(Log.back(), "couldn't repair file -- the file was replaced or deleted during the repair");
  EXPECT_FALSE(Exists(path));
}

// ---- symbolic links of another user --------------------------------------------------------------

struct LinkCase {
  const char* name;
  uid_t caller;       // 0: root
  uid_t linkOwner;    // of every link on the way
  bool linkedFolder;  // the link names the folder on the way, not the file
  bool followed;
};

const LinkCase LinkCases[] = {
    {"root, a link of another user", 0, OtherUser, false, false},
    {"root, a folder link of another user", 0, OtherUser, true, false},
    {"root, its own link", 0, 0, false, true},
    {"a user, its own link", OtherUser, OtherUser, false, true},
    {"a user, a link of root", OtherUser, 0, true, true},
    {"a user, a link of a third user", OtherUser, ThirdUser, false, false},
};

// As root, with links handed to a second user: a link is followed only when it belongs to the caller
// or to root. A refused file is untouched, and none of its lines reach the log.
TEST_F(OtherPrograms, LinksOfAnotherUserAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand links to a second user";
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  for (const LinkCase& c : LinkCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir_ / "real";
    const std::string target = folder + "/secret.dns";
    const std::string link = dir_ / "link";
    ::unlink(link.c_str());
    ::unlink(target.c_str());
    ::rmdir(folder.c_str());
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string input = ZoneLines(30);
    WriteFile(target, input);
    ASSERT_EQ(::chown(folder.c_str(), c.caller, c.caller), 0);
    ASSERT_EQ(::chown(target.c_str(), c.caller, c.caller), 0);
    ASSERT_EQ(::symlink(c.linkedFolder ? folder.c_str() : target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    const std::string path = c.linkedFolder ? link + "/secret.dns" : link;
    const ChildResult child = RunInChild([&](std::string&) {
      if (c.caller != 0 && (::setgid(c.caller) != 0 || ::setuid(c.caller) != 0)) return 77;
      return RepairFile(path.c_str(), false) ? 0 : 1;
    });
    ASSERT_NE(child.status, 77);
    const std::string name = c.linkedFolder ? "secret.dns" : "link";
    if (c.followed) {
      EXPECT_EQ(child.status, 0);
      EXPECT_EQ(ReadFile(target), Repaired(input));
    } else {
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.log, (Lines{"** " + name, "couldn't open file -- a link that another user owns"}));
      EXPECT_EQ(ReadFile(target), input);
    }
  }
}

}  // namespace
