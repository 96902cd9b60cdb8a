// record line: digit+ blank+ digit+ '.' digit+ '.' digit+ '.' digit+ blank+ ('*' | name+) blank* (CR LF | LF);
// empty line: CR LF | LF. blank is space and tab only; name is the strict or the lax set (byte_class.h).
// The reference: a plain loop over ByteAt, which reads zero at and past the end of the data. The pass
// takes its lines with CheckLineInWindow (fast_scan/), which must give the same result for every line.
#include "repair/line_check.h"

#include "repair/byte_class.h"

namespace {

LineCheck Bad(const char* reason, uint32_t nameStart = 0) { return {false, 0, nameStart, reason}; }

// Advances at over the bytes of the class; returns whether it moved.
bool PassOver(std::string_view text, uint32_t& at, uint8_t classBits) {
  const uint32_t start = at;
  while (IsInClass(ByteAt(text, at), classBits)) ++at;
  return at != start;
}

}  // namespace

LineCheck CheckRecordLine(std::string_view text, bool strict) {
  if (ByteAt(text, 0) == '\r' && ByteAt(text, 1) == '\n') return {true, 2, 0, nullptr};
  if (ByteAt(text, 0) == '\n') return {true, 1, 0, nullptr};

  uint32_t at = 0;
  if (!PassOver(text, at, DigitBit)) return Bad("missing number at start");
  if (!PassOver(text, at, BlankBit)) return Bad("missing space after initial number");
  for (int run = 0; run < 4; ++run) {
    if (!PassOver(text, at, DigitBit)) return Bad("misformed ip number, missing digit");
    if (run < 3) {
      if (ByteAt(text, at) != '.') return Bad("misformed ip number, missing dot");
      ++at;
    }
  }
  if (!PassOver(text, at, BlankBit)) return Bad("missing space after ip");

  const uint32_t nameStart = at;
  if (ByteAt(text, at) == '*') {
    ++at;  // the unresolved mark stands alone: no name character may follow it
  } else if (!PassOver(text, at, strict ? StrictNameBit : LaxNameBit)) {
    return Bad("missing dns name", nameStart);
  }
  PassOver(text, at, BlankBit);

  if (ByteAt(text, at) == '\r' && ByteAt(text, uint64_t{at} + 1) == '\n') return {true, at + 2, nameStart, nullptr};
  if (ByteAt(text, at) == '\n') return {true, at + 1, nameStart, nullptr};
  return Bad("illegal space in dns name", nameStart);
}
