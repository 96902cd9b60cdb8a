// The fast scan, written once over a vector of bytes. A window of loads from a line's first byte gives
// one bit mask per byte class, and the record grammar is decided on the masks with integer operations
// and no branch per byte: for all the lines that end in a wide window at once (the wide step below),
// and one line at a time for the rest (a line longer than the wide window, the lines near the end).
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
#include "wide_mask.h"  // wide64/ or wide32/, as CMake chooses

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
#pragma GCC unroll 4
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
#pragma GCC unroll 4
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
#pragma GCC unroll 4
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

// The wide step: one classified window of WideBytes bytes from a line's first byte decides every line
// that ends in it at once. Each check below is a few operations on whole masks, so the lines of the
// window are checked together and none is looked at by itself:
// - a line starts after each LF; it must start with a digit, or be empty (LF, or CR LF);
// - a CR must be followed by LF;
// - words are runs of bytes that are not blank, CR or LF; a line holds exactly three, found by carry
//   propagation: adding a word's start bit to the complement of the stops (later word starts and LFs)
//   carries it up to the next stop, which is the next word's start, or the line's LF when there is none;
// - adding a word's start bit to the word mask clears that one word: so each word's bytes are masked
//   out and checked against its class (digits; digits and dots; name bytes or the mark alone), and the
//   IP number's three dots are counted by three more carries.
// A fault leaves at least one error bit in its own line and disturbs only the bits above it (carries
// run upwards), so every line that ends below the lowest error bit is good.
constexpr uint32_t WideBytes = 8 * sizeof(WideMask);

inline uint32_t CountBits(WideMask bits) { return Lanes::Count(WideLow(bits)) + Lanes::Count(WideHigh(bits)); }
inline uint32_t LowestWide(WideMask bits) {  // bits != 0, here and below
  return WideLow(bits) != 0 ? Lowest(WideLow(bits)) : 64 + Lowest(WideHigh(bits));
}
inline uint32_t HighestWide(WideMask bits) {
  const auto highest = [](uint64_t half) { return 63 - static_cast<uint32_t>(std::countl_zero(half)); };
  return WideHigh(bits) != 0 ? 64 + highest(WideHigh(bits)) : highest(WideLow(bits));
}

// One bit per byte of a wide window, bit i for the byte at offset i.
struct WideWindow {
  WideMask digit = 0, word = 0, dot = 0, name = 0, cr = 0, lf = 0;  // name: the common name bytes
};

// 64 bytes at a time, with shifts fixed at compile time.
struct Window64 {
  uint64_t digit = 0, word = 0, dot = 0, name = 0, cr = 0, lf = 0;  // word: neither blank, CR nor LF
};

// Where the instruction set has a byte shuffle (AVX2: Lanes::Shuffle; SSE2 has none, it came with
// SSSE3), one class byte per byte from two table lookups, one by each half of the byte: a class bit is
// set where both halves allow it. Every class is one or two such rectangles of the byte table; a byte
// from 0x80 up looks up nothing (the shuffle gives 0 for an index with its top bit set).
enum ShuffleClass : uint8_t {
  ShuffleDot = 1 << 1,     // '.'
  ShuffleLowA = 1 << 2,    // 'A' to 'O', 'a' to 'o'
  ShuffleLowB = 1 << 3,    // 'P' to 'Z', 'p' to 'z'
  ShufflePunct = 1 << 4,   // '-', and '/' in the lax set
  ShuffleSpace = 1 << 5,   // ' '
  ShuffleControl = 1 << 6, // tab, LF, CR
  ShuffleDigit = 1 << 7,   // '0' to '9': the top bit, which Bits reads as it is
};
constexpr uint8_t ShuffleName = ShuffleDigit | ShuffleDot | ShuffleLowA | ShuffleLowB | ShufflePunct;
constexpr uint8_t ShuffleBlankOrEnd = ShuffleSpace | ShuffleControl;

// The classes a byte's low four bits allow, and those its high four bits allow.
template <bool Strict>
constexpr uint8_t ShuffleByLow[16] = {
    ShuffleDigit | ShuffleLowB | ShuffleSpace,                                                 // 0
    ShuffleDigit | ShuffleLowA | ShuffleLowB, ShuffleDigit | ShuffleLowA | ShuffleLowB,        // 1, 2
    ShuffleDigit | ShuffleLowA | ShuffleLowB, ShuffleDigit | ShuffleLowA | ShuffleLowB,        // 3, 4
    ShuffleDigit | ShuffleLowA | ShuffleLowB, ShuffleDigit | ShuffleLowA | ShuffleLowB,        // 5, 6
    ShuffleDigit | ShuffleLowA | ShuffleLowB, ShuffleDigit | ShuffleLowA | ShuffleLowB,        // 7, 8
    ShuffleDigit | ShuffleLowA | ShuffleLowB | ShuffleControl,                                  // 9: '9', tab
    ShuffleLowA | ShuffleLowB | ShuffleControl,                                                 // A: LF
    ShuffleLowA, ShuffleLowA,                                                                   // B, C
    ShuffleLowA | ShufflePunct | ShuffleControl,                                                // D: '-', CR
    ShuffleLowA | ShuffleDot,                                                                   // E: '.'
    static_cast<uint8_t>(ShuffleLowA | (Strict ? 0 : ShufflePunct)),                            // F: '/'
};
constexpr uint8_t ShuffleByHigh[16] = {
    ShuffleControl, 0, ShuffleDot | ShufflePunct | ShuffleSpace, ShuffleDigit,  // 0x00, 0x10, 0x20, 0x30
    ShuffleLowA,    ShuffleLowB, ShuffleLowA,  ShuffleLowB,                     // 0x40 to 0x70
    0, 0, 0, 0, 0, 0, 0, 0};

