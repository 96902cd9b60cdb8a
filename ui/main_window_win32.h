// The main window of Part 2.2 and its program-wide handles, for WinMain and for the tests that drive
// the real window in-process.
#pragma once

#include <windows.h>

// Set once each, never cleared (Part 2.2): the module instance, the main window, the log pane.
extern HINSTANCE AppInstance;
extern HWND MainWindow;
extern HWND LogPane;

// The window procedure of class "PlainClass": handles its six messages, then passes every message on
// to DefWindowProcA and returns what that returns.
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Steps 1 to 4 of WinMain: stores instance in AppInstance, registers "PlainClass" when it is missing
// and creates the main window, hidden, into MainWindow. On failure shows the "Error" box and returns
// false; no window is left behind.
bool OpenMainWindow(HINSTANCE instance);

// Steps 6 and 7 of WinMain: runs the thread's message loop until WM_QUIT; returns its wParam.
int RunMessageLoop();
