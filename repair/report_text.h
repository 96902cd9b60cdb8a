// The texts of a report: the log line of each event, and the escaping that keeps a name or an excerpt
// on one line of a terminal, a title or a pane.
#pragma once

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