template <bool Strict, typename L = Lanes>
inline Window64 Classify64(const char* at) {
  Window64 w;
  if constexpr (requires(Vector v) { L::Shuffle(v, v); }) {
    const Vector byLow = L::Table(ShuffleByLow<Strict>);
    const Vector byHigh = L::Table(ShuffleByHigh);
    const Vector zero = L::Set(0);
#pragma GCC unroll 4
    for (uint32_t chunk = 0; chunk < 64 / ChunkBytes; ++chunk) {
      const Vector x = Load(at + chunk * ChunkBytes);
      const uint32_t shift = chunk * ChunkBytes;
      const Vector classes = L::And(L::Shuffle(byLow, x), L::Shuffle(byHigh, L::And(L::ShiftRight4(x), L::Set(0x0F))));
      w.digit |= uint64_t{Bits(classes)} << shift;
      w.word |= uint64_t{Bits(L::Equal(L::And(classes, L::Set(static_cast<char>(ShuffleBlankOrEnd))), zero))} << shift;
      w.dot |= uint64_t{Bits(Is(x, '.'))} << shift;
      w.name |= uint64_t{Bits(L::Equal(L::And(classes, L::Set(static_cast<char>(ShuffleName))), zero))} << shift;
      w.cr |= uint64_t{Bits(Is(x, '\r'))} << shift;
      w.lf |= uint64_t{Bits(Is(x, '\n'))} << shift;
    }
    w.name = ~w.name;
    return w;
  }
#pragma GCC unroll 4
  for (uint32_t chunk = 0; chunk < 64 / ChunkBytes; ++chunk) {
    const Vector x = Load(at + chunk * ChunkBytes);
    const uint32_t shift = chunk * ChunkBytes;
    const Vector cr = Is(x, '\r');
    const Vector lf = Is(x, '\n');
    w.digit |= uint64_t{Bits(InRange(x, '0', '9'))} << shift;
    w.word |= uint64_t{Bits(Or(BlankBytes(x), Or(cr, lf)))} << shift;
    w.dot |= uint64_t{Bits(Is(x, '.'))} << shift;
    w.name |= uint64_t{Bits(CommonNameBytes<Strict>(x))} << shift;
    w.cr |= uint64_t{Bits(cr)} << shift;
    w.lf |= uint64_t{Bits(lf)} << shift;
  }
  w.word = ~w.word;
  return w;
}

inline WideWindow Join(const Window64& low, const Window64& high) {
  const auto join = [](uint64_t l, uint64_t h) { return MakeWide(l, h); };
  return {join(low.digit, high.digit), join(low.word, high.word), join(low.dot, high.dot),
          join(low.name, high.name),   join(low.cr, high.cr),     join(low.lf, high.lf)};
}

template <bool Strict>
inline WideWindow ClassifyWide(const char* at) {
  if constexpr (WideBytes == 128) {
    return Join(Classify64<Strict>(at), Classify64<Strict>(at + 64));
  } else {
    WideWindow w;
#pragma GCC unroll 4
    for (uint32_t chunk = 0; chunk < WideBytes / ChunkBytes; ++chunk) {
      const Vector x = Load(at + chunk * ChunkBytes);
      const uint32_t shift = chunk * ChunkBytes;
      const Vector cr = Is(x, '\r');
      const Vector lf = Is(x, '\n');
      w.digit |= WideMask{Bits(InRange(x, '0', '9'))} << shift;
      w.word |= WideMask{Bits(Or(BlankBytes(x), Or(cr, lf)))} << shift;
      w.dot |= WideMask{Bits(Is(x, '.'))} << shift;
      w.name |= WideMask{Bits(CommonNameBytes<Strict>(x))} << shift;
      w.cr |= WideMask{Bits(cr)} << shift;
      w.lf |= WideMask{Bits(lf)} << shift;
    }
    w.word = ~w.word;
    return w;
  }
}

inline WideMask StarMaskWide(const char* at) {
  WideMask star = 0;
#pragma GCC unroll 8
  for (uint32_t chunk = 0; chunk < WideBytes / ChunkBytes; ++chunk) {
    star |= WideMask{Bits(Is(Load(at + chunk * ChunkBytes), '*'))} << (chunk * ChunkBytes);
  }
  return star;
}

