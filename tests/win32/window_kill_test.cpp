// Tarnvel.exe ended in the middle of a repair as Task Manager's "End process" and taskkill /F end it
// (TerminateProcess): the crash record beside the file lets the next window, started again, finish the
// repair when the same file is dropped on it, to exactly the bytes of one repair without a kill. Alone
// (RUN_SERIAL): while the record stands, every window that starts lists it after its start-up lines.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tarnvel_process.h"
#include "win32_test_support.h"

namespace {

using test::Released;
using test::Tarnvel;
using test::WriteLongRepair;

// Whether another program may open the file and lock it whole now (the kill's hold gone).
bool Lockable(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED whole{};
  const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) != 0;
  if (locked) UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(file);
  return locked;
}

// Waits at most seconds for the window's title to show that the pass is under way.
bool WaitForProgress(const Tarnvel& tarnvel, int seconds) {
  for (int wait = 0; wait < seconds * 100; ++wait) {
    if (test::WindowText(tarnvel.window).find(" - ") != std::string::npos) return true;
    Sleep(10);
  }
  return false;
}

TEST(TarnvelKilled, DuringARepairIsFinishedByTheNextDrop) {
  const std::string folder = test::MakeTempFolder("killed");
  const std::string uninterrupted = WriteLongRepair(folder + "long.dns");
  for (int kill = 0; kill < 2; ++kill) {
    Tarnvel tarnvel;
    tarnvel.DropAndGoOn({folder + "long.dns"});
    ASSERT_TRUE(WaitForProgress(tarnvel, 60)) << "kill " << kill;
    ASSERT_TRUE(TerminateProcess(tarnvel.process.hProcess, 9));
    EXPECT_EQ(tarnvel.Ended(), 9u);
    // The system lets the killed process's hold on the file go a moment after the process has ended.
    for (int wait = 0; wait < 1000 && !Lockable(folder + "long.dns"); ++wait) Sleep(10);
    ASSERT_TRUE(Lockable(folder + "long.dns"));
  }
  EXPECT_NE(test::ReadBytes(folder + "long.dns"), uninterrupted);
  {
    Tarnvel tarnvel;
    EXPECT_NE(tarnvel.Log().find("long.dns was broken off at "), std::string::npos) << tarnvel.Log();
    tarnvel.DropAndGoOn({folder + "long.dns"});
    // Looked at by its record alone: an open of the file meanwhile would keep the window's repair off it.
    const std::string record = folder + "long.dns.tarnvel-resume";
    for (int wait = 0; wait < 6000 && GetFileAttributesA(record.c_str()) != INVALID_FILE_ATTRIBUTES; ++wait) Sleep(10);
    for (int wait = 0; wait < 500 && !Released(folder + "long.dns"); ++wait) Sleep(10);
    EXPECT_NE(tarnvel.Log().find("resuming a repair broken off at "), std::string::npos) << tarnvel.Log().substr(0, 2000);
    EXPECT_EQ(tarnvel.Close(), 0u);
  }
  EXPECT_TRUE(test::ReadBytes(folder + "long.dns") == uninterrupted) << "not exactly repaired";
  EXPECT_EQ(GetFileAttributesA((folder + "long.dns.tarnvel-resume").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
