// UTF-8, the program's one kind of path and text, to and from UTF-16, the kind the W calls of Windows
// take; only the Win32 layers convert, at the system call. Both calls exist on Windows XP.
#pragma once

#include <string>
#include <string_view>

// text as UTF-16. A byte sequence that is not UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// bytes as the ANSI code page reads them, as UTF-16.
std::wstring WideFromCodePage(std::string_view bytes);
// text as UTF-16: read as UTF-8 where it is UTF-8 throughout (names and system texts are), else as the
// ANSI code page reads it.
std::wstring WideFromText(std::string_view text);
// text (zero-terminated) as UTF-8. A lone surrogate becomes U+FFFD.
std::string Utf8FromWide(const wchar_t* text);
std::string Utf8FromWide(std::wstring_view text);