inline WideMask ExtraNameMaskWide(const char* at) {
  WideMask extra = 0;
#pragma GCC unroll 8
  for (uint32_t chunk = 0; chunk < WideBytes / ChunkBytes; ++chunk) {
    extra |= WideMask{Bits(ExtraNameBytes(Load(at + chunk * ChunkBytes)))} << (chunk * ChunkBytes);
  }
  return extra;
}

// The first stop above each bit of from: from's bits are not stops, and a stop lies above each of them
// before the next bit of from.
inline WideMask NextStop(WideMask from, WideMask stops) { return (~stops + from) & stops; }

// The error bits of the window at at. Those above its last LF belong to the line that runs on past the
// window, whose masks are cut short: the caller leaves them out.
template <bool Strict>
inline WideMask WideErrors(const char* at, const WideWindow& w) {
  const WideMask lf = w.lf;
  const WideMask cr = w.cr;
  const WideMask lineStart = (lf << 1) | 1;
  const WideMask word = w.word;
  const WideMask later = word & ~(word << 1) & ~lineStart;  // the start of each word but a line's first
  WideMask error = (cr & ~(lf >> 1)) | (lineStart & ~(w.digit | lf | cr));
  const WideMask first = lineStart & word;
  const WideMask stops = later | lf;
  const WideMask second = NextStop(first, stops);
  const WideMask thirdStops = stops & ~second;
  const WideMask third = NextStop(second, thirdStops);
  error |= (second | third) & lf;       // fewer than three words
  error |= later & ~(second | third);   // a fourth word
  const WideMask ip = second & later;
  const WideMask name = third & later;
  const WideMask afterIp = word + ip;
  const WideMask ipBytes = word & ~afterIp;
  const WideMask nameBytes = word & ~(word + name);
  const WideMask dots = w.dot & ipBytes;
  // Digits in the initial number, digits and dots in the IP number (the bytes of a fourth word are
  // errors anyway), and a dot between two digits.
  error |= word & ~(dots | nameBytes | w.digit);
  error |= dots & ~((w.digit << 1) & (w.digit >> 1));
  const WideMask ipEnd = afterIp & ~word;
  const WideMask dotStops = dots | ipEnd;
  const WideMask dot1 = NextStop(ip, dotStops);
  const WideMask dot2 = NextStop(dot1, dotStops & ~dot1);
  const WideMask dot3 = NextStop(dot2, dotStops & ~(dot1 | dot2));
  error |= (dot1 | dot2 | dot3) & ipEnd;  // fewer than three dots
  error |= dots & ~(dot1 | dot2 | dot3);  // more than three
  // The mark and the lax set's rarer bytes lie outside the common name bytes: looked at only for a
  // window with a name that holds a byte outside them.
  WideMask outside = nameBytes & ~w.name;
  if (outside != 0) {
    const WideMask mark = StarMaskWide(at) & name;
    error |= (mark << 1) & word;  // the mark stands alone
    outside &= ~mark;
    if (!Strict && outside != 0) outside &= ~ExtraNameMaskWide(at);
  }
  return error | outside;
}

// The wide step clears the lines that end in its window together and starts the next window at the
// first line it did not clear; the step line by line below serves a line longer than the window and
// the lines too near stop or the end of the data for a whole window. The next line's start in the step
// line by line is where the window's first LF says, whatever the check of this line takes: the check
// only decides whether the scan goes on, so the processor runs ahead into the next line.

// The data is read in order, but each window's address waits on the check of the one before, so the
// loads cannot run ahead by themselves: a hint a page ahead keeps them from waiting on memory (without
// it the 64-bit pass on a 256 MiB file in RAM took about 15 % longer).
constexpr uint32_t PrefetchAhead = 4096;

template <bool Strict>
GoodRun Scan(const char* data, uint32_t size, uint32_t start, uint32_t stop) {
  // A line that starts below end has a whole window of data behind it; one below wideEnd a wide one,
  // and every line that ends in that window begins below stop.
  const uint32_t end = size < WindowBytes ? 0 : std::min(stop, size - WindowBytes + 1);
  const uint32_t wideStop = std::min(stop, size);
  const uint32_t wideEnd = wideStop < WideBytes ? 0 : wideStop - WideBytes + 1;
  uint32_t position = start;
  uint32_t lines = 0;
  while (position < wideEnd) {
    const char* at = data + position;
    __builtin_prefetch(at + PrefetchAhead);
    const WideWindow wide = ClassifyWide<Strict>(at);
    if (wide.lf != 0) {
      const uint32_t last = HighestWide(wide.lf);
      const WideMask error = WideErrors<Strict>(at, wide);
      const uint32_t lowest = error == 0 ? WideBytes : LowestWide(error);
      if (lowest > last) {  // no error, or only in the line that runs on past the window
        position += last + 1;
        lines += CountBits(wide.lf);
        continue;
      }
      const WideMask cleared = wide.lf & ((WideMask{1} << lowest) - 1);
      if (cleared != 0) {
        position += HighestWide(cleared) + 1;
        lines += CountBits(cleared);
      }
      return {position, lines};
    }
    const uint32_t length = ProveLongLine<Strict>(at, Classify<Strict>(at), size - position);
    if (length == 0) return {position, lines};
    position += length;
    ++lines;
  }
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
