// The fast scan, written once over a vector of bytes. It reads the data one block at a time, in
// order, from a line's first byte: each block is classified into one bit mask per byte class and the
// record grammar is decided on the masks with integer operations and no branch per byte, for every
// line in the block at once. What a line that runs on past a block needs of it (a shift's top bit,
// an addition's carry) is handed to the next block, so a block's loads never wait on the check of the
// one before, every byte is classified once, and a line of any length is decided the same way.
//   record line := digit+ blank+ digit+ '.' digit+ '.' digit+ '.' digit+ blank+ ('*' | namechar+) blank* (CR LF | LF)
// Seen as words (runs of bytes that are neither blank, CR nor LF) a record line is exactly three words:
// the initial number (digits), the IP number (digits and three dots, each between two digits) and the
// DNS name ('*' alone, or name characters).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "repair/fast_scan/fast_scan.h"

// Included by one file per instruction set, which defines Lanes first: a vector of Lanes::Bytes bytes
// with Load, Set, Add, Min, Equal, Or, AndNot, Bits (one bit per byte, from each byte's top bit) and
// Count; and where the instruction set has a byte shuffle, Shuffle, Table, And and ShiftRight4.
namespace {

// A block is as wide as a machine word has bits: 64 bytes on 64-bit builds, 32 on 32-bit ones, where
// 64-bit masks would cost two registers each. Bit i of a mask stands for byte i of the block.
using Mask = std::conditional_t<sizeof(void*) == 8, uint64_t, uint32_t>;
constexpr uint32_t BlockBytes = 8 * sizeof(Mask);
constexpr uint32_t ChunkBytes = Lanes::Bytes;
constexpr uint32_t TopBit = BlockBytes - 1;
using Vector = Lanes::Vector;

inline Vector Load(const char* at) { return Lanes::Load(at); }
inline uint32_t Bits(Vector lanes) { return Lanes::Bits(lanes); }
inline Vector Is(Vector x, char byte) { return Lanes::Equal(x, Lanes::Set(byte)); }
inline Vector Or(Vector a, Vector b) { return Lanes::Or(a, b); }
template <typename Bits>
inline uint32_t Lowest(Bits bits) {  // bits != 0
  return static_cast<uint32_t>(std::countr_zero(bits));
}
inline uint32_t Highest(Mask bits) { return TopBit - static_cast<uint32_t>(std::countl_zero(bits)); }  // bits != 0
inline Mask Below(uint32_t bit) { return (Mask{1} << bit) - 1; }  // bit < BlockBytes
inline Mask Top(Mask bits) { return bits >> TopBit; }

// Bytes of one class: (x - low) as unsigned is at most (high - low).
inline Vector InRange(Vector x, char low, char high) {
  const Vector offset = Lanes::Add(x, Lanes::Set(static_cast<char>(-low)));
  return Lanes::Equal(Lanes::Min(offset, Lanes::Set(static_cast<char>(high - low))), offset);
}

// The bytes most names are made of: letters, digits, '-' and '.', '/' in the lax set, and '*' (the mark,
// and a name character of the lax set), which the checks of the name tell apart. With the mark that is
// the whole strict set; the lax set's rarer '#', '@', '_' and '~' are in ExtraNameBytes, looked at only
// for a block with a byte outside the common set. Exact, like the class table: no byte of 0x80 or above,
// no other punctuation.
template <bool Strict>
inline Vector CommonNameBytes(Vector x) {
  const Vector letters = InRange(Or(x, Lanes::Set(0x20)), 'a', 'z');
  const Vector dashToNine = InRange(x, '-', '9');  // '-', '.', '/', digits
  return Or(Or(letters, Is(x, '*')), Strict ? Lanes::AndNot(Is(x, '/'), dashToNine) : dashToNine);
}
inline Vector ExtraNameBytes(Vector x) { return Or(Or(Is(x, '#'), Is(x, '@')), Or(Is(x, '_'), Is(x, '~'))); }

// The classes of one block.
struct Block {
  Mask digit = 0, word = 0, dot = 0, name = 0, star = 0, cr = 0, lf = 0;  // word: neither blank, CR nor LF; name: common name bytes
};

// Where the instruction set has a byte shuffle (AVX2: Lanes::Shuffle; SSE2 has none, it came with
// SSSE3), one class byte per byte from two table lookups, one by each half of the byte: a class bit is
// set where both halves allow it. Every class is one or two such rectangles of the byte table; a byte
// from 0x80 up looks up nothing (the shuffle gives 0 for an index with its top bit set).
enum ShuffleClass : uint8_t {
  ShuffleDot = 1 << 1,     // '.'
  ShuffleLowA = 1 << 2,    // 'A' to 'O', 'a' to 'o'
  ShuffleLowB = 1 << 3,    // 'P' to 'Z', 'p' to 'z'
  ShufflePunct = 1 << 4,   // '-', '*', and '/' in the lax set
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
    ShuffleLowA | ShuffleLowB | ShufflePunct | ShuffleControl,                                  // A: '*', LF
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
[[gnu::always_inline]] inline Block Classify(const char* at) {
  Block b;
  if constexpr (requires(Vector v) { L::Shuffle(v, v); }) {
    const Vector byLow = L::Table(ShuffleByLow<Strict>);
    const Vector byHigh = L::Table(ShuffleByHigh);
    const Vector zero = L::Set(0);
#pragma GCC unroll 4
    for (uint32_t chunk = 0; chunk < BlockBytes / ChunkBytes; ++chunk) {
      const Vector x = Load(at + chunk * ChunkBytes);
      const uint32_t shift = chunk * ChunkBytes;
      const Vector classes = L::And(L::Shuffle(byLow, x), L::Shuffle(byHigh, L::And(L::ShiftRight4(x), L::Set(0x0F))));
      b.digit |= Mask{Bits(classes)} << shift;
      b.word |= Mask{Bits(L::Equal(L::And(classes, L::Set(static_cast<char>(ShuffleBlankOrEnd))), zero))} << shift;
      b.dot |= Mask{Bits(Is(x, '.'))} << shift;
      b.name |= Mask{Bits(L::Equal(L::And(classes, L::Set(static_cast<char>(ShuffleName))), zero))} << shift;
      b.star |= Mask{Bits(Is(x, '*'))} << shift;
      b.cr |= Mask{Bits(Is(x, '\r'))} << shift;
      b.lf |= Mask{Bits(Is(x, '\n'))} << shift;
    }
    b.name = ~b.name;
    return b;
  }
#pragma GCC unroll 4
  for (uint32_t chunk = 0; chunk < BlockBytes / ChunkBytes; ++chunk) {
    const Vector x = Load(at + chunk * ChunkBytes);
    const uint32_t shift = chunk * ChunkBytes;
    const Vector cr = Is(x, '\r');
    const Vector lf = Is(x, '\n');
    b.digit |= Mask{Bits(InRange(x, '0', '9'))} << shift;
    b.word |= Mask{Bits(Or(Or(Is(x, ' '), Is(x, '\t')), Or(cr, lf)))} << shift;
    b.dot |= Mask{Bits(Is(x, '.'))} << shift;
    b.name |= Mask{Bits(CommonNameBytes<Strict>(x))} << shift;
    b.star |= Mask{Bits(Is(x, '*'))} << shift;
    b.cr |= Mask{Bits(cr)} << shift;
    b.lf |= Mask{Bits(lf)} << shift;
  }
  b.word = ~b.word;
  return b;
}

inline Mask ExtraNameMask(const char* at) {
  Mask extra = 0;
#pragma GCC unroll 4
  for (uint32_t chunk = 0; chunk < BlockBytes / ChunkBytes; ++chunk) {
    extra |= Mask{Bits(ExtraNameBytes(Load(at + chunk * ChunkBytes)))} << (chunk * ChunkBytes);
  }
  return extra;
}

// What one block hands the next, each as 0 or 1: the top bits that checks of a byte and the byte before
// it need, and whether each carry below runs on. As the scan begins, the byte before the first is a
// line end and nothing runs on.
struct Carry {
  Mask lf = 1, word = 0, cr = 0, dot = 0, mark = 0;
  Mask second = 0, third = 0, dot1 = 0, dot2 = 0, dot3 = 0;
};

// One step of the carries below: the first stop above each bit of from, into found (from's bits are
// not stops, and a stop lies above each of them before the next bit of from); returns the bits the
// carry ran over on its way, from included. carry says whether a carry from the block before runs on
// into this one, and is set to whether one runs on into the next: then the bits it ran over reach the
// top. (That is the carry out of the addition wherever no two carries meet, as in every block with no
// error; a block with an error is the scan's last.)
inline Mask CarryToNextStop(Mask from, Mask stops, Mask& carry, Mask& found) {
  const Mask sum = ~stops + from + carry;
  found = sum & stops;
  const Mask passed = ~(sum | stops);
  carry = Top(passed);
  return passed;
}

// The error bits of the block at at, given what the blocks before it left in carry, which it updates.
// Each check is a few operations on whole masks, so the lines of a block are checked together and none
// is looked at by itself:
// - a line starts after each LF; it must start with a digit, or be empty (LF, or CR LF); a CR must be
//   followed by LF;
// - a line holds exactly three words, found by carry propagation: adding a word's start bit to the
//   complement of the stops (later word starts and LFs) carries it up to the next stop, which is the
//   next word's start, or the line's LF when there is none; the bits the carry cleared on its way are
//   the word and the blanks after it, so each word's bytes are checked against its class (digits;
//   digits and dots; name bytes or the mark alone);
// - the IP number begins with a digit and has one after each dot, and three more carries, from its
//   start through its dots, find that the third dot is its last.
// A fault leaves at least one error bit in its own line, at or before its LF (a check of the byte after
// another, such as the LF after a CR, marks the later byte), and disturbs only the bits above it
// (carries run upwards): so every line whose LF lies below the lowest error bit is good.
template <bool Strict>
[[gnu::always_inline]] inline Mask BlockErrors(const char* at, const Block& b, Carry& carry) {
  const Mask lineStart = (b.lf << 1) | carry.lf;
  const Mask starts = b.word & ~((b.word << 1) | carry.word);
  const Mask later = starts & ~lineStart;  // the start of each word but a line's first
  Mask error = (((b.cr << 1) | carry.cr) & ~b.lf) | (lineStart & ~(b.digit | b.lf | b.cr));
  const Mask stops = later | b.lf;
  Mask second = 0, third = 0;
  const Mask number = CarryToNextStop(starts & lineStart, stops, carry.second, second);  // the first word and blanks after it
  const Mask thirdStops = stops & ~second;
  const Mask ipPart = CarryToNextStop(second, thirdStops, carry.third, third);  // the second word and blanks after it
  error |= (second | third) & b.lf;      // fewer than three words
  error |= later & ~(second | third);    // a fourth word
  const Mask ip = second & later;
  // From the IP number's first byte, the next three stops among the dots, later word starts and LFs
  // are dots: it has three at least. The carries run beside the one that finds the name.
  const Mask dotStops = b.dot | thirdStops;
  Mask dot1 = 0, dot2 = 0, dot3 = 0;
  CarryToNextStop(ip, dotStops, carry.dot1, dot1);
  const Mask dot2Stops = dotStops & ~dot1;
  CarryToNextStop(dot1, dot2Stops, carry.dot2, dot2);
  CarryToNextStop(dot2, dot2Stops & ~dot2, carry.dot3, dot3);
  const Mask firstThree = dot1 | dot2 | dot3;
  const Mask dots = b.dot & ipPart;
  error |= firstThree & ~dots;  // fewer than three: a word start or an LF among them
  error |= dots & ~firstThree;   // more than three
  error |= ip & ~b.digit;
  error |= ((dots << 1) | carry.dot) & ~b.digit;  // no dot ends the IP number, none follows another
  const Mask namePart = ~(number | ipPart);
  // Digits in the initial number, digits and dots in the IP number, name bytes in the name.
  Mask outside = b.word & ~(b.digit | dots | (b.name & namePart));
  // The mark stands alone at the name's start: no word byte follows it; in the strict set no '*' stands
  // anywhere else.
  const Mask mark = b.star & third & later;
  error |= ((mark << 1) | carry.mark) & b.word;
  if (Strict) error |= b.star & ~mark;
  // The lax set's rarer bytes lie outside the common name bytes: looked at only for a block with a
  // byte outside them.
  if (!Strict && outside != 0) outside &= ~(ExtraNameMask(at) & namePart);
  carry.lf = Top(b.lf);
  carry.word = Top(b.word);
  carry.cr = Top(b.cr);
  carry.dot = Top(dots);
  carry.mark = Top(mark);
  return error | outside;
}

// The end of the last line passed over before the block at position, whose blocks from start on held
// no error: just after the last LF before it, or start when there is none. Looked for only when a block
// stops the scan before its own first LF, so it reads back over part of one line.
inline uint32_t EndBefore(const char* data, uint32_t start, uint32_t position) {
  while (position > start && data[position - 1] != '\n') --position;
  return position;
}

// The scan reads whole blocks up to the end of the data; the last, shorter one is copied into a block
// of zero bytes (a zero byte is in no class, so the line it cuts short is not passed over). A line is
// passed over when its LF lies below the first error bit, and, for the stop, when it begins below stop:
// up to and including the first LF at stop - 1 or later.
template <bool Strict>
GoodRun Scan(const char* data, uint32_t size, uint32_t start, uint32_t stop) {
  if (start >= std::min(stop, size)) return {start, 0};
  const uint32_t lastStart = std::min(stop, size) - 1;  // where the last line passed over may begin, at most
  Carry carry;
  uint32_t position = start;
  uint32_t lines = 0;
  // Blocks that end before lastStart: the data goes on after them, and every LF in them may end a line
  // that is passed over.
  for (; uint64_t{position} + BlockBytes <= lastStart; position += BlockBytes) {
    const char* at = data + position;
    const Block block = Classify<Strict>(at);
    const Mask error = BlockErrors<Strict>(at, block, carry);
    if (error != 0) {
      const Mask passed = block.lf & ((error & (Mask{0} - error)) - 1);  // the LFs below the lowest error bit
      if (passed == 0) return {EndBefore(data, start, position), lines};
      return {position + Highest(passed) + 1, lines + Lanes::Count(passed)};
    }
    lines += Lanes::Count(block.lf);
  }
  // The blocks from the one that holds lastStart on, up to the first LF at lastStart or later; the last,
  // shorter block of the data in a copy.
  uint32_t end = EndBefore(data, start, position);
  char tail[BlockBytes];
  for (;;) {
    const uint32_t left = size - position;
    const char* at = data + position;
    if (left < BlockBytes) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, at, left);
      at = tail;
    }
    const Block block = Classify<Strict>(at);
    const Mask error = BlockErrors<Strict>(at, block, carry);
    Mask passed = block.lf & ((error & (Mask{0} - error)) - 1);
    const Mask beyond = block.lf & ~Below(position < lastStart ? lastStart - position : 0);
    if (beyond != 0) passed &= beyond ^ (beyond - 1);
    if (passed != 0) {
      lines += Lanes::Count(passed);
      end = position + Highest(passed) + 1;
    }
    if (error != 0 || beyond != 0 || left <= BlockBytes) return {end, lines};
    position += BlockBytes;
  }
}

}  // namespace
