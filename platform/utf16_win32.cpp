#include "platform/utf16_win32.h"

#include <windows.h>

#include <climits>

namespace {

std::wstring WideFrom(UINT codePage, std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int wideLength = MultiByteToWideChar(codePage,     // from UTF-8 or the ANSI code page
                                             0,            // flags: none (XP takes no others for UTF-8)
                                             text.data(),  // text
                                             length,       // its bytes, no terminating zero
                                             nullptr,      // no buffer: ask for the length
                                             0);           // buffer size
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  if (wideLength > 0) {
    (void)MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), wideLength);  // fits: measured above
  }
  return wide;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) { return WideFrom(CP_UTF8, text); }

std::wstring WideFromCodePage(std::string_view bytes) { return WideFrom(CP_ACP, bytes); }

std::wstring WideFromText(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring();
  const int utf8 = MultiByteToWideChar(CP_UTF8,               // as UTF-8
                                       MB_ERR_INVALID_CHARS,  // failing on any byte that is not
                                       text.data(),           // text
                                       static_cast<int>(text.size()),
                                       nullptr,               // no buffer: only the check
                                       0);
  return utf8 > 0 ? WideFromUtf8(text) : WideFromCodePage(text);
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX / 3) return std::string();
  const int length = static_cast<int>(text.size());
  const int utf8Length = WideCharToMultiByte(CP_UTF8,      // to UTF-8
                                             0,            // flags: none (UTF-8 takes no others)
                                             text.data(),  // text
                                             length,       // its characters, no terminating zero
                                             nullptr,      // no buffer: ask for the length
                                             0,            // buffer size
                                             nullptr,      // default character: none for UTF-8
                                             nullptr);     // whether it was used: never for UTF-8
  std::string utf8(static_cast<size_t>(utf8Length), '\0');
  if (utf8Length > 0) {
    (void)WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), utf8Length, nullptr, nullptr);  // fits
  }
  return utf8;
}

std::string Utf8FromWide(const wchar_t* text) { return Utf8FromWide(std::wstring_view(text)); }
