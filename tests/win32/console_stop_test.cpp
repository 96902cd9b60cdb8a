// tarnvel-cli.exe stopped by the console's control events during a repair: the file is repaired up to a
// line boundary and kept as it was after it, the next file is not started, the log says so, and the exit
// status is 130 (Ctrl+C, Ctrl+Break) or 129 (console closed, log-off, shutdown).
//
// Each event reaches the program the way the system delivers it: on a new thread of the program that
// runs the system's control routine (kernelbase's CtrlRoutine) with the event, which calls the program's
// handlers. Ctrl+C also comes from a console, through GenerateConsoleCtrlEvent, as a key press would.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "win32_test_support.h"

namespace {

// A file of bad lines, each logged: its log is far longer than the log pipe holds.
std::string BadNames(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + " 10.0.0." + std::to_string(i % 250) + " bad name\n";
  return text;
}

constexpr DWORD LogPipeSize = 64 * 1024;

// One tarnvel-cli.exe on a console of its own, run in folder on files, its log on a pipe that the test
// reads only when it says so.
struct Cli {
  Cli(const std::string& folder, const std::string& files) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write = nullptr;
    EXPECT_TRUE(CreatePipe(&log, &write, &inherit, LogPipeSize));
    SetHandleInformation(log, HANDLE_FLAG_INHERIT, 0);
    const HANDLE null = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null;
    startup.hStdOutput = write;
    startup.hStdError = null;
    std::string commandLine = test::DosPath(TARNVEL_CLI_EXE);
    commandLine.insert(commandLine.begin(), '"');
    commandLine.append("\" ").append(files);
    EXPECT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                               folder.c_str(), &startup, &process))
        << commandLine << " error " << GetLastError();
    CloseHandle(write);
    CloseHandle(null);
  }
  ~Cli() {
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(log);
  }

  // Until the log pipe holds all but its last page: the program has then written its first buffers of
  // log and is in the middle of its pass, for its log is far longer than the pipe, and it cannot end
  // the pass without writing more, which waits for this reader.
  bool WaitForFullPipe() const {
    for (int i = 0; i < 20000; ++i) {
      DWORD queued = 0;
      if (!PeekNamedPipe(log, nullptr, 0, nullptr, &queued, nullptr)) return false;
      if (queued > LogPipeSize - 4096) return true;
      if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) return false;  // waits for a state, not a time
    }
    return false;
  }

  // The handler runs on a thread of its own and shows nothing outside until the pass stops: the program
  // is left blocked on its full log pipe long enough for that thread to set the stop request (a handler
  // that came too late lets the pass run to its end, and the test fails). The program must not end
  // meanwhile: its log is not read yet.
  void GiveTheHandlerItsTurn() const { EXPECT_EQ(WaitForSingleObject(process.hProcess, 1000), static_cast<DWORD>(WAIT_TIMEOUT)); }

  std::string ReadLog() const {
    std::string all;
    char buffer[65536];
    for (DWORD got = 0; ReadFile(log, buffer, sizeof buffer, &got, nullptr) && got > 0;) all.append(buffer, got);
    return all;
  }

  DWORD Wait() const {
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 259;
    GetExitCodeProcess(process.hProcess, &status);
    return status;
  }

  HANDLE log = nullptr;
  PROCESS_INFORMATION process{};
};

// Runs tarnvel-cli.exe to the end on files in folder; its exit status.
DWORD Repair(const std::string& folder, const std::string& files) {
  const Cli cli(folder, files);
  (void)cli.ReadLog();
  return cli.Wait();
}

// Delivers event to process as the system does: a thread of the process runs the control routine.
// The system's modules lie at the same address in every process, so this process's address of the
// routine is the other's too.
void DispatchEvent(const PROCESS_INFORMATION& process, DWORD event) {
  const FARPROC routine = GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine");
  ASSERT_NE(routine, nullptr);
  const auto start = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine));
  const HANDLE thread = CreateRemoteThread(process.hProcess, nullptr, 0, start, reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)), 0, nullptr);
  ASSERT_NE(thread, nullptr) << GetLastError();
  CloseHandle(thread);
}

