// window_probe.exe PROGRAM: starts the shipped Tarnvel.exe as Windows starts it, waits for its window,
// checks its title and the start of its log pane (the class's icons are checked in window_test,
// in process: Wine answers no class icon to another process), closes it as the user does and checks the
// exit status. Prints "ok" and returns 0, or prints what differed and returns 1. No test framework: it is
// built with the shipped programs' compilers.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Search {
  DWORD processId;
  HWND window;
};

BOOL CALLBACK TakeWindowOfProcess(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  if (processId != search->processId || std::strcmp(className, "PlainClass") != 0) return TRUE;
  search->window = window;
  return FALSE;
}

std::string Text(HWND window) {
  std::string text(static_cast<size_t>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0)) + 1, '\0');
  text.resize(static_cast<size_t>(SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

int problems = 0;
void Expect(bool condition, const char* what) {
  if (condition) return;
  std::printf("FAIL: %s\n", what);
  ++problems;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_probe.exe TARNVEL.EXE\n", stderr);
    return 2;
  }
  std::string commandLine = std::string("\"") + argv[1] + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::printf("FAIL: %s does not start, error %lu\n", argv[1], GetLastError());
    return 1;
  }
  Search search{process.dwProcessId, nullptr};
  for (int waited = 0; search.window == nullptr && waited < 30000; waited += 100) {
    EnumWindows(TakeWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    if (search.window == nullptr) Sleep(100);
  }
  Expect(search.window != nullptr, "no window of class PlainClass within 30 s");
  if (search.window != nullptr) {
    Expect(Text(search.window) == "Tarnvel", "the title is not \"Tarnvel\"");
    const HWND pane = FindWindowExA(search.window, nullptr, "TarnvelLog", nullptr);
    Expect(Text(pane).rfind("Drop your dns file here. I will remove any bad lines.\r\n", 0) == 0,
           "the log pane does not start with the first start-up line");
    PostMessageA(search.window, WM_CLOSE, 0, 0);
  }
  DWORD status = 259;
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    Expect(false, "the program did not end within 30 s of WM_CLOSE");
  } else {
    GetExitCodeProcess(process.hProcess, &status);
    Expect(status == 0, "the exit status is not 0");
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (problems == 0) std::puts("ok: Tarnvel.exe started, showed its window and ended with status 0");
  return problems == 0 ? 0 : 1;
}
