// Real faults without a seam, on POSIX: RepairFile with the real platform layer against a file system
// that fills up, a file locked by another process, a directory where the file was, paths of 300 and
// more characters, names with spaces and non-ASCII bytes, and the other ways an open can fail. For
// each: the exact log, the file untouched or exactly repaired (against the reference model), and no
// descriptor, mapping or lock left behind.
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "posix_support.h"
#include "reference_model.h"
#include "repair/crash_record.h"
#include "repair/repair_file.h"

using namespace posix_test;

namespace {

// The expected log of a file that opens and maps, milliseconds masked.
Lines ModelLog(const std::string& input, const std::string& name, bool strict = false) {
  return MaskMilliseconds(model::FileLog(input, strict, name, 0));
}

Lines ModelTitles(const std::string& input, const std::string& name) {
  Lines titles = model::RepairText(input, false, name).titles;
  titles.push_back("Tarnvel");
  return titles;
}

std::string Repaired(const std::string& input) { return model::RepairText(input, false, "").output; }

// Lines that grow by one byte each when salvaged: an empty DNS name before LF.
std::string GrowingLines(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += "1 10.0.0.1 \n";
  return text;
}

// Limits this process's address space to what it has mapped now and room bytes more. False when the
// limit cannot be set. Unused under AddressSanitizer, whose shadow memory no such limit leaves room for.
[[maybe_unused]] bool LimitAddressSpace(size_t room) {
  std::ifstream status("/proc/self/status");
  long vmKiB = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) vmKiB = std::stol(line.substr(7));
  }
  const rlim_t limit = static_cast<rlim_t>(vmKiB) * 1024 + room;
  const rlimit asLimit{limit, limit};
  return ::setrlimit(RLIMIT_AS, &asLimit) == 0;
}

const std::string Hosts = "1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n";

class RealFault : public testing::Test {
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
  // Repairs path and checks that nothing of it stays open, mapped or locked.
  bool Repair(const std::string& path, bool strict = false) {
    const bool result = RepairFile(path.c_str(), strict);
    EXPECT_EQ(OpenDescriptorCount(), descriptors_);
    EXPECT_EQ(MappingsOf(path), 0);
    if (Exists(path)) {
      EXPECT_TRUE(CanLockExclusively(path) || !std::filesystem::is_regular_file(path));
    }
    return result;
  }
  TempDir dir_;
  int descriptors_ = 0;
};

// Repairs path in a child whose file size limit is limit bytes. SIGXFSZ is ignored, so extending the
// file past the limit fails with EFBIG instead of ending the process.
ChildResult RepairWithFileSizeLimit(const std::string& path, size_t limit) {
  return RunInChild([&](std::string&) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return 3;
    return RepairFile(path.c_str(), false) ? 0 : 1;
  });
}

// The limit of the test before, where the grown view fits but the old and the new view together do
// not: the old view goes before the new one comes, so the file grows and is repaired to its end.
TEST_F(RealFault, GrowthNeedsNoSecondViewBesideTheFirst) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot work with AddressSanitizer";
#else
  const std::string path = dir_ / "grows.dns";
  std::string input;
  for (size_t i = 0; i < (32u << 20) / 13; ++i) input += "1 10.0.0.1 a\n";
  input += GrowingLines(1000);
  WriteFile(path, input);
  const ChildResult child = RunInChild([&](std::string&) {
    Log.reserve(1024);
    Titles.reserve(16);
    // The crash record is mapped beside the view.
    if (!LimitAddressSpace(input.size() + (1u << 20) + static_cast<size_t>(RecordLength(input.size())))) return 3;
    return RepairFile(path.c_str(), false) ? 0 : 1;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.log.size(), 1002u);
  EXPECT_TRUE(ReadFile(path) == Repaired(input)) << "not exactly repaired";
#endif
}

// A file size limit of the file's own size: the output cannot grow. Every line grows, so room is
// needed at the first: the file stays exactly as it was, and the log says why.
TEST_F(RealFault, FileSizeLimitWhenOutputMustGrow) {
  const std::string path = dir_ / "grows.dns";
  const std::string input = GrowingLines(1000);
  WriteFile(path, input);
  const ChildResult child = RepairWithFileSizeLimit(path, input.size());
  EXPECT_EQ(child.status, 1);
  const Lines log = MaskMilliseconds(child.log);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1], ModelLog(input, "grows.dns")[1]);
  EXPECT_EQ(log[2], "no crash record -- File too large");  // the record is larger than the limit too
  EXPECT_EQ(log[3], "couldn't grow file, the rest is kept as it was -- File too large");
  EXPECT_EQ(log[4], "Stopped. 1 lines, 11k, Nms");
  EXPECT_EQ(ReadFile(path), input);
}

