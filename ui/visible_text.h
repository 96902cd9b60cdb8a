// Names and system texts made safe for one line of a log pane or a title, in both windows.
#pragma once

#include <string>
#include <string_view>

// text (UTF-8, or bytes that are not) escaped as EscapeName (repair/report_text.h) escapes a name, its
// bytes that are no UTF-8 kept as they are: each window turns the text into UTF-16 itself, and its
// conversion marks such a byte (Qt shows U+FFFD in its place).
std::string VisibleText(std::string_view text);
