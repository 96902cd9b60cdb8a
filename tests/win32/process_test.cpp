// Tarnvel.exe as a process: started as Windows starts it, dropped on from outside (the drop is built in
// its own memory, as the shell does), read through its window and closed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "remote_drop.h"
#include "tarnvel_process.h"
#include "tarnvel/build_config.h"
#include "win32_test_support.h"

namespace {

using test::Tarnvel;
using test::Released;
using test::RepairWithCli;
using test::WriteLongRepair;

// The third line names the set the build uses by default.
const std::string StartUpLines = std::string(
    "Drop your dns file here. I will remove any bad lines.\r\n"
    "(you might wish to backup the dns file first...)\r\n") +
    (StrictMode ? "Running in strict mode (no punctuation except hyphens)\r\n" : "Running in lax mode (punctuation allowed)\r\n");

TEST(TarnvelProcess, StartsWithTheThreeLinesAndEndsWithStatusZeroOnClose) {
  Tarnvel tarnvel;
  EXPECT_EQ(tarnvel.Log(), StartUpLines);
  EXPECT_EQ(test::WindowText(tarnvel.window), "Tarnvel");
  RECT outer{};
  GetWindowRect(tarnvel.window, &outer);
  EXPECT_EQ(outer.right - outer.left, 400);
  EXPECT_EQ(outer.bottom - outer.top, 400);
  EXPECT_EQ(tarnvel.Close(), 0u);
  EXPECT_FALSE(IsWindow(tarnvel.window));
}

TEST(TarnvelProcess, IgnoresItsArguments) {
  const std::string path = test::MakeTempFolder("arguments") + "named.dns";
  test::WriteBytes(path, "x\n1 1.2.3.4 a b\n");
  Tarnvel tarnvel("\"" + path + "\" --strict /S");
  SendMessageA(tarnvel.window, WM_NULL, 0, 0);  // a round trip through its message loop
  EXPECT_EQ(tarnvel.Log(), StartUpLines);
  EXPECT_EQ(test::ReadBytes(path), "x\n1 1.2.3.4 a b\n");
  EXPECT_EQ(tarnvel.Close(), 0u);
}

TEST(TarnvelProcess, IsShownWhateverShowCommandItIsStartedWith) {
  Tarnvel tarnvel("", SW_HIDE);
  EXPECT_TRUE(IsWindowVisible(tarnvel.window));
  EXPECT_EQ(tarnvel.Close(), 0u);
}

TEST(TarnvelProcess, RepairsEverySharedCaseDroppedOnIt) {
  const std::vector<test::RepairCase> cases = test::LoadRepairCases();
  ASSERT_FALSE(cases.empty());
  Tarnvel tarnvel;
  const std::string folder = test::MakeTempFolder("process-cases");
  for (const test::RepairCase& repairCase : cases) {
    const std::string path = folder + repairCase.name;
    test::WriteBytes(path, repairCase.input);
    const size_t before = tarnvel.Log().size();
    const RemoteDrop drop = tarnvel.Drop({path});
    EXPECT_EQ(test::CommandLineForm(tarnvel.Log().substr(before)), repairCase.log) << repairCase.name;
    EXPECT_EQ(test::ReadBytes(path), repairCase.output) << repairCase.name;
    EXPECT_EQ(drop.titles, repairCase.titles) << repairCase.name;
  }
  EXPECT_EQ(test::WindowText(tarnvel.window), "Tarnvel");
  EXPECT_EQ(tarnvel.Close(), 0u);
}

TEST(TarnvelProcess, RepairsSeveralFilesOfOneDropInOrder) {
  const std::string folder = test::MakeTempFolder("process-several");
  test::WriteBytes(folder + "b.dns", "1 1.2.3.4 a b\n");
  test::WriteBytes(folder + "a.dns", "1 1.2.3.4 ok\n");
  Tarnvel tarnvel;
  tarnvel.Drop({folder + "b.dns", folder + "missing.dns", folder + "a.dns"});
  EXPECT_EQ(test::CommandLineForm(tarnvel.Log().substr(StartUpLines.size())),
            "** b.dns\n1 1.2.3.4 a b\n -- illegal space in dns name\nFinished. 1 lines, 0k, Nms\n"
            "** missing.dns\ncouldn't open file -- " + test::CommandLineForm(test::SystemText(ERROR_FILE_NOT_FOUND)) +
                "\n** a.dns\nFinished. 1 lines, 0k, Nms\n");
  EXPECT_EQ(test::ReadBytes(folder + "b.dns"), "1 1.2.3.4 *\n");
  EXPECT_EQ(tarnvel.Close(), 0u);
}

// The window keeps no backup when it starts; once its menu's "Keep a backup" is on, each dropped file
// is kept as NAME.bak first, the file and its backup byte for byte what tarnvel-cli.exe --backup makes
// of a copy, and the log says so after the opening line.
TEST(TarnvelProcess, KeepsBackupsOnlyOnceTheMenuTurnsThemOnAsTarnvelCliBackupDoes) {
  const std::string folder = test::MakeTempFolder("process-backup");
  const std::string input = "1 1.2.3.4 a b\n# note\n2 5.6.7.8 ok\n";
  for (const char* name : {"off.dns", "on.dns", "cli.dns"}) test::WriteBytes(folder + name, input);
  Tarnvel tarnvel;
  tarnvel.Drop({folder + "off.dns"});
  EXPECT_FALSE(test::FileExists(folder + "off.dns.bak"));
  SendMessageA(tarnvel.pane, WM_COMMAND, 6, 0);  // the menu's "Keep a backup of each file (name.bak)"
  tarnvel.Drop({folder + "on.dns"});
  RepairWithCli(folder + "cli.dns", "--backup");
  EXPECT_EQ(test::ReadBytes(folder + "on.dns.bak"), input);
  EXPECT_EQ(test::ReadBytes(folder + "on.dns.bak"), test::ReadBytes(folder + "cli.dns.bak"));
  EXPECT_EQ(test::ReadBytes(folder + "on.dns"), test::ReadBytes(folder + "cli.dns"));
  EXPECT_EQ(test::ReadBytes(folder + "on.dns"), "1 1.2.3.4 *\n2 5.6.7.8 ok\n");
  const std::string log = test::CommandLineForm(tarnvel.Log().substr(StartUpLines.size()));
  EXPECT_EQ(log.substr(log.find("** on.dns\n")), "** on.dns\nbackup kept as on.dns.bak\n1 1.2.3.4 a b\n -- illegal space in dns name\n"
                                                 "# note\n -- missing number at start\nFinished. 3 lines, 0k, Nms\n");
  EXPECT_EQ(tarnvel.Close(), 0u);
}

// A close during a repair waits for the stop at a line boundary and the cut, then ends the program;
// the file is then one that a second repair finishes exactly, and the queued drop is never started.
TEST(TarnvelProcess, CloseDuringALongRepairLeavesTheFileSafeAndStartsNoQueuedFile) {
  const std::string folder = test::MakeTempFolder("close-during");
  const std::string uninterrupted = WriteLongRepair(folder + "long.dns");
  test::WriteBytes(folder + "queued.dns", "1 1.2.3.4 a b\n");
  {
    Tarnvel tarnvel;
    tarnvel.DropAndGoOn({folder + "long.dns"});
    tarnvel.DropAndGoOn({folder + "queued.dns"});
    PostMessageA(tarnvel.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(tarnvel.Ended(), 0u);
  }
  EXPECT_TRUE(Released(folder + "long.dns"));
  EXPECT_EQ(test::ReadBytes(folder + "queued.dns"), "1 1.2.3.4 a b\n");
  const std::string stopped = test::ReadBytes(folder + "long.dns");
  EXPECT_NE(stopped, uninterrupted);  // stopped on its way: the repair waited for the pane to take its log
  RepairWithCli(folder + "long.dns");
  EXPECT_EQ(test::ReadBytes(folder + "long.dns"), uninterrupted);
}

// Log-off during a repair: the window answers WM_QUERYENDSESSION only once the file is safe (stopped
// and cut, closed), and WM_ENDSESSION returns only after that.
TEST(TarnvelProcess, LogOffDuringARepairAnswersOnceTheFileIsSafe) {
  const std::string folder = test::MakeTempFolder("log-off");
  const std::string uninterrupted = WriteLongRepair(folder + "long.dns");
  {
    Tarnvel tarnvel;
    tarnvel.DropAndGoOn({folder + "long.dns"});
    for (int wait = 0; wait < 500 && Released(folder + "long.dns"); ++wait) Sleep(10);
    ASSERT_FALSE(Released(folder + "long.dns"));  // being repaired: its log is longer than the window holds back
    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutA(tarnvel.window, WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF), SMTO_NORMAL, 60000, &answer), 0);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    EXPECT_TRUE(Released(folder + "long.dns"));
    ASSERT_NE(SendMessageTimeoutA(tarnvel.window, WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF), SMTO_NORMAL, 60000, &answer), 0);
    EXPECT_EQ(tarnvel.Ended(), 0u);
  }
  EXPECT_NE(test::ReadBytes(folder + "long.dns"), uninterrupted);
  RepairWithCli(folder + "long.dns");
  EXPECT_EQ(test::ReadBytes(folder + "long.dns"), uninterrupted);
}