// A dropped line first leaves room for a few salvaged lines; the limit stops the growth after them:
// those lines are repaired, the rest stays as it was.
TEST_F(RealFault, FileSizeLimitPartWayThroughTheGrowth) {
  const std::string path = dir_ / "grows.dns";
  const std::string input = "junk line\n" + GrowingLines(100);  // 10 bytes of room: 10 lines fit
  WriteFile(path, input);
  const ChildResult child = RepairWithFileSizeLimit(path, input.size());
  EXPECT_EQ(child.status, 1);
  const Lines log = MaskMilliseconds(child.log);
  ASSERT_EQ(log.size(), 16u);  // the opening line, junk, no record, 11 lines, the failure, the finish line
  EXPECT_EQ(log[3], "no crash record -- File too large");  // at the first change
  EXPECT_EQ(log[14], "couldn't grow file, the rest is kept as it was -- File too large");
  const std::string rest = GrowingLines(90);
  EXPECT_EQ(ReadFile(path), Repaired(GrowingLines(10)) + rest);
}

// A shrinking repair needs no room: the same limit does not stop it.
TEST_F(RealFault, FileSizeLimitDoesNotStopAShrink) {
  const std::string path = dir_ / "hosts.txt";
  WriteFile(path, Hosts);
  const ChildResult child = RepairWithFileSizeLimit(path, Hosts.size());
  EXPECT_EQ(child.status, 0);
  Lines expected = ModelLog(Hosts, "hosts.txt");
  expected.insert(expected.begin() + 2, "no crash record -- File too large");
  EXPECT_EQ(MaskMilliseconds(child.log), expected);
  EXPECT_EQ(ReadFile(path), Repaired(Hosts));
}

// In a private mount namespace: a tmpfs of two pages, filled up, with a DNS file of exactly one page
// whose output grows from its first line. Skipped where mounting is not allowed.
TEST_F(RealFault, FullFileSystemWhenOutputMustGrow) {
  const std::string mountPoint = dir_ / "small";
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
  std::string input = GrowingLines(341);  // 12 bytes a line: 4092 bytes, and a bad line to fill the page
  input += "1 1.";
  ASSERT_EQ(input.size(), 4096u);
  const ChildResult child = RunInChild([&](std::string& text) {
    if (::unshare(CLONE_NEWNS) != 0) return 77;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (::mount("tarnvel-test", mountPoint.c_str(), "tmpfs", 0, "size=8k") != 0) return 77;
    const std::string path = mountPoint + "/zone.dns";
    WriteFile(path, input);
    // Fill what is left, a page at a time and then a byte at a time.
    const int filler = ::open((mountPoint + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string page(4096, 'f');
    while (::write(filler, page.data(), page.size()) > 0) {
    }
    while (::write(filler, "f", 1) > 0) {
    }
    const int fillError = errno;
    ::close(filler);
    if (fillError != ENOSPC) return 4;
    const int status = RepairFile(path.c_str(), false) ? 0 : 1;
    text = ReadFile(path);
    return status;
  });
  if (child.status == 77) GTEST_SKIP() << "no private tmpfs here (needs CAP_SYS_ADMIN)";
  EXPECT_EQ(child.status, 1);
  const Lines log = MaskMilliseconds(child.log);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[2], "no crash record -- No space left on device");
  EXPECT_EQ(log[3], "couldn't grow file, the rest is kept as it was -- No space left on device");
  EXPECT_EQ(child.text, input) << "the room is taken before anything is written over";
}

// Address space runs out when the view must grow (every line grows by a byte, and the dropped first
// line leaves room for two): the pass needs no memory of its own for the growth, and when the larger
// view cannot be had, the lines from there on stay as they were, the failure in the log. No byte is
// lost. Not under AddressSanitizer, which reserves more address space than any limit here allows.
TEST_F(RealFault, AddressSpaceRunsOutWhenTheViewMustGrow) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot work with AddressSanitizer";
#else
  const std::string path = dir_ / "grows.dns";
  const size_t lines = (32u << 20) / 12;
  const std::string input = "x\n" + GrowingLines(lines);
  WriteFile(path, input);
  const ChildResult child = RunInChild([&](std::string&) {
    Log.reserve(16);
    Titles.reserve(16);
    // Room for the view and a little more, not for a second, larger view beside it.
    if (!LimitAddressSpace(input.size() + (1u << 20))) return 3;
    return RepairFile(path.c_str(), false) ? 0 : 1;
  });
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(MaskMilliseconds(child.log),
            (Lines{"** grows.dns", "x\n -- missing number at start", "1 10.0.0.1 \n -- missing dns name",
                   "no crash record -- Cannot allocate memory", "1 10.0.0.1 \n -- missing dns name", "1 10.0.0.1 \n -- missing dns name",
                   "couldn't grow file, the rest is kept as it was -- Cannot allocate memory",
                   "Stopped. 4 lines, 32767k, Nms"}));
  const std::string after = ReadFile(path);
  EXPECT_EQ(after.size(), input.size());
  EXPECT_TRUE(after == Repaired(GrowingLines(2)) + GrowingLines(lines - 2)) << "a byte was lost";
#endif
}

