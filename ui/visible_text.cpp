#include "ui/visible_text.h"

#include "repair/report_text.h"

namespace {

// The code point of a two- or three-byte UTF-8 sequence at text[at] that must be shown as an escape,
// with its length; 0 when there is none.
char32_t HiddenCharacterAt(std::string_view text, size_t at, size_t& length) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  if (byte(0) == 0xC2 && at + 1 < text.size() && byte(1) >= 0x80 && byte(1) <= 0x9F) {  // U+0080 to U+009F
    length = 2;
    return byte(1);
  }
  if (byte(0) != 0xE2 || at + 2 >= text.size() || (byte(2) & 0xC0) != 0x80) return 0;
  const char32_t code = 0x2000 | static_cast<char32_t>((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  const bool hidden = code == 0x200E || code == 0x200F || code == 0x2028 || code == 0x2029 ||
                      (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
  length = 3;
  return hidden && (byte(1) & 0xC0) == 0x80 ? code : 0;
}

}  // namespace

std::string VisibleText(std::string_view text) {
  const std::string escaped = EscapeControls(text);
  std::string visible;
  visible.reserve(escaped.size());
  for (size_t at = 0; at < escaped.size();) {
    size_t length = 0;
    const char32_t code = HiddenCharacterAt(escaped, at, length);
    if (code == 0) {
      visible += escaped[at++];
      continue;
    }
    static const char Digits[] = "0123456789ABCDEF";
    visible += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) visible += Digits[(code >> shift) & 0xF];
    at += length;
  }
  return visible;
}