// A log-off that another program refuses: after WM_ENDSESSION with FALSE the window goes on, and the
// next drop is repaired and logged as ever.
TEST(TarnvelProcess, SessionThatGoesOnAfterALogOffKeepsTheWindowWorking) {
  const std::string folder = test::MakeTempFolder("log-off-refused");
  (void)WriteLongRepair(folder + "long.dns");
  test::WriteBytes(folder + "next.dns", "1 1.2.3.4 a b\n");
  Tarnvel tarnvel;
  tarnvel.DropAndGoOn({folder + "long.dns"});
  for (int wait = 0; wait < 500 && Released(folder + "long.dns"); ++wait) Sleep(10);
  DWORD_PTR answer = 0;
  ASSERT_NE(SendMessageTimeoutA(tarnvel.window, WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF), SMTO_NORMAL, 60000, &answer), 0);
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
  ASSERT_NE(SendMessageTimeoutA(tarnvel.window, WM_ENDSESSION, FALSE, static_cast<LPARAM>(ENDSESSION_LOGOFF), SMTO_NORMAL, 60000, &answer), 0);
  EXPECT_TRUE(IsWindow(tarnvel.window));
  const size_t before = tarnvel.Log().size();
  tarnvel.Drop({folder + "next.dns"});
  EXPECT_EQ(test::CommandLineForm(tarnvel.Log().substr(before)),
            "** next.dns\n1 1.2.3.4 a b\n -- illegal space in dns name\nFinished. 1 lines, 0k, Nms\n");
  EXPECT_EQ(test::ReadBytes(folder + "next.dns"), "1 1.2.3.4 *\n");
  EXPECT_EQ(tarnvel.Close(), 0u);
}

