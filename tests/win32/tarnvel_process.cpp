/*
 * Runs Tarnvel.exe as a separate process and works it through window messages and drops. The
 * constructor fills the process, window and pane that the other methods use. Close and Ended leave
 * the process handles open, since the destructor closes them. The free functions make a long input
 * with its expected result, repair a file with the command-line program and tell whether a file
 * has been let go.
 */
#include "tarnvel_process.h"

#include <gtest/gtest.h>

#include "win32_test_support.h"

namespace test {

namespace {

// Takes the folder from the test program's own path, up to and including the last backslash, so
// the current folder plays no part.
std::string Beside(const char* name) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string path = self;
  return path.substr(0, path.find_last_of('\\') + 1) + name;
}

}  // namespace

Tarnvel::Tarnvel(const std::string& arguments, WORD show) {
  std::string commandLine = DosPath(TARNVEL_EXE);
  commandLine.insert(commandLine.begin(), '"');
  commandLine.push_back('"');
  if (!arguments.empty()) commandLine.append(" ").append(arguments);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  EXPECT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      << commandLine << " error " << GetLastError();
  window = FindTarnvelWindow(process.dwProcessId, 20000);
  EXPECT_NE(window, nullptr);
  pane = FindWindowExA(window, nullptr, "TarnvelLog", nullptr);
}

// A null handle means the start failed and there is nothing to end. A window that ignores WM_CLOSE
// for 20 seconds is terminated, so no process outlives its test.
Tarnvel::~Tarnvel() {
  if (process.hProcess == nullptr) return;
  if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 20000) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

DWORD Tarnvel::Close() {
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  DWORD status = 259;
  GetExitCodeProcess(process.hProcess, &status);
  return status;
}

RemoteDrop Tarnvel::Drop(const std::vector<std::string>& paths) {
  RemoteDrop drop = DropOnWindow(window, paths, Beside(DROP_HOOK_DLL), 120000);
  EXPECT_TRUE(drop.done) << drop.problem;
  return drop;
}

void Tarnvel::DropAndGoOn(const std::vector<std::string>& paths) {
  (void)DropOnWindow(window, paths, Beside(DROP_HOOK_DLL), 0);  // "not handled in time": not waited for
}

DWORD Tarnvel::Ended() {
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD status = 259;
  GetExitCodeProcess(process.hProcess, &status);
  return status;
}

std::string Tarnvel::Log() const { return WindowText(pane); }

std::string WriteLongRepair(const std::string& path) {
  std::string input;
  std::string output;
  for (int line = 0; line < 600000; ++line) {
    const std::string number = std::to_string(line);
    input += number + " 10.0.0.1 bad name xxxxxxxxxxxxxxxx\n";
    output += number + " 10.0.0.1 *\n";
  }
  WriteBytes(path, input);
  return output;
}

// The options are not quoted, so several can be passed in one string. A failed start leaves only
// this function; the calling test goes on.
void RepairWithCli(const std::string& path, const std::string& options) {
  std::string exe = DosPath(TARNVEL_EXE);
  exe = exe.substr(0, exe.find_last_of('\\') + 1) + "tarnvel-cli.exe";
  std::string commandLine = "\"" + exe + "\" " + (options.empty() ? "" : options + " ") + "\"" + path + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION cli{};
  ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &cli))
      << commandLine;
  EXPECT_EQ(WaitForSingleObject(cli.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(cli.hThread);
  CloseHandle(cli.hProcess);
}

// Share mode 0 makes the open fail while another handle to the file's data is open. A missing file
// gives false as well.
bool Released(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace test
