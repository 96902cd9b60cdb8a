// The log pane: a read-only text view of the program's own (window class "TarnvelLog") filling the main
// window, written by LogLine (ui/log_line.h). It holds the log in a LogText (ui/log_text.h) and draws
// only the lines in view, so a log of a million lines costs what its text costs. It answers the edit
// control's messages for reading (WM_GETTEXT, EM_GETSEL, EM_LINEINDEX and the like) with their meaning,
// and screen readers see it as a read-only multi-line text.
#pragma once

#include <windows.h>

#include <string>

// Set when the main window creates the pane; the pane of the newest main window.
extern HWND LogPane;

// Creates the pane as a child of parent into LogPane (registering its class first, once): read-only,
// both scroll bars, no border, the system font, 100 by 100 until the parent's first WM_SIZE fits it.
// LogLine writes to the pane at once on the thread that created it, and through the report queue
// (report_queue_win32.h) on any other thread.
void CreateLogPane(HWND parent, HINSTANCE instance);

// Puts text (whole lines, each ending in CR LF) at the end of the log, whatever the user has clicked or
// selected: the selection stays where it was, and so does the view, unless it showed the end of the log,
// which it then follows (a caret at the very end follows it too). Draws only what came into view.
void AppendToLog(const std::wstring& text);

// The pane's text for a message: the message (cut to MessageLimit bytes) as UTF-16, then CR LF.
std::wstring PaneLineOf(const char* message);
