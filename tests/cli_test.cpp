// tarnvel-cli end to end: the real binary, its output streams and its exit status.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "posix_support.h"
#include "reference_model.h"
#include "tarnvel/build_config.h"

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
  // Unless told, the set the build uses: lax as delivered, strict in a TARNVEL_STRICT_MODE build.
  EXPECT_EQ(ReadFile(folder / "s.txt"), StrictMode ? "1 1.2.3.4 *\n" : "1 1.2.3.4 a_b\n");
  WriteFile(folder / "s.txt", "1 1.2.3.4 a_b\n");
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

// tarnvel-cli started as a child of its own, with its log on a pipe or nowhere, and the file size
// limit and the dispositions of signals as a shell would leave them (SIGXFSZ and SIGPIPE at their
// defaults), so the program must set up what it needs itself.
struct Child {
  pid_t pid = -1;
  int log = -1;  // the read end of the log pipe; -1 when the log has no reader
};

Child StartCli(const std::string& folder, const std::vector<std::string>& files, bool logReader, rlim_t sizeLimit = RLIM_INFINITY) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) ADD_FAILURE() << "pipe";
  if (!logReader) close(pipeEnds[0]);  // no reader at all: every write meets a closed pipe
  const pid_t pid = fork();
  if (pid == 0) {
    if (logReader) close(pipeEnds[0]);
    dup2(pipeEnds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    for (int number : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
    const rlimit limit{sizeLimit, sizeLimit};
    if (chdir(folder.c_str()) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(TARNVEL_CLI)};
    for (const std::string& file : files) argv.push_back(const_cast<char*>(file.c_str()));
    argv.push_back(nullptr);
    execv(TARNVEL_CLI, argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  return {pid, logReader ? pipeEnds[0] : -1};
}

std::string ReadToEnd(int fd) {
  std::string all;
  char buffer[65536];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got > 0) all.append(buffer, static_cast<size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  close(fd);
  return all;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Until the log pipe holds all but its last page: the program has then written its first buffer of log
// and is in the middle of its pass, for its log is far longer than the pipe, and it cannot end the pass
// without writing more, which waits for this reader.
bool WaitForFullPipe(int fd) {
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  for (int i = 0; i < 10000; ++i) {
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) == 0 && queued > capacity - 4096) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // waits for a state, not for a time
  }
  return false;
}

// A file of bad lines, each logged: 20,000 lines of which each is salvaged.
std::string BadNames(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + " 10.0.0." + std::to_string(i % 250) + " bad name\n";
  return text;
}

// Salvaged lines one byte longer than the lines they replace: the output must grow from the first.
std::string Growing(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + " 10.0.0.1 \n";
  return text;
}

struct StopCase {
  const char* name;
  int signal;
};

class CliStopTest : public testing::TestWithParam<StopCase> {
 protected:
  posix_test::TempDir folder;
};

// A stop signal during the pass: the file is repaired up to a line boundary and kept as it was after it,
// the next file is not started, the log says so, the exit status is 128 + the signal's number; repairing
// the stopped file again gives exactly the bytes of one repair without a stop.
TEST_P(CliStopTest, StopsAtALineBoundaryAndStartsNoOtherFile) {
  const std::string input = BadNames(20000);
  const std::string path = folder / "a.dns";
  WriteFile(path, input);
  WriteFile(folder / "b.dns", "junk\n");
  const Child child = StartCli(folder.Path(), {"a.dns", "b.dns"}, true);
  ASSERT_TRUE(WaitForFullPipe(child.log));
  ASSERT_EQ(kill(child.pid, GetParam().signal), 0);
  const std::string log = ReadToEnd(child.log);
  EXPECT_EQ(WaitForExit(child.pid), 128 + GetParam().signal);

  std::smatch finish;
  ASSERT_TRUE(std::regex_search(log, finish, std::regex("\nstopped, the rest is kept as it was\nStopped\\. ([0-9]+) lines, [0-9]+k, [0-9]+ms\n$")))
      << log.substr(log.size() > 300 ? log.size() - 300 : 0);
  EXPECT_EQ(log.find("** b.dns"), std::string::npos);
  EXPECT_EQ(ReadFile(folder / "b.dns"), "junk\n");
  const size_t lines = std::stoul(finish[1]);
  EXPECT_GT(lines, 0u);
  EXPECT_LT(lines, 20000u);
  size_t boundary = 0;
  for (size_t i = 0; i < lines; ++i) boundary = input.find('\n', boundary) + 1;
  const std::string stopped = ReadFile(path);
  EXPECT_EQ(stopped, model::RepairText(input.substr(0, boundary), false, "a.dns").output + input.substr(boundary));

  const Child again = StartCli(folder.Path(), {"a.dns"}, true);
  (void)ReadToEnd(again.log);
  EXPECT_EQ(WaitForExit(again.pid), 0);
  EXPECT_EQ(ReadFile(path), model::RepairText(input, false, "a.dns").output);
}

const StopCase StopCases[] = {{"Interrupt", SIGINT}, {"Terminate", SIGTERM}, {"HangUp", SIGHUP}};
INSTANTIATE_TEST_SUITE_P(Signals, CliStopTest, testing::ValuesIn(StopCases),
                         [](const testing::TestParamInfo<StopCase>& param) { return param.param.name; });

// A log pipe with no reader (`| head` once head is gone): the writes fail, the repairs do not: every file
// is repaired to its end, and the exit status is 1.
TEST_F(CliTest, ClosedLogPipeRepairsEveryFile) {
  const std::string input = BadNames(20000);
  WriteFile(folder / "a.dns", input);
  WriteFile(folder / "b.dns", "junk\n1 1.2.3.4 b\n");
  const Child child = StartCli(folder.Path(), {"a.dns", "b.dns"}, false);
  EXPECT_EQ(WaitForExit(child.pid), 1);
  EXPECT_EQ(ReadFile(folder / "a.dns"), model::RepairText(input, false, "a.dns").output);
  EXPECT_EQ(ReadFile(folder / "b.dns"), "1 1.2.3.4 b\n");
}

// A file size limit that growth meets: the file is kept as it was, the log says why and that the pass
// stopped, the next file is repaired, and the exit status is 1.
TEST_F(CliTest, FileSizeLimitKeepsTheRestAndGoesOn) {
  const std::string input = Growing(1000);
  WriteFile(folder / "grows.dns", input);
  WriteFile(folder / "b.dns", "junk\n1 1.2.3.4 b\n");
  const Child child = StartCli(folder.Path(), {"grows.dns", "b.dns"}, true, input.size());
  const std::string log = ReadToEnd(child.log);
  EXPECT_EQ(WaitForExit(child.pid), 1);
  EXPECT_THAT(log, MatchesRegex("\\*\\* grows\\.dns\n"
                                "0 10\\.0\\.0\\.1 \n -- missing dns name\n"
                                "couldn't grow file, the rest is kept as it was -- File too large\n"
                                "Stopped\\. 1 lines, 13k, [0-9]+ms\n"
                                "\\*\\* b\\.dns\n"
                                "junk\n -- missing number at start\n"
                                "Finished\\. 2 lines, 0k, [0-9]+ms\n"));
  EXPECT_EQ(ReadFile(folder / "grows.dns"), input);
  EXPECT_EQ(ReadFile(folder / "b.dns"), "1 1.2.3.4 b\n");
}

}  // namespace
