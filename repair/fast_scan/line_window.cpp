// The line check as the pass makes it: the steps of CheckRecordLine (line_check.cpp, the reference) on a
// copy of the line's first 64 bytes, where no read needs a bound, and on 64-bit builds over the masks of
// their classes. Held to CheckRecordLine by the tests and by fuzz_line_check.
#include "repair/fast_scan/fast_scan.h"

#include <emmintrin.h>

#include <bit>
#include <cstring>
#include <type_traits>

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
  alignas(16) uint8_t bytes[WindowBytes + 16];
  uint8_t operator[](uint64_t offset) const { return bytes[offset]; }
  void Classify() {}
};

// On 64-bit builds the window has the masks of its bytes' classes beside them (bit i for byte i): a run
// of a class is passed over in one step, where a loop over its bytes ends on a mispredicted branch, run
// after run (a file with many lines to step through took a tenth less time). On 32-bit builds, where
// each mask takes two registers, the loops came out faster.
struct ClassifiedWindow : WindowBytesOf {
  uint64_t digit = 0, blank = 0, strictName = 0, laxName = 0;

  // The masks, as the class table has them (SSE2 is the baseline of every build): no byte from 0x80 up
  // is in any class.
  void Classify() {
    for (uint32_t chunk = 0; chunk < WindowBytes / 16; ++chunk) {
      const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * chunk));
      const __m128i letter = InRange(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 'z');
      const __m128i dashToNine = InRange(x, '-', '9');  // '-', '.', '/' and the digits
      const __m128i laxExtra =
          _mm_or_si128(_mm_or_si128(Is(x, '#'), Is(x, '@')), _mm_or_si128(_mm_or_si128(Is(x, '_'), Is(x, '~')), Is(x, '*')));
      digit |= Bits(InRange(x, '0', '9'), chunk);
      blank |= Bits(_mm_or_si128(Is(x, ' '), Is(x, '\t')), chunk);
      strictName |= Bits(_mm_or_si128(letter, _mm_andnot_si128(Is(x, '/'), dashToNine)), chunk);
      laxName |= Bits(_mm_or_si128(_mm_or_si128(letter, dashToNine), laxExtra), chunk);
    }
  }

  // Advances position over bytes of the class; returns whether it moved. Past the window's last byte
  // come the zeros, in no class.
  bool PassOver(uint32_t& position, uint8_t classBits) const {
    if (position >= WindowBytes) return false;
    const uint64_t mask = classBits == DigitBit        ? digit
                          : classBits == BlankBit      ? blank
                          : classBits == StrictNameBit ? strictName
                                                       : laxName;
    const uint64_t others = ~mask >> position;
    const uint32_t run = others == 0 ? WindowBytes - position : static_cast<uint32_t>(std::countr_zero(others));
    position += run;
    return run != 0;
  }

  // Bytes from low to high: (x - low) as unsigned is at most (high - low).
  static __m128i InRange(__m128i x, char low, char high) {
    const __m128i offset = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(-low)));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(high - low))), offset);
  }
  static __m128i Is(__m128i x, char byte) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(byte)); }
  static uint64_t Bits(__m128i bytes, uint32_t chunk) {
    return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(bytes))} << (16 * chunk);
  }
};
using Window = std::conditional_t<sizeof(void*) == 8, ClassifiedWindow, WindowBytesOf>;

// Advances position over bytes of the class; returns whether it moved.
template <typename Bytes>
bool PassOver(const Bytes& bytes, uint32_t& position, uint8_t classBits) {
  if constexpr (requires { bytes.PassOver(position, classBits); }) {
    return bytes.PassOver(position, classBits);
  } else {
    const uint32_t start = position;
    while (IsInClass(bytes[position], classBits)) ++position;
    return position != start;
  }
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
LineCheck CheckLineInWindow(std::string_view text, bool strict) {
  Window window;
  if (text.size() >= WindowBytes) {
    std::memcpy(window.bytes, text.data(), WindowBytes);
    std::memset(window.bytes + WindowBytes, 0, sizeof window.bytes - WindowBytes);
  } else {
    std::memset(window.bytes, 0, sizeof window.bytes);
    if (!text.empty()) std::memcpy(window.bytes, text.data(), text.size());
  }
  window.Classify();
  uint32_t stop = 0;
  // One result, returned as it is: built in the caller's place, where a copy of it made from its fields
  // just written would wait on them (a fifth of the time of a bad line's check).
  LineCheck check = Check(window, strict, stop);
  if (stop + 1 >= WindowBytes) check = Check(TextBytes{text}, strict, stop);
  return check;
}
