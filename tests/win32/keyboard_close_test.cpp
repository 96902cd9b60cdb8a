// Tarnvel.exe closed by keys typed as the user types them: real key events through the system's input,
// which go to whatever window is in front. The program runs alone (RUN_SERIAL), so that no other
// test's window can be in front when the keys go.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tarnvel_process.h"
#include "win32_test_support.h"

namespace {

// Sends each key down and up through the system's input, with Ctrl held for the ones marked.
void Type(const std::vector<std::pair<WORD, bool>>& keys) {
  std::vector<INPUT> events;
  for (const auto& [key, control] : keys) {
    INPUT event{};
    event.type = INPUT_KEYBOARD;
    if (control) {
      event.ki.wVk = VK_CONTROL;
      events.push_back(event);
    }
    event.ki.wVk = key;
    events.push_back(event);
    event.ki.dwFlags = KEYEVENTF_KEYUP;
    events.push_back(event);
    if (control) {
      event.ki.wVk = VK_CONTROL;
      events.push_back(event);
    }
  }
  ASSERT_EQ(SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT)), events.size());
}

// Brings the window in front, where typed keys go; fails the test where it cannot.
void BringToFront(HWND window) {
  SetForegroundWindow(window);
  for (int wait = 0; wait < 200 && GetForegroundWindow() != window; ++wait) Sleep(10);
  ASSERT_EQ(GetForegroundWindow(), window) << "the keys would go to another window";
}

// Typing into the log changes nothing (it is read-only); Ctrl+A and Ctrl+C copy all of it.
TEST(TarnvelKeys, TypingChangesNothingAndCtrlACtrlCCopiesTheLog) {
  test::Tarnvel tarnvel;
  const std::string log = tarnvel.Log();
  BringToFront(tarnvel.window);
  Type({{'X', false}, {'Y', false}, {VK_RETURN, false}, {VK_BACK, false}, {VK_DELETE, false}, {'V', true}, {'X', true}, {'Z', true}});
  Type({{'A', true}, {'C', true}});
  SendMessageA(tarnvel.window, WM_NULL, 0, 0);  // the keys are in the window's queue before this: handled
  Sleep(200);
  EXPECT_EQ(tarnvel.Log(), log);
  EXPECT_EQ(test::ClipboardText(), std::wstring(log.begin(), log.end()));  // the start-up lines are ASCII
  EXPECT_EQ(tarnvel.Close(), 0u);
}

// Alt+F4 typed as the user types it (real key events through the system's input) during a long repair:
// the window ends only after the stop at a line boundary and the cut, as with the close button.
TEST(TarnvelKeys, AltF4TypedDuringALongRepairClosesOnlyOnceTheFileIsSafe) {
  const std::string folder = test::MakeTempFolder("alt-f4");
  const std::string uninterrupted = test::WriteLongRepair(folder + "long.dns");
  {
    test::Tarnvel tarnvel;
    BringToFront(tarnvel.window);
    tarnvel.DropAndGoOn({folder + "long.dns"});
    for (int wait = 0; wait < 500 && test::Released(folder + "long.dns"); ++wait) Sleep(10);
    ASSERT_FALSE(test::Released(folder + "long.dns"));
    INPUT keys[4] = {};
    const WORD sequence[4][2] = {{VK_MENU, 0}, {VK_F4, 0}, {VK_F4, KEYEVENTF_KEYUP}, {VK_MENU, KEYEVENTF_KEYUP}};
    for (int key = 0; key < 4; ++key) {
      keys[key].type = INPUT_KEYBOARD;
      keys[key].ki.wVk = sequence[key][0];
      keys[key].ki.dwFlags = sequence[key][1];
    }
    ASSERT_EQ(SendInput(4, keys, sizeof(INPUT)), 4u);  // Alt held while F4 goes down and up
    EXPECT_EQ(tarnvel.Ended(), 0u);
  }
  EXPECT_TRUE(test::Released(folder + "long.dns"));
  const std::string stopped = test::ReadBytes(folder + "long.dns");
  EXPECT_NE(stopped, uninterrupted);
  test::RepairWithCli(folder + "long.dns");
  EXPECT_EQ(test::ReadBytes(folder + "long.dns"), uninterrupted);
}

}  // namespace
