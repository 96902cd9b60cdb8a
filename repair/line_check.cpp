#include "repair/line_check.h"

#include <cstring>

#include "repair/byte_class.h"

namespace {

// The bytes of a line as the check reads them: zero at and past the end of the data.
struct TextBytes {
  std::string_view text;
  uint8_t operator[](uint64_t offset) const { return ByteAt(text, offset); }
};

// The first WindowBytes bytes of a line in a copy of its own, with zeros after the data's end and after
// the window, where a zero byte stops every run of the check: so no read need be bounded. A check of
// the copy that stops before the window's last byte has read nothing but what the line holds there.
constexpr uint32_t WindowBytes = 64;
struct WindowBytesOf {
  uint8_t bytes[WindowBytes + 2];
  uint8_t operator[](uint64_t offset) const { return bytes[offset]; }
};

// Advances position over bytes of the class; returns whether it moved.
template <typename Bytes>
bool PassOver(const Bytes& bytes, uint32_t& position, uint8_t classBits) {
  const uint32_t start = position;
  while (IsInClass(bytes[position], classBits)) ++position;
  return position != start;
}

LineCheck Bad(const char* reason, uint32_t nameStart = 0) { return {false, 0, nameStart, reason}; }

// The check itself; stop is set to where it stopped, which no byte it read lies more than one past.
template <typename Bytes>
LineCheck Check(const Bytes& bytes, bool strict, uint32_t& stop) {
  stop = 1;
  if (bytes[0] == '\r' && bytes[1] == '\n') return {true, 2, 0, nullptr};
  if (bytes[0] == '\n') return {true, 1, 0, nullptr};

  uint32_t& position = stop;
  position = 0;
  if (!PassOver(bytes, position, DigitBit)) return Bad("missing number at start");
  if (!PassOver(bytes, position, BlankBit)) return Bad("missing space after initial number");
  for (int run = 0; run < 4; ++run) {
    if (!PassOver(bytes, position, DigitBit)) return Bad("misformed ip number, missing digit");
    if (run < 3) {
      if (bytes[position] != '.') return Bad("misformed ip number, missing dot");
      ++position;
    }
  }
  if (!PassOver(bytes, position, BlankBit)) return Bad("missing space after ip");

  const uint32_t nameStart = position;
  if (bytes[position] == '*') {
    ++position;  // the unresolved mark stands alone: no name character may follow it
  } else if (!PassOver(bytes, position, strict ? StrictNameBit : LaxNameBit)) {
    return Bad("missing dns name", nameStart);
  }
  PassOver(bytes, position, BlankBit);

  if (bytes[position] == '\r' && bytes[uint64_t{position} + 1] == '\n') {
    const uint32_t length = position + 2;
    return {true, length, nameStart, nullptr};
  }
  if (bytes[position] == '\n') {
    const uint32_t length = position + 1;
    return {true, length, nameStart, nullptr};
  }
  return Bad("illegal space in dns name", nameStart);
}

}  // namespace

// Most lines end well inside the window; a longer one is checked again on the text itself.
LineCheck CheckRecordLine(std::string_view text, bool strict) {
  WindowBytesOf window;
  if (text.size() >= WindowBytes) {
    std::memcpy(window.bytes, text.data(), WindowBytes);
    window.bytes[WindowBytes] = window.bytes[WindowBytes + 1] = 0;
  } else {
    std::memset(window.bytes, 0, sizeof window.bytes);
    if (!text.empty()) std::memcpy(window.bytes, text.data(), text.size());
  }
  uint32_t stop = 0;
  const LineCheck check = Check(window, strict, stop);
  if (stop + 1 < WindowBytes) return check;
  return Check(TextBytes{text}, strict, stop);
}