// Makes a sparse file of size bytes (Wine's SetEndOfFile extends the Linux file without writing it).
void MakeSparse(const std::string& path, uint64_t size) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LONG high = static_cast<LONG>(size >> 32);
  SetFilePointer(file, static_cast<LONG>(size & 0xFFFFFFFFu), &high, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
}

// Drops a sparse file of size bytes (all zero: the repair stops at once and cuts the file to 0) and
// tells whether Tarnvel.exe could map it; anything else than the two outcomes fails the test.
bool Maps(Tarnvel& tarnvel, const std::string& path, uint64_t size, std::string* failure = nullptr) {
  MakeSparse(path, size);
  const size_t before = tarnvel.Log().size();
  tarnvel.Drop({path});
  const std::string log = tarnvel.Log().substr(before);
  DeleteFileA(path.c_str());
  const std::string opening = "** sparse.dns\r\n";
  EXPECT_EQ(log.substr(0, opening.size()), opening);
  const std::string rest = log.size() > opening.size() ? log.substr(opening.size()) : "";
  if (rest.rfind("Finished. 0 lines, ", 0) == 0) return true;
  EXPECT_EQ(rest.rfind("couldn't lock file -- ", 0), 0u) << rest;
  if (failure != nullptr) *failure = rest;
  return false;
}

TEST(TarnvelProcess, LargestFileThatMapsAndTheLineForOneTooLarge) {
  Tarnvel tarnvel;
  const std::string path = test::MakeTempFolder("sparse") + "sparse.dns";
  constexpr uint64_t MiB = uint64_t{1} << 20;
  uint64_t maps = 1 * MiB;
  uint64_t fails = (uint64_t{1} << 32) - 1;  // the largest file below the 4 GiB limit
  std::string failure;
  ASSERT_TRUE(Maps(tarnvel, path, maps));
  ASSERT_FALSE(Maps(tarnvel, path, fails, &failure)) << "even a file of 4 GiB - 1 bytes maps";
  // The system's text for the view that cannot be had; Wine says "Invalid parameter." for a view
  // larger than the whole address space and "Not enough memory." below that.
  EXPECT_TRUE(failure == "couldn't lock file -- " + test::SystemText(ERROR_INVALID_PARAMETER) + "\r\n" ||
              failure == "couldn't lock file -- " + test::SystemText(ERROR_NOT_ENOUGH_MEMORY) + "\r\n")
      << failure;
  while (fails - maps > MiB) {
    const uint64_t middle = maps + (fails - maps) / 2 / MiB * MiB;
    (Maps(tarnvel, path, middle, &failure) ? maps : fails) = middle;
  }
  EXPECT_EQ(failure, "couldn't lock file -- " + test::SystemText(ERROR_NOT_ENOUGH_MEMORY) + "\r\n");
  std::printf("largest file that maps in Tarnvel.exe: %llu MiB (%llu bytes); %llu MiB does not\n",
              static_cast<unsigned long long>(maps / MiB), static_cast<unsigned long long>(maps),
              static_cast<unsigned long long>(fails / MiB));
  testing::Test::RecordProperty("largest_mappable_mib", static_cast<int>(maps / MiB));
  // Large-address-aware: under Wine the largest free run of the 4 GiB address space holds some 1.8 GiB;
  // without the flag a 32-bit process gets 2 GiB in all and no run above about 600 MiB.
  EXPECT_GT(maps, 1024 * MiB);
  EXPECT_EQ(tarnvel.Close(), 0u);
}

}  // namespace
