// The log pane: a read-only text view of the program's own (window class "TarnvelLog") filling the main
// window, written by LogLine (ui/log_line.h). Its view (log_view.h) holds the log in a LogText and draws
// only the lines in view, so a log of a million lines costs what its text costs. It answers the edit
// control's messages for reading (WM_GETTEXT, EM_GETSEL, EM_LINEINDEX and the like) with their meaning,
// and screen readers see it as a read-only multi-line text. Its context menu and keys copy, select,
// find (the system's Find dialog over ui/log_find.h), save and clear the log.
#pragma once

#include <windows.h>

#include <string>

// Set when the main window creates the pane; the pane of the newest main window.
extern HWND LogPane;

// Creates the pane as a child of parent into LogPane (registering its class first, once): read-only,
// both scroll bars, no border, the system font, 100 by 100 until the parent's first WM_SIZE fits it.
// LogLine writes to the pane at once on the thread that created it, and through the report batches
// (ui/report_batches.h) on any other thread.
void CreateLogPane(HWND parent, HINSTANCE instance);

// Puts text (whole lines, each ending in CR LF) at the end of the log, whatever the user has clicked or
// selected: the selection stays where it was, and so does the view, unless it showed the end of the log,
// which it then follows (a caret at the very end follows it too). Draws only what came into view.
void AppendToLog(const std::wstring& text);

// The pane's text for a message: the message (cut to MessageLimit bytes) as UTF-16, then CR LF.
std::wstring PaneLineOf(const char* message);

// The context menu's commands; WM_COMMAND to the pane with one of them in its low word does the same.
// Each has its key in the pane: Ctrl+C, Ctrl+A, Ctrl+F, Ctrl+S; F3 and Shift+F3 find the next and the
// previous match of the Find dialog's text.
enum LogPaneCommand : UINT {
  CopyCommand = 1,
  SelectAllCommand = 2,
  FindCommand = 3,     // opens the system's Find dialog (modeless), or brings it to the front
  SaveCommand = 4,     // "Save log as...": the system's Save As dialog, then SavedLogText in the file
  ClearCommand = 5,    // empties the log; what a running repair logs next goes at the top
  BackupCommand = 6,   // turns KeepBackups (main_window.h) on or off
};

// The log as "Save log as..." writes it: UTF-8 without a byte-order mark, each display line as the pane
// shows it followed by CR LF (a lone LF, which breaks its line in the pane, too), a lone CR as the
// return arrow the pane draws for it (U+21B5), a lone surrogate as U+FFFD.
std::string SavedLogText();

// For the message loop, before it translates a message: the Find dialog's own keys (F3 and Shift+F3
// search again from there, Enter and Tab work as in any dialog). Returns whether the message was taken.
bool TakeFindDialogMessage(MSG* message);
// The Find dialog while it is open, else null.
HWND FindDialog();
