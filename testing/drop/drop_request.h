// The request that remote_drop.cpp writes into Tarnvel.exe's memory and tarnvel_drop_hook.dll, loaded
// there, carries out: the drop built in that process, as the shell builds it, and posted to the window.
#pragma once

#include <windows.h>

struct DropRequest {
  HWND window;              // Tarnvel's main window
  char doneEvent[64];       // named event set once the window has handled the drop
  DWORD titlesLength;       // bytes used in titles
  char titles[16384];       // every title set during the drop (WM_SETTEXT), each zero-terminated
  char paths[1];            // the dropped paths, each zero-terminated, then one more zero
};
