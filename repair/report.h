// Where the repair reports: each front end (the window, the command line, a test) defines these two.
#pragma once

// Shows one line of the log. message is zero-terminated, at most 997 characters, without a line end
// of its own (it may hold CR or LF bytes of an excerpt or a system text). Nothing is kept of it.
void LogLine(const char* message);

// Sets the main window's title to title at once, while the repair is still running.
void ShowTitle(const char* title);
