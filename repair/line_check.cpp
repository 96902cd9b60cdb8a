// record line := digit+ blank+ digit+ '.' digit+ '.' digit+ '.' digit+ blank+ ('*' | namechar+) blank* (CR LF | LF)
// empty line  := CR LF | LF
#include "repair/line_check.h"

#include "repair/byte_class.h"

namespace {

// Advances position over bytes of the class; returns whether it moved.
bool PassOver(std::string_view text, uint32_t& position, uint8_t classBits) {
  const uint32_t start = position;
  while (IsInClass(ByteAt(text, position), classBits)) ++position;
  return position != start;
}

LineCheck Bad(const char* reason, uint32_t nameStart = 0) { return {false, 0, nameStart, reason}; }

}  // namespace

LineCheck CheckRecordLine(std::string_view text, bool strict) {
  if (ByteAt(text, 0) == '\r' && ByteAt(text, 1) == '\n') return {true, 2, 0, nullptr};
  if (ByteAt(text, 0) == '\n') return {true, 1, 0, nullptr};

  uint32_t position = 0;
  if (!PassOver(text, position, DigitBit)) return Bad("missing number at start");
  if (!PassOver(text, position, BlankBit)) return Bad("missing space after initial number");
  for (int run = 0; run < 4; ++run) {
    if (!PassOver(text, position, DigitBit)) return Bad("misformed ip number, missing digit");
    if (run < 3) {
      if (ByteAt(text, position) != '.') return Bad("misformed ip number, missing dot");
      ++position;
    }
  }
  if (!PassOver(text, position, BlankBit)) return Bad("missing space after ip");

  const uint32_t nameStart = position;
  if (ByteAt(text, position) == '*') {
    ++position;  // the unresolved mark stands alone: no name character may follow it
  } else if (!PassOver(text, position, strict ? StrictNameBit : LaxNameBit)) {
    return Bad("missing dns name", nameStart);
  }
  PassOver(text, position, BlankBit);

  if (ByteAt(text, position) == '\r' && ByteAt(text, uint64_t{position} + 1) == '\n') {
    position += 2;
  } else if (ByteAt(text, position) == '\n') {
    position += 1;
  } else {
    return Bad("illegal space in dns name", nameStart);
  }
  return {true, position, nameStart, nullptr};
}
