// tarnvel-cli end to end: the real binary, its output streams and its exit status.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "posix_support.h"

namespace {

using posix_test::ReadFile;
using posix_test::WriteFile;
using testing::HasSubstr;
using testing::MatchesRegex;

struct CliRun {
  int status;
  std::string out, err;
};

class CliTest : public testing::Test {
 protected:
  // Runs tarnvel-cli with arguments (already quoted for the shell) in the scratch folder.
  CliRun Cli(const std::string& arguments) const {
    const std::string command = "cd '" + folder.Path() + "' && '" TARNVEL_CLI "' " + arguments + " >out.log 2>err.log";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(folder / "out.log"),
            ReadFile(folder / "err.log")};
  }
  posix_test::TempDir folder;
};

TEST_F(CliTest, RepairsFilesInOrderAndReportsAFailedOne) {
  WriteFile(folder / "a.txt", "1 1.2.3.4 a b\r\n");
  WriteFile(folder / "c.txt", "junk\n1 1.2.3.4 c\n");
  const CliRun run = Cli("a.txt missing.txt c.txt");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, MatchesRegex("\\*\\* a\\.txt\n"
                                    "1 1\\.2\\.3\\.4 a b\r -- illegal space in dns name\n"
                                    "Finished\\. 1 lines, 0k, [0-9]+ms\n"
                                    "\\*\\* missing\\.txt\n"
                                    "couldn't open file -- No such file or directory\n"
                                    "\\*\\* c\\.txt\n"
                                    "junk\n -- missing number at start\n"
                                    "Finished\\. 2 lines, 0k, [0-9]+ms\n"));
  EXPECT_EQ(run.err, "") << "no titles unless asked for or on a terminal";
  EXPECT_EQ(ReadFile(folder / "a.txt"), "1 1.2.3.4 *\r\n");
  EXPECT_EQ(ReadFile(folder / "c.txt"), "1 1.2.3.4 c\n");
}

TEST_F(CliTest, TitlesGoToStandardErrorAsLines) {
  WriteFile(folder / "hosts.txt", "1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n");
  const CliRun run = Cli("--titles hosts.txt");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "hosts.txt - 30%\nhosts.txt - 70%\nhosts.txt - 100%\nTarnvel\n");
}

TEST_F(CliTest, StrictSetOnRequest) {
  WriteFile(folder / "s.txt", "1 1.2.3.4 a_b\n");
  EXPECT_EQ(Cli("s.txt").status, 0);
  EXPECT_EQ(ReadFile(folder / "s.txt"), "1 1.2.3.4 a_b\n");
  EXPECT_EQ(Cli("--strict s.txt").status, 0);
  EXPECT_EQ(ReadFile(folder / "s.txt"), "1 1.2.3.4 *\n");
}

TEST_F(CliTest, DoubleDashEndsOptions) {
  WriteFile(folder / "-x.txt", "x\n");
  const CliRun run = Cli("-- -x.txt");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(folder / "-x.txt"), "");
}

TEST_F(CliTest, UsageErrorsAndInformation) {
  const CliRun none = Cli("");
  EXPECT_EQ(none.status, 2);
  EXPECT_THAT(none.err, HasSubstr("usage: tarnvel-cli"));
  EXPECT_EQ(none.out, "");

  const CliRun unknown = Cli("--fast a.txt");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_THAT(unknown.err, HasSubstr("unknown option '--fast'"));

  const CliRun help = Cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("usage: tarnvel-cli [--strict] [--titles] FILE..."));

  const CliRun version = Cli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, MatchesRegex("tarnvel-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

}  // namespace
