// tarnvel_drop_hook.dll: loaded into a running Tarnvel.exe by remote_drop.cpp. PostDrop builds a drop
// of the request's paths in that process's global memory (a DROPFILES block, as the shell makes it),
// watches the window's titles while the drop is handled, and signals when the window is done with it:
// when it releases the drop with DragFinish, after the drop's last file (the repairs run on a thread of
// their own, so the handler of WM_DROPFILES returns before them).
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "drop_request.h"

namespace {

DropRequest* Request = nullptr;
WNDPROC TarnvelProc = nullptr;
HGLOBAL Dropped = nullptr;
decltype(&DragFinish) RealDragFinish = nullptr;

// Tarnvel.exe's import of DragFinish, replaced.
void WINAPI WatchedDragFinish(HDROP drop) {
  RealDragFinish(drop);
  if (reinterpret_cast<HGLOBAL>(drop) != Dropped || Request == nullptr) return;
  SetWindowLongPtrA(Request->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TarnvelProc));
  const HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, Request->doneEvent);
  if (done != nullptr) {
    SetEvent(done);
    CloseHandle(done);
  }
}

bool HookDragFinish() {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
       ++entry) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), "SHELL32.dll") != 0) continue;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "DragFinish") != 0) continue;
      if (slots->u1.Function == reinterpret_cast<ULONG_PTR>(&WatchedDragFinish)) return true;
      DWORD protection = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      RealDragFinish = reinterpret_cast<decltype(&DragFinish)>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(&WatchedDragFinish);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return true;
    }
  }
  return false;
}

LRESULT CALLBACK WatchDrop(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT && Request != nullptr) {
    const size_t length = std::strlen(reinterpret_cast<const char*>(lParam)) + 1;
    if (Request->titlesLength + length <= sizeof Request->titles) {
      std::memcpy(Request->titles + Request->titlesLength, reinterpret_cast<const char*>(lParam), length);
      Request->titlesLength += static_cast<DWORD>(length);
    }
  }
  return CallWindowProcA(TarnvelProc, window, message, wParam, lParam);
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
  if (!HookDragFinish()) return 0;
  Dropped = memory;
  // A drop made while an earlier one is still being repaired finds the window watched already: watched
  // twice, WatchDrop would hand each message to itself until the stack ran out.
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Request->window, GWLP_WNDPROC)) != &WatchDrop) {
    TarnvelProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(Request->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchDrop)));
  }
  if (TarnvelProc == nullptr) return 0;
  return PostMessageA(Request->window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0) ? 1 : 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