// A read-only file system: the open fails and nothing changes.
TEST_F(RealFault, ReadOnlyFileSystem) {
  const std::string mountPoint = dir_ / "ro";
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
  const ChildResult child = RunInChild([&](std::string& text) {
    if (::unshare(CLONE_NEWNS) != 0) return 77;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (::mount("tarnvel-test", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
    const std::string path = mountPoint + "/hosts.txt";
    WriteFile(path, Hosts);
    if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 77;
    const int status = RepairFile(path.c_str(), false) ? 0 : 1;
    text = ReadFile(path);
    return status;
  });
  if (child.status == 77) GTEST_SKIP() << "no private tmpfs here (needs CAP_SYS_ADMIN)";
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.log, (Lines{"** hosts.txt", "couldn't open file -- Read-only file system"}));
  EXPECT_EQ(child.text, Hosts);
}

// Another process holds the file: the open is refused at once, the file untouched. Once it lets go,
// the repair goes through.
TEST_F(RealFault, FileLockedByAnotherProcess) {
  const std::string path = dir_ / "hosts.txt";
  WriteFile(path, Hosts);
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open(path.c_str(), O_RDWR);
    const char ok = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char byte;
    (void)!::read(release[0], &byte, 1);  // until the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, 'y');

  EXPECT_FALSE(RepairFile(path.c_str(), false));
  EXPECT_EQ(Log, (Lines{"** hosts.txt", "couldn't open file -- another program holds the file"}));
  EXPECT_EQ(ReadFile(path), Hosts);
  EXPECT_EQ(Titles, Lines{});

  ::close(release[1]);
  int status = 0;
  ::waitpid(holder, &status, 0);
  ClearReports();
  EXPECT_TRUE(Repair(path));
  EXPECT_EQ(MaskMilliseconds(Log), ModelLog(Hosts, "hosts.txt"));
  EXPECT_EQ(ReadFile(path), Repaired(Hosts));
}

// While the pass runs, no other process can take the file: checked from inside the pass, at a title.
TEST_F(RealFault, FileHeldExclusivelyDuringThePass) {
  const std::string path = dir_ / "big.dns";
  std::string input;
  for (int i = 0; i < 2000; ++i) input += std::to_string(i) + " 10.0.0.1 host" + (i % 7 ? "\n" : " bad\n");
  WriteFile(path, input);
  int attempts = 0;
  int refused = 0;
  OnTitle = [&](const char* title) {
    if (std::strcmp(title, "Tarnvel") == 0) return;
    const ChildResult probe = RunInChild([&](std::string&) {
      const int fd = ::open(path.c_str(), O_RDWR);
      if (fd < 0) return 2;
      const int locked = ::flock(fd, LOCK_EX | LOCK_NB);
      return locked == 0 ? 0 : (errno == EWOULDBLOCK ? 1 : 3);
    });
    ++attempts;
    if (probe.status == 1) ++refused;
  };
  EXPECT_TRUE(Repair(path));
  OnTitle = nullptr;
  EXPECT_EQ(attempts, 10);
  EXPECT_EQ(refused, 10);
  EXPECT_EQ(ReadFile(path), Repaired(input));
}

TEST_F(RealFault, FileReplacedByADirectory) {
  const std::string path = dir_ / "zone.dns";
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  WriteFile(path + "/inside", "keep me");
  EXPECT_FALSE(Repair(path));
  EXPECT_EQ(Log, (Lines{"** zone.dns", "couldn't open file -- is a folder"}));
  EXPECT_EQ(ReadFile(path + "/inside"), "keep me");
  EXPECT_EQ(Titles, Lines{});
}

TEST_F(RealFault, MissingFileIsNotCreated) {
  const std::string path = dir_ / "gone.dns";
  EXPECT_FALSE(Repair(path));
  EXPECT_EQ(Log, (Lines{"** gone.dns", "couldn't open file -- No such file or directory"}));
  EXPECT_FALSE(Exists(path));
}

TEST_F(RealFault, DanglingSymbolicLink) {
  const std::string path = dir_ / "link.dns";
  ASSERT_EQ(::symlink((dir_ / "nowhere").c_str(), path.c_str()), 0);
  EXPECT_FALSE(Repair(path));
  EXPECT_EQ(Log, (Lines{"** link.dns", "couldn't open file -- No such file or directory"}));
  EXPECT_FALSE(Exists(dir_ / "nowhere"));
}

TEST_F(RealFault, SymbolicLinkToAFileRepairsTheFile) {
  const std::string target = dir_ / "real.dns";
  const std::string path = dir_ / "link.dns";
  WriteFile(target, Hosts);
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  EXPECT_TRUE(Repair(path));
  EXPECT_EQ(MaskMilliseconds(Log), ModelLog(Hosts, "link.dns"));
  EXPECT_EQ(ReadFile(target), Repaired(Hosts));
}

TEST_F(RealFault, EmptyFile) {
  const std::string path = dir_ / "empty.dns";
  WriteFile(path, "");
  EXPECT_FALSE(Repair(path));
  EXPECT_EQ(Log, (Lines{"** empty.dns", "couldn't map file -- the file is empty"}));
  EXPECT_EQ(Titles, Lines{});
  EXPECT_EQ(ReadFile(path), "");
}

// A file of /proc has contents but reports size 0: it reads as empty, and nothing is written to it.
TEST_F(RealFault, ProcFileReadsAsEmpty) {
  const std::string before = ReadFile("/proc/self/comm");
  EXPECT_FALSE(Repair("/proc/self/comm"));
  EXPECT_EQ(Log, (Lines{"** comm", "couldn't map file -- the file is empty"}));
  EXPECT_EQ(ReadFile("/proc/self/comm"), before);
}

// A named pipe and a device are refused before they are opened for real: a pipe would wait for a
// writer, a device could act on its open.
TEST_F(RealFault, NamedPipeAndDevice) {
  const std::string path = dir_ / "fifo.dns";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  EXPECT_FALSE(Repair(path));
  EXPECT_FALSE(RepairFile("/dev/null", false));
  EXPECT_EQ(Log, (Lines{"** fifo.dns", "couldn't open file -- not a regular file", "** null",
                        "couldn't open file -- not a regular file"}));
  EXPECT_EQ(Titles, Lines{});
}

// Without the right to write, as a user other than root: the open is refused.
TEST_F(RealFault, NoRightToWrite) {
  const std::string path = dir_ / "readonly.dns";
  WriteFile(path, Hosts);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  const ChildResult child = RunInChild([&](std::string&) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 77;
    return RepairFile(path.c_str(), false) ? 0 : 1;
  });
  if (child.status == 77) GTEST_SKIP() << "cannot drop root's rights here";
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.log, (Lines{"** readonly.dns", "couldn't open file -- Permission denied"}));
  EXPECT_EQ(ReadFile(path), Hosts);
}

