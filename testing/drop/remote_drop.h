// Drops files on a Tarnvel window in another process, as the shell would, and waits until the window
// has handled the drop.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct RemoteDrop {
  bool done = false;                // the window has handled the drop
  std::string problem;              // why not, when not
  std::vector<std::string> titles;  // the titles set on the window while it handled the drop
};

// Loads hookDll (tarnvel_drop_hook.dll, a Windows path) into the window's process, which builds the drop
// there and posts WM_DROPFILES; waits at most timeout milliseconds for the window to be done with it.
RemoteDrop DropOnWindow(HWND window, const std::vector<std::string>& paths, const std::string& hookDll,
                        DWORD timeout);

// The top-level window of class "PlainClass" that process owns, waiting up to timeout milliseconds.
HWND FindTarnvelWindow(DWORD processId, DWORD timeout);
