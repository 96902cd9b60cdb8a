// tarnvel-cli killed mid-repair, as kill -9 and the out-of-memory killer end it: at chosen write steps of
// its journal (tarnvel-cli-killable, the same program with the tests' kill seam, which raises SIGKILL
// there) and at random instants (the shipped program and a real SIGKILL); then run again, the shipped
// program finishes the repair, and the file is exactly what an uninterrupted repair gives. And what
// users meet around it: --check, --list-broken and --forget-broken on a broken-off repair, a file
// changed between the crash and the next run, a folder the user cannot write, a planted record.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "posix_support.h"
#include "reference_model.h"

namespace {

using posix_test::Exists;
using posix_test::ReadFile;
using posix_test::TempDir;
using posix_test::WriteFile;

// A file of lines with a bad line (dropped) every badEvery and a line that grows when salvaged every
// growEvery.
std::string Zone(int lines, int badEvery, int growEvery) {
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    if (i % badEvery == 0) {
      text += "not a record " + std::to_string(i) + "\n";
    } else if (growEvery != 0 && i % growEvery == 0) {
      text += std::to_string(i) + " 10.0.0.1 \n";
    } else {
      text += std::to_string(i) + " 192.168." + std::to_string(i % 250) + ".1 host" + std::to_string(i) + ".example.net\n";
    }
  }
  return text;
}

struct Outcome {
  int status = -1;  // exit status, or 128 + the signal
  std::string out;  // standard output and standard error together
};