TEST_F(RealFault, PathOfMoreThan300Characters) {
  const std::string deep = DeepDirectory(dir_.Path(), 320);
  const std::string path = deep + "/hosts.txt";
  ASSERT_GT(path.size(), 300u);
  WriteFile(path, Hosts);
  EXPECT_TRUE(Repair(path));
  EXPECT_EQ(MaskMilliseconds(Log), ModelLog(Hosts, "hosts.txt"));
  EXPECT_EQ(Titles, ModelTitles(Hosts, "hosts.txt"));
  EXPECT_EQ(ReadFile(path), Repaired(Hosts));
}

TEST_F(RealFault, PathLongerThanTheSystemAllows) {
  std::string path = dir_.Path();
  while (path.size() <= 5000) path += "/" + std::string(100, 'p');  // each part allowed, the whole not
  path += "/hosts.txt";
  EXPECT_FALSE(Repair(path));
  EXPECT_EQ(Log.size(), 2u);
  EXPECT_EQ(Log.at(1), "couldn't open file -- File name too long");
}

TEST_F(RealFault, FileNameLongerThanTheSystemAllows) {
  const std::string name(300, 'n');
  EXPECT_FALSE(Repair(dir_ / name));
  EXPECT_EQ(Log, (Lines{"** " + name, "couldn't open file -- File name too long"}));
}

