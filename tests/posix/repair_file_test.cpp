// RepairFile on real files through the POSIX layer: what reaches the disk and the log.
#include "repair/repair_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "posix_support.h"

using namespace posix_test;

namespace {

using testing::ElementsAre;
using testing::MatchesRegex;

class RepairFileTest : public testing::Test {
 protected:
  void SetUp() override { ClearReports(); }
  // Writes bytes to a new file name in the folder; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    WriteFile(folder / name, bytes);
    return folder / name;
  }
  TempDir folder;
};

TEST_F(RepairFileTest, RepairsInPlaceAndReports) {
  const std::string path = Write("hosts.txt", "1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n");
  EXPECT_TRUE(RepairFile(path.c_str(), false));
  EXPECT_EQ(ReadFile(path), "1 1.2.3.4 host\r\n2 5.6.7.8 *\r\n3 9.9.9.9 *\r\n");
  EXPECT_THAT(Log, ElementsAre("** hosts.txt", "2 5.6.7.8 bad name\r -- illegal space in dns name",
                                          MatchesRegex("Finished\\. 3 lines, 0k, [0-9]+ms")));
  EXPECT_THAT(Titles, ElementsAre("hosts.txt - 30%", "hosts.txt - 70%", "hosts.txt - 100%", "Tarnvel"));
}

TEST_F(RepairFileTest, CleanFileIsNeverWritten) {
  const std::string clean = "1 1.2.3.4 a\r\n\r\n2 5.6.7.8 b\r\n";
  const std::string path = Write("clean.txt", clean);
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
  EXPECT_TRUE(RepairFile(path.c_str(), false));
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 1000000000) << "the modification time moved";
  EXPECT_EQ(ReadFile(path), clean);
  EXPECT_EQ(Log.size(), 2u);
}

// With a size that is a multiple of the page size the mapping has no byte after the data: the last
// line, which has no line end, must be judged without reading past it.
TEST_F(RepairFileTest, PageMultipleSizesAreNeverReadPast) {
  for (size_t size : {size_t{4096}, size_t{8192}}) {
    const std::string tail = "9 9.9.9.9 last";
    std::string bytes;
    while (bytes.size() + 12 <= size - tail.size()) bytes += "1 1.2.3.4 a\n";
    bytes += std::string(size - tail.size() - bytes.size() - 1, '\n') + "\n" + tail;
    ASSERT_EQ(bytes.size(), size);
    const std::string path = Write("page.txt", bytes);
    ClearReports();
    EXPECT_TRUE(RepairFile(path.c_str(), false));
    EXPECT_EQ(ReadFile(path), bytes.substr(0, size - tail.size()) + "9 9.9.9.9 *\n");
    EXPECT_EQ(Log[1], "9 9.9.9.9 last -- illegal space in dns name");
  }
}

TEST_F(RepairFileTest, OutputGrowsPastTheFormerEnd) {
  std::string lineEnds, crOnly, expected;
  for (int i = 0; i < 10000; ++i) {
    lineEnds += "1 1.2.3.4 \r\n";
    crOnly += "1 1.2.3.4 \r";
    expected += "1 1.2.3.4 *\r\n";
  }
  for (const std::string& input : {lineEnds, crOnly}) {
    const std::string path = Write("grow.txt", input);
    EXPECT_TRUE(RepairFile(path.c_str(), false));
    EXPECT_EQ(ReadFile(path), expected);
  }
}

TEST_F(RepairFileTest, ZeroByteCutsTheFile) {
  const std::string path = Write("zero.txt", std::string("1 1.2.3.4 a\n\0" "2 5.6.7.8 b\n", 24));
  EXPECT_TRUE(RepairFile(path.c_str(), false));
  EXPECT_EQ(ReadFile(path), "1 1.2.3.4 a\n");
  EXPECT_THAT(Log[1], MatchesRegex("Finished\\. 1 lines, 0k, [0-9]+ms"));
}

// Holds an exclusive lock on path in a child process until the returned descriptor is closed.
pid_t LockInAnotherProcess(const std::string& path, int& release) {
  int ready[2], hold[2];
  if (pipe(ready) != 0 || pipe(hold) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    close(hold[1]);
    const int fd = open(path.c_str(), O_RDWR);
    char byte = flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    (void)!read(hold[0], &byte, 1);  // returns when the parent closes its end
    _exit(0);
  }
  char byte = 0;
  (void)!read(ready[0], &byte, 1);
  close(ready[0]);
  close(ready[1]);
  close(hold[0]);
  release = hold[1];
  return byte == 'y' ? child : -1;
}

struct FailureCase {
  const char* name;
  std::vector<std::string> lines;  // after the opening line
};

// Each failure leaves the file as it was, logs one line after the opening line, and the next file of
// the same run is still repaired.
TEST_F(RepairFileTest, FailuresLeaveTheFileAndTheNextOneIsRepaired) {
  const std::string original = "x\n1 1.2.3.4 a\n";
  std::filesystem::create_directory(folder / "folder.txt");
  const std::string empty = Write("empty.txt", "");
  const std::string locked = Write("locked.txt", original);
  const std::string large = Write("large.txt", original);
  ASSERT_EQ(mkfifo((folder / "fifo.txt").c_str(), 0644), 0);
  ASSERT_EQ(truncate(large.c_str(), (off_t{1} << 32) + 1), 0);
  int release = -1;
  const pid_t holder = LockInAnotherProcess(locked, release);
  ASSERT_GT(holder, 0);

  const FailureCase cases[] = {
      {"missing.txt", {"couldn't open file -- No such file or directory"}},
      {"folder.txt", {"couldn't open file -- Is a directory"}},
      {"empty.txt", {"couldn't map file -- Invalid argument"}},
      {"locked.txt", {"couldn't open file -- another program holds the file"}},
      {"fifo.txt", {"couldn't open file -- not a regular file"}},
      {"large.txt", {"superlarge files not supported"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    const std::string next = Write("next.txt", original);
    ClearReports();
    EXPECT_FALSE(RepairFile(path.c_str(), false));
    EXPECT_TRUE(RepairFile(next.c_str(), false));
    ASSERT_EQ(Log.size(), 5u);
    EXPECT_EQ(Log[0], std::string("** ") + c.name);
    EXPECT_EQ(Log[1], c.lines[0]);
    EXPECT_EQ(Log[2], "** next.txt");
    EXPECT_EQ(ReadFile(next), "1 1.2.3.4 a\n");
    EXPECT_EQ(Titles, std::vector<std::string>({"next.txt - 10%", "next.txt - 100%", "Tarnvel"}));
  }
  close(release);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(ReadFile(locked), original);
  EXPECT_EQ(ReadFile(empty), "");
  EXPECT_EQ(std::filesystem::file_size(large), (uint64_t{1} << 32) + 1);
}

}  // namespace
