// The edit control's reading messages on the log pane (WM_GETTEXT, EM_GETSEL, EM_SETSEL, EM_LINEINDEX,
// EM_LINEFROMCHAR, EM_POSFROMCHAR and the like), answered from the view with their meaning.
#pragma once

#include <windows.h>

// Answers message when it is one of them, into result; returns whether it was. WM_SETTEXT is refused:
// the log only grows, by AppendToLog.
bool AnswerEditMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