// Runs program with args in folder, its environment that of the test and extra; a pid of its own,
// which kill may end meanwhile (after killAfter, when set).
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
               const std::vector<std::string>& extra = {}, std::chrono::microseconds killAfter = {}, uid_t user = 0) {
  int output[2];
  if (::pipe(output) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(output[1], 1);
    ::dup2(output[1], 2);
    ::close(output[0]);
    ::close(output[1]);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    for (const std::string& setting : extra) ::putenv(const_cast<char*>(setting.c_str()));
    if (user != 0 && (::setgid(user) != 0 || ::setuid(user) != 0)) ::_exit(125);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(output[1]);
  if (killAfter.count() > 0) {
    std::this_thread::sleep_for(killAfter);
    ::kill(pid, SIGKILL);
  }
  Outcome run;
  char buffer[4096];
  for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(got));
  ::close(output[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

class CrashKill : public testing::Test {
 protected:
  void SetUp() override {
    stateHome_ = "XDG_STATE_HOME=" + dir_ / "state";
  }
  Outcome Cli(const std::vector<std::string>& args, std::chrono::microseconds killAfter = {}) {
    return RunProgram(TARNVEL_CLI, args, dir_.Path(), {stateHome_}, killAfter);
  }
  Outcome Killable(const std::vector<std::string>& args, uint64_t step) {
    return RunProgram(TARNVEL_CLI_KILLABLE, args, dir_.Path(), {stateHome_, "TARNVEL_KILL_STEP=" + std::to_string(step)});
  }
  std::string Record(const std::string& name) const { return dir_ / ("." + name + ".tarnvel-resume"); }
  // Kills the repair of file (holding input) at step k, again at the recovery's step second when set,
  // then repairs it to the end: the file must be exact and the record gone. The steps that the repair
  // never reaches let it finish.
  void KillAndFinish(const std::string& input, uint64_t k, uint64_t second, const std::vector<std::string>& options = {}) {
    WriteFile(dir_ / "zone.dns", input);
    std::vector<std::string> args = options;
    args.push_back("zone.dns");
    const Outcome killed = Killable(args, k);
    ASSERT_TRUE(killed.status == 128 + SIGKILL || killed.status == 0) << killed.status << killed.out;
    if (second != 0) (void)Killable(args, second);
    const Outcome finished = Cli(args);
    EXPECT_EQ(finished.status, 0) << "step " << k << ": " << finished.out;
    EXPECT_TRUE(ReadFile(dir_ / "zone.dns") == model::RepairText(input, false, "zone.dns").output)
        << "step " << k << ", then " << second << ": not exactly repaired\n" << finished.out;
    EXPECT_FALSE(Exists(Record("zone.dns"))) << k;
  }

  TempDir dir_;
  std::string stateHome_;
};

// Killed at write steps spread over the whole repair, and some recoveries killed in turn: compaction,
// growth, the cut. A step past the repair's last lets it finish.
TEST_F(CrashKill, AtJournalStepsThenFinished) {
  const std::string input = Zone(60000, 20, 7);  // about 2.7 MB: segments, growth and the cut
  for (uint64_t k = 1; k < 40000; k = k * 3 / 2 + 1) KillAndFinish(input, k, k % 5 == 0 ? k / 2 + 1 : 0);
}

// A --backup repair killed half-way: the resumed repair makes no new backup, so the backup is still the
// original; and the log says where the repair goes on and counts the whole file.
TEST_F(CrashKill, ResumedRepairKeepsTheOriginalBackup) {
  const std::string input = Zone(60000, 20, 0);
  WriteFile(dir_ / "zone.dns", input);
  ASSERT_EQ(Killable({"--backup", "zone.dns"}, 1500).status, 128 + SIGKILL);
  ASSERT_TRUE(Exists(Record("zone.dns")));
  const Outcome finished = Cli({"--backup", "zone.dns"});
  EXPECT_EQ(finished.status, 0) << finished.out;
  EXPECT_NE(finished.out.find("resuming a repair broken off at "), std::string::npos) << finished.out;
  EXPECT_NE(finished.out.find("Finished. 60000 lines"), std::string::npos) << finished.out;
  EXPECT_TRUE(ReadFile(dir_ / "zone.dns.bak") == input);
  EXPECT_TRUE(ReadFile(dir_ / "zone.dns") == model::RepairText(input, false, "zone.dns").output);
}

// The shipped program with a real SIGKILL at random instants of a larger repair.
TEST_F(CrashKill, AtRandomInstantsThenFinished) {
  const std::string input = Zone(600000, 20, 0);  // about 27 MB
  const std::string repaired = model::RepairText(input, false, "zone.dns").output;
  std::mt19937 random(12345);
  for (int kill = 0; kill < 8; ++kill) {
    WriteFile(dir_ / "zone.dns", input);
    const auto after = std::chrono::microseconds(std::uniform_int_distribution<int>(1000, 60000)(random));
    (void)Cli({"zone.dns"}, after);
    const Outcome finished = Cli({"zone.dns"});
    EXPECT_EQ(finished.status, 0) << finished.out;
    EXPECT_TRUE(ReadFile(dir_ / "zone.dns") == repaired) << "killed after " << after.count() << " us: not exact";
    EXPECT_FALSE(Exists(Record("zone.dns")));
  }
}

// What the command line says of a broken-off repair, and what it does about one.
TEST_F(CrashKill, CheckListAndForget) {
  const std::string input = Zone(60000, 20, 0);
  WriteFile(dir_ / "zone.dns", input);
  ASSERT_EQ(Killable({"zone.dns"}, 1500).status, 128 + SIGKILL);
  const std::string torn = ReadFile(dir_ / "zone.dns");

  const Outcome check = Cli({"--check", "zone.dns"});
  EXPECT_EQ(check.status, 2);
  EXPECT_NE(check.out.find("a repair of this file was broken off at "), std::string::npos) << check.out;

  const Outcome list = Cli({"--list-broken"});
  EXPECT_EQ(list.status, 0);
  char real[PATH_MAX];
  ASSERT_NE(::realpath(dir_.Path().c_str(), real), nullptr);
  EXPECT_EQ(list.out.rfind(std::string(real) + "/zone.dns\t", 0), 0u) << list.out;
  EXPECT_NE(list.out.find(" %\tresumable\n"), std::string::npos) << list.out;

  // Changed since: nothing is resumed, and the list says so too.
  WriteFile(dir_ / "zone.dns", torn + "1 1.1.1.1 late\n");
  const Outcome refused = Cli({"zone.dns"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("couldn't resume the broken-off repair -- the file was changed since"), std::string::npos)
      << refused.out;
  EXPECT_NE(refused.out.find("tarnvel-cli --forget-broken "), std::string::npos) << refused.out;
  EXPECT_TRUE(ReadFile(dir_ / "zone.dns") == torn + "1 1.1.1.1 late\n");
  EXPECT_NE(Cli({"--list-broken"}).out.find("not resumable -- the file was changed since"), std::string::npos);

  EXPECT_EQ(Cli({"--forget-broken", "zone.dns"}).status, 0);
  EXPECT_FALSE(Exists(Record("zone.dns")));
  EXPECT_EQ(Cli({"--forget-broken", "zone.dns"}).status, 1);
  EXPECT_EQ(Cli({"--list-broken"}).out, "");
}

// A file in a folder its user cannot write: the record goes to the user's state folder, and the same
// user's next run finishes the repair from there.
TEST_F(CrashKill, UnwritableFolderKeepsTheRecordInTheStateFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a second user";
  const passwd* user = ::getpwnam("tarnvel-test");
  if (user == nullptr) GTEST_SKIP() << "no user tarnvel-test (scripts/install-deps.sh makes it)";
  const std::string folder = dir_ / "locked";
  const std::string state = dir_ / "user-state";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
  ASSERT_EQ(::chown(state.c_str(), user->pw_uid, user->pw_gid), 0);
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  const std::string input = Zone(60000, 20, 0);
  WriteFile(folder + "/zone.dns", input);
  ASSERT_EQ(::chown((folder + "/zone.dns").c_str(), user->pw_uid, user->pw_gid), 0);
  const std::vector<std::string> env{"XDG_STATE_HOME=" + state, "TARNVEL_KILL_STEP=1500"};
  const Outcome killed = RunProgram(TARNVEL_CLI_KILLABLE, {"zone.dns"}, folder, env, {}, user->pw_uid);
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.out;
  EXPECT_FALSE(Exists(folder + "/.zone.dns.tarnvel-resume"));
  const Outcome finished = RunProgram(TARNVEL_CLI, {"zone.dns"}, folder, {"XDG_STATE_HOME=" + state}, {}, user->pw_uid);
  EXPECT_EQ(finished.status, 0) << finished.out;
  EXPECT_NE(finished.out.find("resuming a repair broken off at "), std::string::npos) << finished.out;
  EXPECT_TRUE(ReadFile(folder + "/zone.dns") == model::RepairText(input, false, "zone.dns").output);
}

// A file of the user's under the Windows build's record name ("NAME.tarnvel-resume", visible here) that
// holds no record: neither resumed from, nor removed by a repair or --forget-broken.
TEST_F(CrashKill, UsersFileUnderTheWindowsBuildsRecordNameIsKept) {
  const std::string input = Zone(600, 20, 7);
  WriteFile(dir_ / "zone.dns", input);
  const std::string notes = dir_ / "zone.dns.tarnvel-resume";
  WriteFile(notes, "notes on zone.dns\n");
  ASSERT_EQ(::chmod(notes.c_str(), 0600), 0);
  EXPECT_EQ(Cli({"--forget-broken", "zone.dns"}).status, 1);
  const Outcome run = Cli({"zone.dns"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(ReadFile(dir_ / "zone.dns") == model::RepairText(input, false, "zone.dns").output);
  EXPECT_EQ(ReadFile(notes), "notes on zone.dns\n");
  EXPECT_FALSE(Exists(Record("zone.dns")));
}

// A record beside root's file that another user made: ignored, said, and never copied into the file.
TEST_F(CrashKill, PlantedRecordIsIgnored) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a record as another user";
  const passwd* user = ::getpwnam("tarnvel-test");
  if (user == nullptr) GTEST_SKIP() << "no user tarnvel-test (scripts/install-deps.sh makes it)";
  const std::string input = Zone(60000, 20, 0);
  WriteFile(dir_ / "zone.dns", input);
  ASSERT_EQ(Killable({"zone.dns"}, 1500).status, 128 + SIGKILL);
  const std::string planted = ReadFile(Record("zone.dns"));
  WriteFile(dir_ / "zone.dns", input);  // the file as it was: the planted journal must never reach it
  ASSERT_EQ(::chown(Record("zone.dns").c_str(), user->pw_uid, user->pw_gid), 0);
  const Outcome run = Cli({"zone.dns"});
  EXPECT_NE(run.out.find("ignored a crash record that another user owns or may write"), std::string::npos) << run.out;
  EXPECT_TRUE(ReadFile(dir_ / "zone.dns") == model::RepairText(input, false, "zone.dns").output);
  EXPECT_TRUE(ReadFile(Record("zone.dns")) == planted);
}

}  // namespace
