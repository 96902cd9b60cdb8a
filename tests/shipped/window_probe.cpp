// window_probe.exe PROGRAM: starts the shipped Tarnvel.exe as Windows starts it, waits for its window,
// checks its title and the start of its log pane (the class's icons are checked in window_test,
// in process: Wine answers no class icon to another process), opens its Find and Save log as dialogs
// from the pane's commands and cancels each, closes it as the user does and checks the exit status.
// Prints "ok" and returns 0, or prints what differed and returns 1. No test framework: it is built with
// the shipped programs' compilers.
//
// window_probe.exe --show find|menu: for scripts/screenshot-windows.sh, leaves the running Tarnvel.exe
// with its Find dialog open and the first "space" selected, or with its context menu open.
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

// The pane's commands (ui/log_pane_win32.h), as WM_COMMAND carries them.
constexpr WPARAM FindCommand = 3;
constexpr WPARAM SaveCommand = 4;

// A dialog window of the process titled title, waited for up to 30 s; null when none came.
HWND WaitForDialog(DWORD processId, const char* title) {
  for (int waited = 0; waited < 30000; waited += 100) {
    for (HWND dialog = FindWindowExA(nullptr, nullptr, "#32770", title); dialog != nullptr;
         dialog = FindWindowExA(nullptr, dialog, "#32770", title)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(dialog, &owner);
      if (owner == processId && IsWindowVisible(dialog)) return dialog;
    }
    Sleep(100);
  }
  return nullptr;
}

// Whether the window is gone within 30 s.
bool WaitUntilGone(HWND window) {
  for (int waited = 0; waited < 30000 && IsWindow(window); waited += 100) Sleep(100);
  return !IsWindow(window);
}

int problems = 0;
void Expect(bool condition, const char* what) {
  if (condition) return;
  std::printf("FAIL: %s\n", what);
  ++problems;
}

}  // namespace

// --show: the running Tarnvel.exe (its window of class PlainClass) with the Find dialog or the menu up.
int Show(const char* what) {
  const HWND window = FindWindowA("PlainClass", nullptr);
  const HWND pane = window != nullptr ? FindWindowExA(window, nullptr, "TarnvelLog", nullptr) : nullptr;
  if (pane == nullptr) {
    std::puts("FAIL: no Tarnvel window");
    return 1;
  }
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (std::strcmp(what, "menu") == 0) {
    SendMessageA(pane, EM_SETSEL, 0, 0);
    PostMessageA(pane, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pane), MAKELPARAM(60, 60));  // stays open
    return 0;
  }
  PostMessageA(pane, WM_COMMAND, FindCommand, 0);
  const HWND dialog = WaitForDialog(processId, "Find");
  if (dialog == nullptr) {
    std::puts("FAIL: no Find dialog");
    return 1;
  }
  RECT frame{};
  GetWindowRect(window, &frame);
  SetWindowPos(dialog, nullptr, frame.left + 40, frame.top + 290, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // below the log's text
  SetDlgItemTextA(dialog, 0x480, "space");  // edt1, the text box
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);  // Find Next
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--show") == 0) return Show(argv[2]);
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
    // The system's dialogs as the shipped program brings them up, each cancelled.
    const struct {
      WPARAM command;
      const char* title;
    } dialogs[] = {{FindCommand, "Find"}, {SaveCommand, "Save log as"}};
    for (const auto& expected : dialogs) {
      PostMessageA(pane, WM_COMMAND, expected.command, 0);
      const HWND dialog = WaitForDialog(process.dwProcessId, expected.title);
      Expect(dialog != nullptr, expected.title);
      if (dialog == nullptr) continue;
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      Expect(WaitUntilGone(dialog), "a dialog stays after Cancel");
    }
    Expect(Text(search.window) == "Tarnvel", "the title changed");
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
  if (problems == 0) std::puts("ok: Tarnvel.exe started, showed its window, its Find and Save log as dialogs, and ended with status 0");
  return problems == 0 ? 0 : 1;
}
