// JSON strings for tarnvel-cli --json. JSON holds text, not bytes, so bytes are written in one of two
// ways: as UTF-8 text when they are valid UTF-8, or byte by byte, each byte as the code point of the
// same number (U+0000 to U+00FF), which any reader turns back into the exact bytes.
#pragma once

#include <string>
#include <string_view>

// Whether bytes are well-formed UTF-8: no overlong form, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Appends bytes to out as one quoted JSON string. With asBytes every byte b becomes U+00b; otherwise
// bytes must be valid UTF-8 and its characters stand as they are. Either way '"' and '\' are escaped
// with a backslash, and every control character (below 0x20, DEL, and U+0080 to U+009F) as \u00XX,
// so the object stays on one line and no terminal control reaches the reader.
void AppendJsonString(std::string& out, std::string_view bytes, bool asBytes);
