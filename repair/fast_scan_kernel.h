// The fast scan, written once over a vector of bytes. Each byte is classified once, a block at a time,
// into one bit mask per byte class; a line's window of masks is joined from the block it begins in and
// the next, and the record grammar is decided on the masks with a few integer operations, no branch per byte:
//   record line := digit+ blank+ digit+ '.' digit+ '.' digit+ '.' digit+ blank+ ('*' | namechar+) blank* (CR LF | LF)
// Seen as words (runs of non-blank bytes before the line end) a record line is exactly three words: the
// initial number (digits), the IP number (digits and three dots, each between two digits) and the DNS
// name ('*' alone, or name characters). Anything else is left to the step-by-step check.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "fast_scan.h"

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

// The lax set's rarer name bytes in the window at at.
inline Mask ExtraNameMask(const char* at) {
  Mask extra = 0;
  for (uint32_t chunk = 0; chunk < WindowBytes / ChunkBytes; ++chunk) {
    extra |= Mask{Bits(ExtraNameBytes(Load(at + chunk * ChunkBytes)))} << (chunk * ChunkBytes);
  }
  return extra;
}

// The window that begins offset bytes into the block first, next being the block after it.
inline Mask Join(Mask first, Mask next, uint32_t offset) {
  return (first >> offset) | ((next << 1) << (WindowBytes - 1 - offset));  // offset < WindowBytes
}
inline Window Join(const Window& first, const Window& next, uint32_t offset) {
  return {Join(first.digit, next.digit, offset), Join(first.blank, next.blank, offset),
          Join(first.dot, next.dot, offset), Join(first.name, next.name, offset), Join(first.lf, next.lf, offset)};
}

inline Mask Below(uint32_t bit) { return (Mask{1} << bit) - 1; }  // bit < WindowBytes
inline Mask DropLowest(Mask bits) { return bits & (bits - 1); }
inline uint32_t Lowest(Mask bits) { return static_cast<uint32_t>(std::countr_zero(bits)); }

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

// Whether the name bytes from nameStart on, up to where nonBlank ends, are all DNS-name characters.
template <bool Strict>
inline bool NameBytesGood(const char* line, const Window& window, Mask nonBlank, uint32_t nameStart) {
  const Mask outside = nonBlank & ~Below(nameStart) & ~window.name;
  if (Strict || outside == 0) return outside == 0;
  return (outside & ~ExtraNameMask(line)) == 0;
}

// A line whose LF lies in the window. Returns its length, or 0 when it is not proven good.
template <bool Strict>
inline uint32_t ProveShortLine(const char* line, const Window& window) {
  const uint32_t lf = Lowest(window.lf);
  if (lf == 0) return 1;  // LF alone: an empty line
  const uint32_t contentEnd = lf - (line[lf - 1] == '\r' ? 1 : 0);
  if (contentEnd == 0) return 2;  // CR LF alone
  const Mask nonBlank = Below(contentEnd) & ~window.blank;
  const uint32_t nameStart = ProvePrefix(window, nonBlank);
  if (nameStart == 0) return 0;
  const bool nameGood = line[nameStart] == '*' ? ((nonBlank >> nameStart) & 2) == 0  // the mark stands alone
                                               : NameBytesGood<Strict>(line, window, nonBlank, nameStart);
  return nameGood ? lf + 1 : 0;
}

// A line that runs past the window: the prefix is decided there, then the name and the trailing blanks
// are followed chunk by chunk. Returns the line's length, or 0 when it is not proven good (the mark,
// rare in so long a line, is left to the step-by-step check, as is a line too near the end of the data).
template <bool Strict>
uint32_t ProveLongLine(const char* line, const Window& window, uint32_t room) {
  const Mask nonBlank = ~window.blank;
  const uint32_t nameStart = ProvePrefix(window, nonBlank);
  if (nameStart == 0 || line[nameStart] == '*' || !NameBytesGood<Strict>(line, window, nonBlank, nameStart)) return 0;
  uint32_t position = WindowBytes;
  bool inName = (nonBlank >> (WindowBytes - 1)) != 0;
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
  // The blanks were looked at in a whole chunk from where the name ended, so position + 1 < room.
  if (line[position] == '\n') return position + 1;
  if (line[position] == '\r' && line[position + 1] == '\n') return position + 2;
  return 0;
}

// Each byte is classified once, a block of WindowBytes at a time; a line's window is joined from the
// block it begins in and the next one.
template <bool Strict>
GoodRun Scan(const char* data, uint32_t size, uint32_t start, uint32_t stop) {
  if (start >= stop || size < 2 * WindowBytes || start > size - 2 * WindowBytes) return {start, 0};
  const uint32_t lastBlock = size - 2 * WindowBytes;  // blocks at base and base + WindowBytes lie in the data
  uint32_t base = start;
  Window block = Classify<Strict>(data + base);
  Window next = Classify<Strict>(data + base + WindowBytes);
  uint32_t position = start;
  uint32_t lines = 0;
  while (position < stop) {
    uint32_t offset = position - base;
    if (offset >= WindowBytes) {
      const bool adjacent = offset < 2 * WindowBytes;
      base = adjacent ? base + WindowBytes : position;
      if (base > lastBlock) break;
      block = adjacent ? next : Classify<Strict>(data + base);
      next = Classify<Strict>(data + base + WindowBytes);
      offset = position - base;
    }
    const char* line = data + position;
    const Window window = Join(block, next, offset);
    const uint32_t length = window.lf != 0 ? ProveShortLine<Strict>(line, window)
                                           : ProveLongLine<Strict>(line, window, size - position);
    if (length == 0) break;
    position += length;
    ++lines;
  }
  return {position, lines};
}

}  // namespace
