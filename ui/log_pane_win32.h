// The log pane: the system's "EDIT" control filling the main window, written by LogLine (ui/log_line.h).
#pragma once

#include <windows.h>

// Set once, when the main window creates the pane; never cleared.
extern HWND LogPane;

// Creates the pane as a child of parent into LogPane: editable, both scroll bars, no border, no
// auto-scroll, 100 by 100 until the parent's first WM_SIZE fits it. Its text has no length limit.
void CreateLogPane(HWND parent, HINSTANCE instance);

// While a drop is handled the message loop does not run, so nobody can move the caret or select text
// between two lines of the log, and lines put in one after another at the caret give the same text as
// one insertion of them all. HoldLogLines(true) gathers the lines of LogLine from then on and puts them
// in together, a batch at a time; HoldLogLines(false) puts in what is held and writes at once again.
void HoldLogLines(bool hold);
