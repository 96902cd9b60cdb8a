// The fast scan, written once over a vector of bytes. A window of loads from the line's first byte gives
// one bit mask per byte class, and the record grammar is decided on the masks with a few integer
// operations and no branch per byte:
//   record line := digit+ blank+ digit+ '.' digit+ '.' digit+ '.' digit+ blank+ ('*' | namechar+) blank* (CR LF | LF)
// Seen as words (runs of non-blank bytes before the line end) a record line is exactly three words: the
// initial number (digits), the IP number (digits and three dots, each between two digits) and the DNS
// name ('*' alone, or name characters). Anything else is left to the step-by-step check.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "repair/fast_scan/fast_scan.h"

// Included by one file per instruction set, which defines Lanes first: a vector of Lanes::Bytes bytes
// with Load, Set, Add, Min, Equal, Or, AndNot and Bits (one bit per byte, from each byte's top bit).
namespace {

// The window is as wide as a machine word has bits: 64 bytes on 64-bit builds, 32 on 32-bit ones,
// where 64-bit masks would cost two registers each.
using Mask = std::conditional_t<sizeof(void*) == 8, uint64_t, uint32_t>;
constexpr uint32_t WindowBytes = 8 * sizeof(Mask);
constexpr uint32_t ChunkBytes = Lanes::Bytes;
using Vector = Lanes::Vector;

// Bytes of one class: (x - low) as unsigned is at most (high - low).
inline Vector InRange(Vector x, char low, char high) {
  const Vector offset = Lanes::Add(x, Lanes::Set(static_cast<char>(-low)));
  return Lanes::Equal(Lanes::Min(offset, Lanes::Set(static_cast<char>(high - low))), offset);
}
inline Vector Is(Vector x, char byte) { return Lanes::Equal(x, Lanes::Set(byte)); }
inline Vector Or(Vector a, Vector b) { return Lanes::Or(a, b); }

// The DNS-name characters most names are made of: letters, digits, '-' and '.', and '/' in the lax
// set. That is the whole strict set; the lax set's rarer '#', '@', '_', '~' and '*' are in ExtraNameBytes,
// looked at only for a line whose name holds a byte outside the common set. Exact, like the class
// table: no byte of 0x80 or above, no other punctuation.
template <bool Strict>
inline Vector CommonNameBytes(Vector x) {
  const Vector letters = InRange(Or(x, Lanes::Set(0x20)), 'a', 'z');
  const Vector dashToNine = InRange(x, '-', '9');  // '-', '.', '/', digits
  return Or(letters, Strict ? Lanes::AndNot(Is(x, '/'), dashToNine) : dashToNine);
}
inline Vector ExtraNameBytes(Vector x) {
  return Or(Or(Or(Is(x, '#'), Is(x, '@')), Or(Is(x, '_'), Is(x, '~'))), Is(x, '*'));
}
template <bool Strict>
inline Vector NameBytes(Vector x) {
  return Strict ? CommonNameBytes<true>(x) : Or(CommonNameBytes<false>(x), ExtraNameBytes(x));
}
inline Vector BlankBytes(Vector x) { return Or(Is(x, ' '), Is(x, '\t')); }
inline uint32_t Bits(Vector lanes) { return Lanes::Bits(lanes); }
inline Vector Load(const char* at) { return Lanes::Load(at); }

// One bit per byte of a window of WindowBytes bytes, bit i for the byte at offset i.
struct Window {
  Mask digit = 0, blank = 0, dot = 0, name = 0, lf = 0;  // name: the common name bytes
};

template <bool Strict>
inline Window Classify(const char* at) {
  Window window;
  for (uint32_t chunk = 0; chunk < WindowBytes / ChunkBytes; ++chunk) {
    const Vector x = Load(at + chunk * ChunkBytes);
    const uint32_t shift = chunk * ChunkBytes;
    window.digit |= Mask{Bits(InRange(x, '0', '9'))} << shift;
    window.blank |= Mask{Bits(BlankBytes(x))} << shift;
    window.dot |= Mask{Bits(Is(x, '.'))} << shift;
    window.name |= Mask{Bits(CommonNameBytes<Strict>(x))} << shift;
    window.lf |= Mask{Bits(Is(x, '\n'))} << shift;
  }
  return window;
}

// Only what the rest of a long line needs: its blanks, name bytes and LFs.
template <bool Strict>
inline Window ClassifyNameEnd(const char* at) {
  Window window;
  for (uint32_t chunk = 0; chunk < WindowBytes / ChunkBytes; ++chunk) {
    const Vector x = Load(at + chunk * ChunkBytes);
    const uint32_t shift = chunk * ChunkBytes;
    window.blank |= Mask{Bits(BlankBytes(x))} << shift;
    window.name |= Mask{Bits(CommonNameBytes<Strict>(x))} << shift;
    window.lf |= Mask{Bits(Is(x, '\n'))} << shift;
  }
  return window;
}

// The lax set's rarer name bytes in the window at at.
inline Mask ExtraNameMask(const char* at) {
  Mask extra = 0;
  for (uint32_t chunk = 0; chunk < WindowBytes / ChunkBytes; ++chunk) {
    extra |= Mask{Bits(ExtraNameBytes(Load(at + chunk * ChunkBytes)))} << (chunk * ChunkBytes);
  }
  return extra;
}

inline Mask Below(uint32_t bit) { return (Mask{1} << bit) - 1; }  // bit < WindowBytes
inline Mask DropLowest(Mask bits) { return bits & (bits - 1); }
template <typename Bits>
inline uint32_t Lowest(Bits bits) { return static_cast<uint32_t>(std::countr_zero(bits)); }

// The first two words of a record line, given the non-blank bytes nonBlank of the window (cut at the
// line end when it lies in the window): the initial number and the IP number, each well formed, and
// a third word behind them and no fourth. Returns the name start, or 0 when this is not proven.
inline uint32_t ProvePrefix(const Window& window, Mask nonBlank) {
  const Mask starts = nonBlank & ~(nonBlank << 1);
  const Mask second = DropLowest(starts);
  const Mask third = DropLowest(second);
  if ((starts & 1) == 0 || third == 0 || DropLowest(third) != 0) return 0;
  const uint32_t nameStart = Lowest(third);
  const Mask prefix = Below(nameStart);
  const Mask dots = window.dot & prefix;
  const Mask dot2 = DropLowest(DropLowest(dots));
  const bool digitsAndDots = (nonBlank & prefix & ~(window.digit | window.dot)) == 0;
  const bool dotsInIp = (dots & Below(Lowest(second))) == 0 && dot2 != 0 && DropLowest(dot2) == 0;
  const bool dotsBetweenDigits = ((dots << 1) & ~window.digit) == 0 && ((dots >> 1) & ~window.digit) == 0;
  return digitsAndDots && dotsInIp && dotsBetweenDigits ? nameStart : 0;
}

// Whether the bytes of the window at at that bytes marks are all DNS-name characters; nameMask marks
// the common ones among them.
template <bool Strict>
inline bool NameBytesGood(const char* at, Mask nameMask, Mask bytes) {
  const Mask outside = bytes & ~nameMask;
  if (Strict || outside == 0) return outside == 0;
  return (outside & ~ExtraNameMask(at)) == 0;
}

// Whether the line whose first LF is at offset lf of its window is good.
template <bool Strict>
inline bool ShortLineGood(const char* line, const Window& window, uint32_t lf) {
  if (lf == 0) return true;  // LF alone: an empty line
  const uint32_t contentEnd = lf - (line[lf - 1] == '\r' ? 1 : 0);
  if (contentEnd == 0) return true;  // CR LF alone
  const Mask nonBlank = Below(contentEnd) & ~window.blank;
  const uint32_t nameStart = ProvePrefix(window, nonBlank);
  if (nameStart == 0) return false;
  return line[nameStart] == '*' ? ((nonBlank >> nameStart) & 2) == 0  // the mark stands alone
                                : NameBytesGood<Strict>(line, window.name, nonBlank & ~Below(nameStart));
}

// A line that runs past the window: the prefix is decided there, then the name and the trailing blanks
// are followed chunk by chunk. Returns the line's length, or 0 when it is not proven good (a line too
// near the end of the data is left to the step-by-step check).
template <bool Strict>
uint32_t ProveLongLine(const char* line, const Window& window, uint32_t room) {
  // A CR as the window's last byte may begin the line end: it is followed from there.
  const bool crLast = line[WindowBytes - 1] == '\r';
  const Mask nonBlank = ~window.blank & (crLast ? Below(WindowBytes - 1) : ~Mask{0});
  const uint32_t nameStart = ProvePrefix(window, nonBlank);
  if (nameStart == 0) return 0;
  const bool mark = line[nameStart] == '*';
  if (mark ? ((nonBlank >> nameStart) & 2) != 0 : !NameBytesGood<Strict>(line, window.name, nonBlank & ~Below(nameStart))) {
    return 0;
  }
  uint32_t position = WindowBytes - (crLast ? 1 : 0);
  bool inName = !mark && !crLast && (nonBlank >> (WindowBytes - 1)) != 0;
  // Most long lines end in the next window: the rest of the name, if any, then only blanks.
  if (!crLast && room >= 2 * WindowBytes) {
    const Window next = ClassifyNameEnd<Strict>(line + WindowBytes);
    if (next.lf != 0) {
      const uint32_t lf = Lowest(next.lf);
      const uint32_t contentEnd = lf - (line[WindowBytes + lf - 1] == '\r' ? 1 : 0);
      const Mask rest = Below(contentEnd) & ~next.blank;
      const bool good = inName ? (rest & (rest + 1)) == 0 && NameBytesGood<Strict>(line + WindowBytes, next.name, rest)
                               : rest == 0;
      return good ? WindowBytes + lf + 1 : 0;
    }
  }
  for (;;) {
    if (position + ChunkBytes > room) return 0;
    const Vector x = Load(line + position);
    const uint32_t run = inName ? Bits(NameBytes<Strict>(x)) : Bits(BlankBytes(x));
    const uint32_t passed = static_cast<uint32_t>(std::countr_zero(~run));  // 16 when the whole chunk is in
    position += passed;
    if (passed == ChunkBytes) continue;
    if (!inName) break;
    inName = false;
  }
  // The blank run ended inside a whole chunk, so position < room; but it may end on the last byte of
  // the data, and a CR there has no byte after it to look at.
  if (line[position] == '\n') return position + 1;
  if (line[position] == '\r' && position + 1 < room && line[position + 1] == '\n') return position + 2;
  return 0;
}

// The next line's start is where the window's first LF says, whatever the check of this line takes:
// the check only decides whether the scan goes on, so the processor runs ahead into the next line.
template <bool Strict>
GoodRun Scan(const char* data, uint32_t size, uint32_t start, uint32_t stop) {
  // A line that starts below end has a whole window of data behind it.
  const uint32_t end = size < WindowBytes ? 0 : std::min(stop, size - WindowBytes + 1);
  uint32_t position = start;
  uint32_t lines = 0;
  while (position < end) {
    const char* line = data + position;
    const Window window = Classify<Strict>(line);
    if (window.lf != 0) {
      const uint32_t lf = Lowest(window.lf);
      if (!ShortLineGood<Strict>(line, window, lf)) break;
      position += lf + 1;
    } else {
      const uint32_t length = ProveLongLine<Strict>(line, window, size - position);
      if (length == 0) break;
      position += length;
    }
    ++lines;
  }
  return {position, lines};
}

}  // namespace
