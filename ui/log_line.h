// One line of the window's log pane. Each window's pane defines it (log_pane_win32.cpp, log_pane_qt.cpp),
// together with Report (repair/report.h), which puts each event of a repair in as its log line.
#pragma once

// Shows one line of the log. message is zero-terminated, at most 997 characters, without a line end
// of its own (it may hold CR or LF bytes of an excerpt or a system text). Nothing is kept of it.
void LogLine(const char* message);
