// tarnvel_drop_hook.dll: loaded into a running Tarnvel.exe by remote_drop.cpp. PostDrop builds a drop
// of the request's paths in that process's global memory (a DROPFILES block, as the shell makes it),
// watches the window's titles while the drop is handled, and signals when the window is done with it.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "drop_request.h"

namespace {

DropRequest* Request = nullptr;
WNDPROC TarnvelProc = nullptr;

LRESULT CALLBACK WatchDrop(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT && Request != nullptr) {
    const size_t length = std::strlen(reinterpret_cast<const char*>(lParam)) + 1;
    if (Request->titlesLength + length <= sizeof Request->titles) {
      std::memcpy(Request->titles + Request->titlesLength, reinterpret_cast<const char*>(lParam), length);
      Request->titlesLength += static_cast<DWORD>(length);
    }
  }
  const LRESULT result = CallWindowProcA(TarnvelProc, window, message, wParam, lParam);
  if (message == WM_DROPFILES) {
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TarnvelProc));
    const HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, Request->doneEvent);
    if (done != nullptr) {
      SetEvent(done);
      CloseHandle(done);
    }
  }
  return result;
}

}  // namespace

// Runs on a thread that remote_drop.cpp starts in Tarnvel.exe; returns 1 when the drop was posted.
extern "C" __declspec(dllexport) DWORD WINAPI PostDrop(void* parameter) {
  Request = static_cast<DropRequest*>(parameter);
  size_t pathsLength = 0;
  while (Request->paths[pathsLength] != '\0') pathsLength += std::strlen(Request->paths + pathsLength) + 1;
  const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + pathsLength + 1);
  if (memory == nullptr) return 0;
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = FALSE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), Request->paths, pathsLength + 1);
  GlobalUnlock(memory);
  TarnvelProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(Request->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchDrop)));
  if (TarnvelProc == nullptr) return 0;
  return PostMessageA(Request->window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0) ? 1 : 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