// This process's answer to the Ctrl+C it raises on the program's console: taken, so it goes on. (Not
// SetConsoleCtrlHandler(nullptr, TRUE): programs started later would inherit it and ignore every event.)
BOOL WINAPI TakeCtrlC(DWORD event) { return event == CTRL_C_EVENT; }

// Ctrl+C typed on the program's console: this process joins that console and raises the event for every
// process on it.
void PressCtrlC(const PROCESS_INFORMATION& process) {
  (void)FreeConsole();
  ASSERT_TRUE(AttachConsole(process.dwProcessId)) << GetLastError();
  ASSERT_TRUE(SetConsoleCtrlHandler(TakeCtrlC, TRUE));
  EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  (void)FreeConsole();
}

struct ConsoleStop {
  const char* name;
  DWORD event;
  bool fromConsole;  // raised on the console (GenerateConsoleCtrlEvent) rather than dispatched
  DWORD status;
};

class ConsoleStopTest : public testing::TestWithParam<ConsoleStop> {};

TEST_P(ConsoleStopTest, StopsAtALineBoundaryAndStartsNoOtherFile) {
  const std::string folder = test::MakeTempFolder("console-stop");
  const std::string input = BadNames(20000);
  test::WriteBytes(folder + "a.dns", input);
  test::WriteBytes(folder + "whole.dns", input);
  test::WriteBytes(folder + "b.dns", "junk\n");
  ASSERT_EQ(Repair(folder, "whole.dns"), 0u);  // one uninterrupted repair, to compare with
  const std::string whole = test::ReadBytes(folder + "whole.dns");

  std::string log;
  {
    const Cli cli(folder, "a.dns b.dns");
    ASSERT_TRUE(cli.WaitForFullPipe());
    if (GetParam().fromConsole) {
      PressCtrlC(cli.process);
    } else {
      DispatchEvent(cli.process, GetParam().event);
    }
    cli.GiveTheHandlerItsTurn();
    log = cli.ReadLog();
    EXPECT_EQ(cli.Wait(), GetParam().status);
  }

  std::smatch finish;
  ASSERT_TRUE(std::regex_search(log, finish, std::regex("\nstopped, the rest is kept as it was\nStopped\\. ([0-9]+) lines, [0-9]+k, [0-9]+ms\n$")))
      << log.substr(log.size() > 300 ? log.size() - 300 : 0);
  EXPECT_EQ(log.find("** b.dns"), std::string::npos);
  EXPECT_EQ(test::ReadBytes(folder + "b.dns"), "junk\n");
  const size_t lines = std::stoul(finish[1]);
  EXPECT_GT(lines, 0u);
  EXPECT_LT(lines, 20000u);

  // Repaired up to the stop's line boundary, as it was from there on.
  size_t boundary = 0;
  for (size_t i = 0; i < lines; ++i) boundary = input.find('\n', boundary) + 1;
  test::WriteBytes(folder + "prefix.dns", input.substr(0, boundary));
  ASSERT_EQ(Repair(folder, "prefix.dns"), 0u);
  EXPECT_EQ(test::ReadBytes(folder + "a.dns"), test::ReadBytes(folder + "prefix.dns") + input.substr(boundary));

  // Repaired again: exactly the bytes of the uninterrupted repair.
  EXPECT_EQ(Repair(folder, "a.dns"), 0u);
  EXPECT_EQ(test::ReadBytes(folder + "a.dns"), whole);
}

const ConsoleStop ConsoleStops[] = {
    {"CtrlCOnTheConsole", CTRL_C_EVENT, true, 130},
    {"CtrlC", CTRL_C_EVENT, false, 130},
    {"CtrlBreak", CTRL_BREAK_EVENT, false, 130},
    {"ConsoleClosed", CTRL_CLOSE_EVENT, false, 129},
    {"LogOff", CTRL_LOGOFF_EVENT, false, 129},
    {"Shutdown", CTRL_SHUTDOWN_EVENT, false, 129},
};
INSTANTIATE_TEST_SUITE_P(ConsoleEvents, ConsoleStopTest, testing::ValuesIn(ConsoleStops),
                         [](const testing::TestParamInfo<ConsoleStop>& param) { return param.param.name; });

}  // namespace
