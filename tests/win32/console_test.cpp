// How tarnvel-cli draws its live progress line: on every console, erased with ESC [ K where the console
// takes VT sequences and with spaces where it does not. Consoles before Windows 10 refuse the mode call
// that turns them on; there no escape code may be written. The console calls of the platform layer and
// of the command line are hooked in this program's imports to play each kind of standard error.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "cli/line_erase.h"
#include "platform/streams.h"
#include "win32_test_support.h"

namespace {

struct Console {
  bool isTerminal = true;      // what _isatty says of standard error
  bool hasConsoleMode = true;  // whether GetConsoleMode succeeds
  DWORD mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  bool acceptsVt = true;       // whether SetConsoleMode takes ENABLE_VIRTUAL_TERMINAL_PROCESSING
  std::vector<DWORD> modesSet;
};
Console Played;

int __cdecl PlayedIsatty(int) { return Played.isTerminal ? 64 : 0; }
BOOL WINAPI PlayedGetConsoleMode(HANDLE, LPDWORD mode) {
  if (!Played.hasConsoleMode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *mode = Played.mode;
  return TRUE;
}
BOOL WINAPI PlayedSetConsoleMode(HANDLE, DWORD mode) {
  Played.modesSet.push_back(mode);
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 && !Played.acceptsVt) {
    SetLastError(ERROR_INVALID_PARAMETER);  // what a console before Windows 10 answers
    return FALSE;
  }
  Played.mode = mode;
  return TRUE;
}

class ConsoleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(test::HookImport("msvcrt.dll", "_isatty", reinterpret_cast<void*>(&PlayedIsatty)), nullptr);
    ASSERT_NE(test::HookImport("KERNEL32.dll", "GetConsoleMode", reinterpret_cast<void*>(&PlayedGetConsoleMode)), nullptr);
    ASSERT_NE(test::HookImport("KERNEL32.dll", "SetConsoleMode", reinterpret_cast<void*>(&PlayedSetConsoleMode)), nullptr);
  }
  void SetUp() override { Played = Console{}; }
};

TEST_F(ConsoleTest, ConsoleThatRefusesVtProcessingGetsALineErasedWithSpaces) {
  Played.acceptsVt = false;
  EXPECT_TRUE(StandardErrorIsTerminal());
  EXPECT_FALSE(TerminalErasesLineEnd());
  ASSERT_EQ(Played.modesSet.size(), 1u);
  EXPECT_EQ(Played.modesSet[0], static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                                                   ENABLE_VIRTUAL_TERMINAL_PROCESSING));
  EXPECT_EQ(Played.mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u) << "the console's mode stays as it was";
}

TEST_F(ConsoleTest, ConsoleThatTakesVtProcessingGetsTheLiveLine) {
  EXPECT_TRUE(StandardErrorIsTerminal());
  EXPECT_TRUE(TerminalErasesLineEnd());
  EXPECT_EQ(Played.modesSet.size(), 1u);
  EXPECT_NE(Played.mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
}

TEST_F(ConsoleTest, ConsoleWithVtProcessingOnIsLeftAsItIs) {
  Played.mode |= ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  EXPECT_TRUE(StandardErrorIsTerminal());
  EXPECT_TRUE(TerminalErasesLineEnd());
  EXPECT_TRUE(Played.modesSet.empty());
}

TEST_F(ConsoleTest, FileOrPipeGetsNoLiveLineAndNoModeCall) {
  Played.isTerminal = false;
  EXPECT_FALSE(StandardErrorIsTerminal());
  Played.isTerminal = true;
  Played.hasConsoleMode = false;  // a character device that is no console, such as NUL
  EXPECT_FALSE(StandardErrorIsTerminal());
  EXPECT_TRUE(Played.modesSet.empty());
}

}  // namespace
