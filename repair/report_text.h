// The texts of a report: the log line of each event, and the escaping that keeps a name or an excerpt
// on one line of a terminal, a title or a pane.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "repair/message.h"
#include "repair/report.h"

// The log's line for event, as every front end shows it: "** %s", "%s -- %s" for a bad line, the
// note's text, "Finished. %i lines, %ik, %ims" and its kin, "%s -- %s" for a failure. Bytes of the
// excerpt and the system text stand as they are (CR and LF included); cut to MessageLimit characters.
Message ComposeLogLine(const RepairEvent& event);
// The same line written into buffer (MessageLimit + 1 bytes), zero-terminated; returns its length. For
// a front end that gathers lines in a buffer of its own: nothing is copied twice.
size_t WriteLogLine(const RepairEvent& event, char* buffer);

// bytes with every control character made visible: CR, LF, BEL, BS, VT and FF as \r, \n, \a, \b, \v
// and \f, the other bytes below 0x20 and DEL as three octal digits (\000, \033, \177). Tab stays, and
// so do bytes from 0x80 up (they belong to names in UTF-8 or a code page). A backslash is never escaped,
// because Windows paths are full of them: the escaped text is for people to read, not to be parsed back.
std::string EscapeControls(std::string_view bytes);

// How EscapeName shows a byte that is no part of well-formed UTF-8.
enum class InvalidUtf8 : uint8_t {
  Escaped,  // as \xNN, two uppercase hexadecimal digits: for a terminal, a pipe or a file
  Kept,     // as it is: for a front end that turns the name into UTF-16 itself, and marks it there
};

// A name (UTF-8, or bytes that are not) with nothing left in it that could start a line or reorder
// what follows: the control characters as EscapeControls shows them (\r, \n, \033, ...); the C1 controls
// (U+0080 to U+009F, the next-line control U+0085 among them), the line and paragraph separators (U+2028,
// U+2029) and the bidirectional controls (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as \u and
// four uppercase hexadecimal digits; a byte that is no part of well-formed UTF-8 (an overlong form, a
// surrogate, a sequence cut short) as invalid says. Everything else stays as it is. A backslash is never
// escaped: the result is for people to read, not to be parsed back.
std::string EscapeName(std::string_view name, InvalidUtf8 invalid = InvalidUtf8::Escaped);
