#include "cli/json_text.h"

#include <cstdint>

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned codePoint) {
  out += "\\u00";
  out += HexDigits[codePoint >> 4];
  out += HexDigits[codePoint & 15];
}

// The length of the UTF-8 sequence that starts at bytes[at], or 0 when none valid starts there.
size_t Utf8SequenceLength(std::string_view bytes, size_t at) {
  const auto lead = static_cast<uint8_t>(bytes[at]);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(bytes[at + i]);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = Utf8SequenceLength(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void AppendJsonString(std::string& out, std::string_view bytes, bool asBytes) {
  out += '"';
  for (size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<uint8_t>(bytes[at]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F || (asBytes && byte >= 0x80)) {
      AppendUnicodeEscape(out, byte);
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (byte == 0xC2 && at + 1 < bytes.size() && static_cast<uint8_t>(bytes[at + 1]) <= 0x9F) {
      AppendUnicodeEscape(out, static_cast<uint8_t>(bytes[++at]));  // a C1 control, U+0080 to U+009F
    } else {
      out += static_cast<char>(byte);  // the rest of a valid sequence follows as it is
    }
  }
  out += '"';
}
