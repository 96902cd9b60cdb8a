// tarnvel-drop.exe FILE...: drops the files on the running Tarnvel window, as the shell would, waits
// until it has repaired them, and prints the titles it showed meanwhile and where the window stands.
// For scripts/screenshot-windows.sh.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "remote_drop.h"

namespace {
constexpr int ExitDropped = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tarnvel-drop FILE...\n", stderr);
    return ExitUsage;
  }
  HWND window = nullptr;
  for (int wait = 0; wait < 500 && window == nullptr; ++wait) {
    window = FindWindowA("PlainClass", nullptr);
    if (window == nullptr) Sleep(20);
  }
  if (window == nullptr) {
    std::fputs("tarnvel-drop: no Tarnvel window\n", stderr);
    return ExitFailed;
  }
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    char full[MAX_PATH];
    GetFullPathNameA(argv[i], MAX_PATH, full, nullptr);
    paths.emplace_back(full);
  }
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string hook = self;
  hook = hook.substr(0, hook.find_last_of('\\') + 1) + "tarnvel_drop_hook.dll";
  const RemoteDrop drop = DropOnWindow(window, paths, hook, 900000);  // a large drop under Wine takes minutes
  if (!drop.done) {
    std::fprintf(stderr, "tarnvel-drop: %s\n", drop.problem.c_str());
    return ExitFailed;
  }
  const DWORD released = GetTickCount();
  // The log may still be going into the pane: done when its length has stood still for half a second.
  const HWND pane = FindWindowExA(window, nullptr, "TarnvelLog", nullptr);
  LRESULT length = -1;
  DWORD still = GetTickCount();
  while (pane != nullptr && GetTickCount() - still < 500) {
    const LRESULT now = SendMessageA(pane, WM_GETTEXTLENGTH, 0, 0);
    if (now != length) {
      length = now;
      still = GetTickCount();
    }
    Sleep(20);
  }
  std::printf("log shown %lu ms after the drop was released\n", static_cast<unsigned long>(still - released));
  for (const std::string& title : drop.titles) std::printf("title: %s\n", title.c_str());
  RECT outer{};
  GetWindowRect(window, &outer);  // for the screenshot script, which crops the desktop to the window
  std::printf("window: %ld %ld %ld %ld\n", outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top);
  return ExitDropped;
}