// The shapes a path takes, relative ones from the folder of the file: each reaches the file or fails as
// the system says, whichever way the walk goes (one call for a path without links, a name at a time
// past a link), and the look after the pass finds the same file by the same path.
TEST_F(RealFault, PathShapes) {
  struct Case {
    const char* path;  // from inside the test's folder, which holds sub/ and sub/zone.dns
    const char* failure;  // nullptr: repaired
  };
  const Case cases[] = {
      {"sub/zone.dns", nullptr},
      {"./sub//zone.dns", nullptr},
      {"sub/../sub/./zone.dns", nullptr},
      {"back/sub/zone.dns", nullptr},  // back: a link of the caller's to the folder itself
      {"sub/../back/sub/../sub/zone.dns", nullptr},
      {"sub/zone.dns/", "couldn't open file -- Not a directory"},
      {"sub/zone.dns/.", "couldn't open file -- Not a directory"},
      {"sub/zone.dns/x", "couldn't open file -- Not a directory"},
      {"gone/zone.dns", "couldn't open file -- No such file or directory"},
      {"back/gone/zone.dns", "couldn't open file -- No such file or directory"},
      {"sub/..", "couldn't open file -- is a folder"},
      {"sub/", "couldn't open file -- is a folder"},
  };
  const std::string folder = dir_ / "sub";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::symlink(".", (dir_ / "back").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WriteFile(folder + "/zone.dns", Hosts);
    const ChildResult child = RunInChild([&](std::string&) {
      if (::chdir(dir_.Path().c_str()) != 0) return 3;
      return RepairFile(c.path, false) ? 0 : 1;
    });
    const std::string name = std::filesystem::path(c.path).filename().string();
    if (c.failure == nullptr) {
      EXPECT_EQ(child.status, 0);
      EXPECT_EQ(MaskMilliseconds(child.log), ModelLog(Hosts, "zone.dns"));
      EXPECT_EQ(ReadFile(folder + "/zone.dns"), Repaired(Hosts));
    } else {
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.log.back(), c.failure);
      EXPECT_EQ(ReadFile(folder + "/zone.dns"), Hosts);
    }
  }
}

// Names with spaces, non-ASCII bytes (UTF-8 and a lone Latin-1 byte) and per-cent signs: repaired, and
// shown in the log and the titles byte for byte, never read as a format.
TEST_F(RealFault, NamesWithSpacesAndNonAsciiBytes) {
  const std::string names[] = {
      "zone file.dns",   " leading and trailing ", "z\xC3\xB6ne f\xC3\xAFle.txt", "caf\xE9 hosts.txt",
      "tab\there.dns",   "100% %s %i.dns",         "\xFF\xFE",                    "-dash.dns",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ClearReports();
    const std::string path = dir_ / name;
    WriteFile(path, Hosts);
    EXPECT_TRUE(Repair(path));
    EXPECT_EQ(MaskMilliseconds(Log), ModelLog(Hosts, name));
    EXPECT_EQ(Titles, ModelTitles(Hosts, name));
    EXPECT_EQ(ReadFile(path), Repaired(Hosts));
  }
}

// Several files one after another, the failures among them: each is handled on its own.
TEST_F(RealFault, FailuresDoNotDisturbTheNextFile) {
  const std::string good = dir_ / "good.dns";
  const std::string directory = dir_ / "dir.dns";
  const std::string empty = dir_ / "empty.dns";
  WriteFile(good, Hosts);
  WriteFile(empty, "");
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
  for (const std::string& path : {directory, empty, dir_ / "missing.dns", good}) Repair(path);
  Lines expected = {"** dir.dns",     "couldn't open file -- is a folder",     "** empty.dns",
                    "couldn't map file -- the file is empty", "** missing.dns",
                    "couldn't open file -- No such file or directory"};
  for (const std::string& line : ModelLog(Hosts, "good.dns")) expected.push_back(line);
  EXPECT_EQ(MaskMilliseconds(Log), expected);
  EXPECT_EQ(ReadFile(good), Repaired(Hosts));
}

}  // namespace
