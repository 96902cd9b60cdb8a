// The log pane: the system's "EDIT" control filling the main window, written by LogLine (ui/log_line.h).
#pragma once

#include <windows.h>

#include <string>

// Set once, when the main window creates the pane; never cleared.
extern HWND LogPane;

// Creates the pane as a child of parent into LogPane: editable, both scroll bars, no border, no
// auto-scroll, 100 by 100 until the parent's first WM_SIZE fits it. Its text has no length limit.
// LogLine writes to the pane at once on the thread that created it, and through the report queue
// (report_queue_win32.h) on any other thread.
void CreateLogPane(HWND parent, HINSTANCE instance);

// Puts text (whole lines, each ending in CR LF) at the end of the log in one insertion, with the
// pane's drawing held meanwhile, whatever the user has clicked, selected or typed: when the user's
// own typing left the last line open, a line end comes first. The user's selection stays where it
// was (and what the pane showed, unless the caret stood at the end, where it stays).
void AppendToLog(const std::wstring& text);

// The pane's text for a message: the message (cut to MessageLimit bytes) as UTF-16, then CR LF.
std::wstring PaneLineOf(const char* message);
