// tarnvel-cli's log: the stream it goes to, the buffer it gathers in, and the three renderings of a
// repair's event (the text, one JSON object, the text for a console that takes UTF-16).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

struct RepairEvent;

// Where the log goes: stream (standard output, or standard error when the repaired text goes to standard
// output), whether that is a terminal (excerpts are escaped there) or a console that takes UTF-16
// (Windows), and whether each event is a JSON object. Call once, before the first event.
void OpenLog(FILE* stream, bool onTerminal, bool onConsole, bool json);
FILE* LogStream();
// Whether a write of the log failed; it was reported on standard error once, and nothing more is written.
bool LogFailed();

// The file whose events follow: its path as given, which every JSON object names.
void StartLogFile(const char* path);
// Renders event into the log as OpenLog chose.
void PutEvent(const RepairEvent& event);
// Appends one line (without its LF) to the log.
void PutLogLine(std::string_view line);
// Writes out what the log gathered.
void FlushLog();

// Writes count bytes to stream, unbuffered; a write that a stop signal interrupted goes on where it was.
// Returns false on a write error.
bool WriteAll(FILE* stream, const char* bytes, size_t count);
