// Names and system texts made safe for one line of a log pane or a title, in both windows.
#pragma once

#include <string>
#include <string_view>

// text (UTF-8, or bytes that are not) with nothing left in it that could start a line or reorder what
// follows: the control characters as EscapeControls shows them (\r, \n, \033, ...), and the line and
// paragraph separators (U+2028, U+2029), the next-line control U+0085 and the other C1 controls, and the
// bidirectional controls (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as \u followed by their
// four hexadecimal digits. Everything else stays as it is, invalid UTF-8 included.
std::string VisibleText(std::string_view text);
