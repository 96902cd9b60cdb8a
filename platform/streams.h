// What tarnvel-cli needs of the standard streams and the console: which of them are terminals, how
// text reaches a console, and the names that only alias a stream. Each platform fulfils it in one
// file (streams_posix.cpp, streams_win32.cpp), beside the file contract of os.h.
#pragma once

#include <cstdint>
#include <string_view>

// The handle of standard input, for ReadBytes (os.h).
intptr_t StandardInputHandle();
// Opens /dev/null (or the system's like) on each of the standard descriptors 0, 1 and 2 that is closed,
// so that no file opened later takes one of their numbers. Call before opening any file.
void OpenMissingStandardStreams();
// Whether standard output is a terminal.
bool StandardOutputIsTerminal();
// Whether path reaches its file through the system's aliases of devices and open descriptors
// (/dev/stdin, /dev/fd/0, /proc/self/fd/0, a relative name inside /dev or /proc): judged by the folder
// that holds the last name, every link in it resolved. Such a name leads to a file that another program
// opened (the shell, read-only), never one to rewrite. A file in an ordinary folder below /dev, such as
// /dev/shm, is no alias. Always false where the system has no such aliases (Windows).
bool IsDescriptorAlias(const char* path);

// Whether standard error is a terminal, or on Windows a console (the command line draws live progress
// only there).
bool StandardErrorIsTerminal();
// Makes standard output pass bytes unchanged (no LF to CR LF translation).
void UseBinaryStandardOutput();
// Whether standard output is a console that takes text as UTF-16 (Windows), where the log goes through
// WriteConsoleText so that every name shows whatever the code page. Always false on POSIX, where a
// terminal takes the bytes.
bool StandardOutputIsConsole();
// Adds text for the console of standard output: UTF-8, or, when codePageBytes, bytes of unknown
// encoding (an excerpt), shown as the ANSI code page reads them. It gathers and goes out a buffer at a
// time (a console call per line would cost more than the repair), and at FlushConsoleText.
void WriteConsoleText(std::string_view text, bool codePageBytes);
// Writes what WriteConsoleText gathered. Returns false when the console did not take it.
bool FlushConsoleText();
