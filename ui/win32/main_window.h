// The main window and its program-wide handles, for wWinMain and for the tests that drive
// the real window in-process.
#pragma once

#include <windows.h>

// Set once each, never cleared: the module instance and the main window. The log pane's handle,
// LogPane, lives with the pane (log_pane.h).
extern HINSTANCE AppInstance;
extern HWND MainWindow;

// The context menu's "Keep a backup of each file (name.bak)": off when the program starts. Read and
// written on the window's thread only; each repair is handed the value it had when the repair started.
extern bool KeepBackups;

// The window procedure of class "PlainClass": handles its messages, then passes every message on to
// DefWindowProcW and returns what that returns; only a close or the session's end asked during a
// repair is answered here alone (it waits for the line-boundary stop and the cut first).
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Posted through the window port (window_port.cpp): log lines or titles wait to be shown; and the repair
// thread's last act, with its serial: its file is safe, the next may start.
inline constexpr UINT ReportsReadyMessage = WM_APP + 1;
inline constexpr UINT RepairDoneMessage = WM_APP + 2;

// What wWinMain does before it shows the window: stores instance in AppInstance, registers "PlainClass"
// when it is missing and creates the main window, hidden, into MainWindow. On failure shows the "Error"
// box and returns false; no window is left behind.
bool OpenMainWindow(HINSTANCE instance);

// What wWinMain does once the window is shown: runs the thread's message loop until WM_QUIT; returns its
// wParam.
int RunMessageLoop();
