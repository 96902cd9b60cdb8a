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
#include <initializer_list>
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
inline auto Bits(Vector lanes) { return Lanes::Bits(lanes); }  // 32 bits, or 64 where a vector holds 64 bytes
inline Vector Is(Vector x, char byte) { return Lanes::Equal(x, Lanes::Set(byte)); }
inline Vector Or(Vector a, Vector b) { return Lanes::Or(a, b); }
template <typename Bits>
inline uint32_t Lowest(Bits bits) {  // bits != 0
  return static_cast<uint32_t>(std::countr_zero(bits));
}
inline uint32_t Highest(Mask bits) { return TopBit - static_cast<uint32_t>(std::countl_zero(bits)); }  // bits != 0
inline Mask Below(uint32_t bit) { return (Mask{1} << bit) - 1; }  // bit < BlockBytes
// The top bit of a mask, or of each 64-bit lane of masks side by side, as bit 0.
template <typename M>
inline M Top(M bits) {
  if constexpr (std::is_integral_v<M>) {
    return bits >> (8 * sizeof(M) - 1);
  } else {
    return bits >> 63;
  }
}
inline bool Any(Mask bits) { return bits != 0; }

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

// The classes of one block: M is a Mask, or where the instruction set lends itself to it, the masks of
// four blocks side by side (Lanes::Quad).
template <typename M>
struct BlockOf {
  M digit{}, word{}, dot{}, name{}, star{}, cr{}, lf{};  // word: neither blank, CR nor LF; name: common name bytes
};
using Block = BlockOf<Mask>;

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
  if constexpr (requires(Vector v) { L::EqualBits(v, v); }) {
    // Where a comparison gives a whole block's mask (AVX-512): the class bytes as below, then one
    // instruction a class.
    const Vector x = Load(at);
    const Vector classes = L::And(L::Shuffle(L::Table(ShuffleByLow<Strict>), x),
                                  L::Shuffle(L::Table(ShuffleByHigh), L::And(L::ShiftRight4(x), L::Set(0x0F))));
    b.digit = L::Bits(classes);
    b.word = L::NoneBits(classes, L::Set(static_cast<char>(ShuffleBlankOrEnd)));
    b.dot = L::EqualBits(x, L::Set('.'));
    b.name = ~L::NoneBits(classes, L::Set(static_cast<char>(ShuffleName)));
    b.star = L::EqualBits(x, L::Set('*'));
    b.cr = L::EqualBits(x, L::Set('\r'));
    b.lf = L::EqualBits(x, L::Set('\n'));
    return b;
  } else if constexpr (requires(Vector v) { L::Shuffle(v, v); }) {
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

template <typename L = Lanes>
inline Mask ExtraNameMask(const char* at) {
  if constexpr (requires(Vector v) { L::EqualBits(v, v); }) {
    const Vector x = Load(at);
    return L::EqualBits(x, L::Set('#')) | L::EqualBits(x, L::Set('@')) | L::EqualBits(x, L::Set('_')) |
           L::EqualBits(x, L::Set('~'));
  }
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
template <typename M>
struct CarryOf {
  M lf{1}, word{}, cr{}, dot{}, mark{};
  M second{}, third{}, dot1{}, dot2{}, dot3{};
};
using Carry = CarryOf<Mask>;

// One step of the carries below: the first stop above each bit of from, into found (from's bits are
// not stops, and a stop lies above each of them before the next bit of from); returns the bits the
// carry ran over on its way, from included. carry says whether a carry from the block before runs on
// into this one, and is set to whether one runs on into the next: then the bits it ran over reach the
// top. (That is the carry out of the addition wherever no two carries meet, as in every block with no
// error; a block with an error is the scan's last.)
template <typename M>
[[gnu::always_inline]] inline M CarryToNextStop(M from, M stops, M& carry, M& found) {
  const M sum = ~stops + from + carry;
  found = sum & stops;
  const M passed = ~(sum | stops);
  carry = Top(passed);
  return passed;
}

// The error bits of a block, given what the blocks before it left in carry, which it updates;
// extraNames() gives the lax set's rarer name bytes of the block, when they are needed.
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
template <bool Strict, typename M, typename ExtraNames>
[[gnu::always_inline]] inline M BlockErrors(const BlockOf<M>& b, CarryOf<M>& carry, ExtraNames extraNames) {
  const M lineStart = (b.lf << 1) | carry.lf;
  const M starts = b.word & ~((b.word << 1) | carry.word);
  const M later = starts & ~lineStart;  // the start of each word but a line's first
  M error = (((b.cr << 1) | carry.cr) & ~b.lf) | (lineStart & ~(b.digit | b.lf | b.cr));
  const M stops = later | b.lf;
  M second{}, third{};
  const M number = CarryToNextStop(starts & lineStart, stops, carry.second, second);  // the first word and blanks after it
  const M thirdStops = stops & ~second;
  const M ipPart = CarryToNextStop(second, thirdStops, carry.third, third);  // the second word and blanks after it
  error |= (second | third) & b.lf;      // fewer than three words
  error |= later & ~(second | third);    // a fourth word
  const M ip = second & later;
  // From the IP number's first byte, the next three stops among the dots, later word starts and LFs
  // are dots: it has three at least. The carries run beside the one that finds the name.
  const M dotStops = b.dot | thirdStops;
  M dot1{}, dot2{}, dot3{};
  CarryToNextStop(ip, dotStops, carry.dot1, dot1);
  const M dot2Stops = dotStops & ~dot1;
  CarryToNextStop(dot1, dot2Stops, carry.dot2, dot2);
  CarryToNextStop(dot2, dot2Stops & ~dot2, carry.dot3, dot3);
  const M firstThree = dot1 | dot2 | dot3;
  const M dots = b.dot & ipPart;
  error |= firstThree & ~dots;  // fewer than three: a word start or an LF among them
  error |= dots & ~firstThree;   // more than three
  error |= ip & ~b.digit;
  error |= ((dots << 1) | carry.dot) & ~b.digit;  // no dot ends the IP number, none follows another
  const M namePart = ~(number | ipPart);
  // Digits in the initial number, digits and dots in the IP number, name bytes in the name.
  M outside = b.word & ~(b.digit | dots | (b.name & namePart));
  // The mark stands alone at the name's start: no word byte follows it; in the strict set no '*' stands
  // anywhere else.
  const M mark = b.star & third & later;
  error |= ((mark << 1) | carry.mark) & b.word;
  if (Strict) error |= b.star & ~mark;
  // The lax set's rarer bytes lie outside the common name bytes: looked at only for a block with a
  // byte outside them.
  if (!Strict && Any(outside)) outside &= ~(extraNames() & namePart);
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

// The hardware's prefetch follows a stream of loads only within a page: a hint a page ahead keeps the
// loads of a file in RAM from waiting on memory at each page's start. (A prefetch never faults, so it
// may point past the data.)
constexpr uint32_t PrefetchAhead = 4096;

// Where the instruction set holds several 64-bit masks in one vector (Lanes::Side: four with AVX2, two
// with SSE2, whose 64-bit lanes spare the 32-bit build its few general registers), ScanSteps checks the
// lines as that many segments side by side (SegmentSteps). A segment begins at a line start and ends at
// another, so each lane starts as the scan does, and starts so again after each bad line it meets.
// ScanGoodLines, which ends at the first bad line, goes one block at a time. (Tests and fuzzers reach
// the segments with small sizes: the builds named "...SmallSegments".)
template <typename L>
concept HasSide = requires { typename L::Side; };
constexpr uint32_t SegmentBytes = 16 * 1024;
constexpr uint32_t SoloBytes = 4 * 1024;
constexpr uint32_t LaneBytes = 64;  // a lane's bytes at a time: one bit each of a 64-bit mask

// The first line start from offset from on, below limit, that follows an LF and is not an LF itself:
// whatever the lines before it were, good or bad, a line begins there (a bad line takes the LFs right
// after it, and no more). limit when there is none.
inline uint32_t SegmentStart(const char* data, uint32_t from, uint32_t limit) {
  if (from >= limit) return limit;
  const void* found = std::memchr(data + from, '\n', limit - from);
  if (found == nullptr) return limit;
  uint32_t at = static_cast<uint32_t>(static_cast<const char*>(found) - data) + 1;
  while (at < limit && data[at] == '\n') ++at;
  return at;
}

// Where the scan goes on after the bad line at from, a line start below limit: just after the line's
// first CR or LF and every LF right after it, where the next line begins (a bad line ends so); where it
// ends at a zero byte, or runs on to limit, the next SegmentStart. (A line the scan stops at is always bad,
// and it is the line at the start of the LF-ended stretch the scan found a fault in: it ends either at
// a CR on its own, which no good line does, or with the stretch.) Not above limit.
inline uint32_t AfterBadLine(const char* data, uint32_t from, uint32_t limit) {
  const uint32_t end = FindLineEnd(data, limit, from);
  if (end >= limit || data[end] == '\0') return SegmentStart(data, from, limit);
  uint32_t at = end + 1;
  while (at < limit && data[at] == '\n') ++at;
  return at;
}

// AfterBadLine(data, from, limit) for a from in or after the 64 bytes at position, whose CRs and LFs cr
// and lf hold: read off the masks where the line's end and the first byte after the LFs that follow it
// both lie in those bytes, looked for in the data otherwise. The masks do not show a zero byte: where one
// ends the line first, this goes on after its CR or LF all the same, and the text has ended before that.
inline uint32_t AfterBadLineIn(const char* data, uint32_t from, uint32_t limit, uint32_t position, uint64_t cr,
                               uint64_t lf) {
  if (from >= position) {
    const uint64_t ends = (cr | lf) & (~uint64_t{0} << (from - position));
    if (ends != 0) {
      const uint64_t others = ~lf & ~((uint64_t{2} << std::countr_zero(ends)) - 1);
      if (others != 0) return std::min(position + static_cast<uint32_t>(std::countr_zero(others)), limit);
    }
  }
  return AfterBadLine(data, from, limit);
}

// The last line start like those of SegmentStart above after and below limit; limit when there is none.
// Reads back from limit: over part of a line, as a rule.
inline uint32_t LastSegmentStart(const char* data, uint32_t after, uint32_t limit) {
  for (uint32_t at = limit - 1; at > after; --at) {
    if (data[at - 1] == '\n' && data[at] != '\n') return at;
  }
  return limit;
}

// A lane's mask from the masks of its two blocks, on builds whose blocks are 32 bytes.
inline uint64_t JoinBlocks(Mask low, Mask high) { return uint64_t{low} | uint64_t{high} << (BlockBytes % 64); }

// The classes of the 64 bytes at at, one block or two.
struct LaneClasses {
  uint64_t digit, word, dot, name, star, cr, lf;
};
template <bool Strict>
[[gnu::always_inline]] inline LaneClasses ClassifyLane(const char* at) {
  if constexpr (BlockBytes == LaneBytes) {
    const Block b = Classify<Strict>(at);
    return {b.digit, b.word, b.dot, b.name, b.star, b.cr, b.lf};
  } else {
    const Block low = Classify<Strict>(at), high = Classify<Strict>(at + BlockBytes);
    return {JoinBlocks(low.digit, high.digit), JoinBlocks(low.word, high.word), JoinBlocks(low.dot, high.dot),
            JoinBlocks(low.name, high.name),   JoinBlocks(low.star, high.star), JoinBlocks(low.cr, high.cr),
            JoinBlocks(low.lf, high.lf)};
  }
}
inline uint64_t ExtraNameLane(const char* at) {
  if constexpr (BlockBytes == LaneBytes) {
    return ExtraNameMask(at);
  } else {
    return JoinBlocks(ExtraNameMask(at), ExtraNameMask(at + BlockBytes));
  }
}

// The vector of one field of every lane's classes.
template <typename S, size_t N>
[[gnu::always_inline]] inline S Field(const LaneClasses (&lanes)[N], uint64_t LaneClasses::* field) {
  uint64_t values[N];
  for (size_t i = 0; i < N; ++i) values[i] = lanes[i].*field;
  return S(values);
}

// The segments bounds[i] to bounds[i + 1] side by side, 64 bytes of each at a time, their masks in the
// lanes, so that one pass over the mask arithmetic serves them all. Each lane reads on past the bad lines
// it meets: a bad line ends a step of its own (fast_scan.h), and the lane starts afresh after it
// (AfterBadLineIn), its carries as at a scan's start.
// Lane i writes its steps to steps[i * room, i * room + counts[i]) and stops early, at the end of its
// last step, once room of them are written; it ends at ends[i], and lines[i] counts the good lines from
// its last step on (all of them, when it ends at bounds[i + 1]). Reads no further than 63 bytes past the
// last bound.
template <bool Strict, typename L = Lanes>
void SegmentSteps(const char* data, const uint32_t (&bounds)[L::Side::Count + 1], ScanStep* steps, uint32_t room,
                  uint32_t (&counts)[L::Side::Count], uint32_t (&ends)[L::Side::Count],
                  uint32_t (&lines)[L::Side::Count]) {
  using S = typename L::Side;
  constexpr size_t N = S::Count;
  uint32_t position[N], runStart[N];  // runStart: where the lane's run of good lines began
  for (size_t i = 0; i < N; ++i) {
    position[i] = runStart[i] = bounds[i];
    ends[i] = bounds[i + 1];
    counts[i] = lines[i] = 0;
  }
  uint64_t lastLfs[N] = {};  // the LFs of each lane's last block before its position, none after a start
  CarryOf<S> carry;
  for (;;) {
    // The blocks of 64 bytes that every lane that has not ended holds whole before its end; at the edge,
    // where one holds less, a block with its bits past the end masked off.
    uint32_t blocks = ~uint32_t{0};
    for (size_t i = 0; i < N; ++i) {
      if (position[i] != ends[i]) blocks = std::min(blocks, (ends[i] - position[i]) / LaneBytes);
    }
    if (blocks == ~uint32_t{0}) return;  // every lane has ended
    const bool edge = blocks == 0;
    if (edge) blocks = 1;
    const char* at[N];
    uint64_t inside[N];  // the bits of each lane's 64 bytes that lie before its end
    uint32_t stride[N];
    uint32_t live = 0;   // bit i for a lane that has not ended
    for (size_t i = 0; i < N; ++i) {
      const uint32_t left = ends[i] - position[i];
      at[i] = data + (left != 0 ? position[i] : bounds[i]);  // a lane that has ended reads its start again
      inside[i] = left >= LaneBytes ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
      stride[i] = left != 0 ? LaneBytes : 0;
      live |= left != 0 ? 1u << i : 0;
    }
    const S mask = edge ? S(inside) : S::Where(live);
    LaneClasses classes[N];
    S error;
    uint32_t block = 0;
    for (; block < blocks; ++block) {
      for (size_t i = 0; i < N; ++i) {
        __builtin_prefetch(at[i] + PrefetchAhead);
        classes[i] = ClassifyLane<Strict>(at[i]);
      }
      const BlockOf<S> side{Field<S>(classes, &LaneClasses::digit), Field<S>(classes, &LaneClasses::word),
                            Field<S>(classes, &LaneClasses::dot),   Field<S>(classes, &LaneClasses::name),
                            Field<S>(classes, &LaneClasses::star),  Field<S>(classes, &LaneClasses::cr),
                            Field<S>(classes, &LaneClasses::lf)};
      error = BlockErrors<Strict>(side, carry, [&at] {
                uint64_t extra[S::Count];
                for (size_t i = 0; i < S::Count; ++i) extra[i] = ExtraNameLane(at[i]);
                return S(extra);
              }) & mask;
      if (Any(error)) break;
      for (size_t i = 0; i < N; ++i) {
        lines[i] += L::Count(classes[i].lf & inside[i]);
        lastLfs[i] = classes[i].lf;
        at[i] += stride[i];
      }
    }
    for (size_t i = 0; i < N; ++i) position[i] = std::min(position[i] + block * stride[i], ends[i]);
    if (block == blocks) continue;
    // A block with an error bit in some lane: the lanes without one go on past it; each with one hands
    // its bad line on and starts afresh after it.
    uint64_t bits[N];
    error.Store(bits);
    uint32_t fresh = 0;  // bit i for a lane that starts afresh
    for (size_t i = 0; i < N; ++i) {
      if (bits[i] == 0) {
        lines[i] += L::Count(classes[i].lf & inside[i]);
        lastLfs[i] = classes[i].lf;
        position[i] = std::min(position[i] + stride[i], ends[i]);
        continue;
      }
      // The LFs below the lowest error bit end good lines; the bad line begins after the last of them, or
      // after the last LF of the block before when there is none (else after a longer stretch of its own).
      const uint64_t passed = classes[i].lf & ((bits[i] & (uint64_t{0} - bits[i])) - 1);
      const uint32_t line = passed != 0      ? position[i] + LaneBytes - static_cast<uint32_t>(std::countl_zero(passed))
                            : lastLfs[i] != 0 ? position[i] - static_cast<uint32_t>(std::countl_zero(lastLfs[i]))
                                              : EndBefore(data, runStart[i], position[i]);
      const uint32_t next = AfterBadLineIn(data, line, ends[i], position[i], classes[i].cr, classes[i].lf);
      steps[i * room + counts[i]++] = {line, lines[i] + L::Count(passed), next};
      lines[i] = 0;
      lastLfs[i] = 0;
      position[i] = runStart[i] = next;
      if (counts[i] == room) ends[i] = next;
      fresh |= 1u << i;
    }
    const S keep = ~S::Where(fresh);
    carry = {(carry.lf & keep) | (S::Where(fresh) & S(uint64_t{1})),
             carry.word & keep,  carry.cr & keep,    carry.dot & keep,   carry.mark & keep, carry.second & keep,
             carry.third & keep, carry.dot1 & keep,  carry.dot2 & keep,  carry.dot3 & keep};
  }
}

// The steps of a scan (ScanSteps in fast_scan.h) as they are written: the good lines of stretches that
// hold nothing else are held back and added to the next stretch, so stretches side by side become one.
struct StepWriter {
  ScanStep* steps;
  uint32_t room;  // places for stretches that end in lines for the check; one more is kept for the last
  uint32_t count = 0;
  uint32_t lines = 0;  // good lines since the last stretch written
  void Good(uint32_t goodLines) { lines += goodLines; }
  void Check(uint32_t goodEnd, uint32_t goodLines, uint32_t checkEnd) {
    steps[count++] = {goodEnd, lines + goodLines, checkEnd};
    lines = 0;
  }
  bool Full() const { return count == room; }
  uint32_t End(uint32_t at) {
    steps[count++] = {at, lines, at};
    return count;
  }
};

// The scan reads whole blocks up to the end of the data; the last, shorter one is copied into a block
// of zero bytes (a zero byte is in no class, so the line it cuts short is not passed over). A line is
// passed over when its LF lies below the first error bit, and, for the stop, when it begins below stop:
// up to and including the first LF at stop - 1 or later.
// With a writer (ScanSteps, one block at a time), a bad line in a block that the data goes on after is
// handed over in the same block where the masks show where the line after it begins, below limit, and
// the writer has room: the good lines before it and the bad line are written, and the scan goes on in
// that block from there, its bytes before that taken as LFs that end no line and its carries as at a
// start. Otherwise it stops at the bad line, as without a writer, and the caller takes it.
template <bool Strict>
GoodRun Scan(const char* data, uint32_t size, uint32_t start, uint32_t stop, StepWriter* out = nullptr,
             uint32_t limit = 0) {
  if (start >= std::min(stop, size)) return {start, 0};
  const uint32_t lastStart = std::min(stop, size) - 1;  // where the last line passed over may begin, at most
  Carry carry;
  uint32_t position = start;
  uint32_t runStart = start;  // where the scan last began afresh: no line begins between it and its LF
  uint32_t lines = 0;
  // Blocks that end before lastStart: the data goes on after them, and every LF in them may end a line
  // that is passed over.
  for (; uint64_t{position} + BlockBytes <= lastStart; position += BlockBytes) {
    const char* at = data + position;
    __builtin_prefetch(at + PrefetchAhead);
    Block block = Classify<Strict>(at);
    Mask fake = 0;  // bytes before where the scan began afresh in this block, taken as LFs
    Mask error = BlockErrors<Strict>(block, carry, [at] { return ExtraNameMask(at); });
    while (error != 0) {
      const Mask passed = block.lf & ((error & (Mask{0} - error)) - 1);  // the LFs below the lowest error bit
      if (passed == 0) return {EndBefore(data, runStart, position), lines};
      const uint32_t line = position + Highest(passed) + 1;
      lines += Lanes::Count(passed & ~fake);
      if (out == nullptr || out->Full() || data[line] == '\0') return {line, lines};
      // Where the line after the bad one begins: after the first CR or LF from its start on and the LFs
      // right after it, when the block shows both.
      const Mask ends = (block.cr | block.lf) & ~Below(line - position);
      if (ends == 0) return {line, lines};
      const Mask others = ~block.lf & ~Below(Lowest(ends)) & ~(Mask{1} << Lowest(ends));
      if (others == 0 || position + Lowest(others) >= limit) return {line, lines};
      const uint32_t next = position + Lowest(others);
      out->Good(lines);
      out->Check(line, 0, next);
      lines = 0;
      runStart = next;
      fake = Below(next - position);
      block.lf |= fake;
      for (Mask* other : {&block.digit, &block.word, &block.dot, &block.name, &block.star, &block.cr}) *other &= ~fake;
      carry = Carry{};
      error = BlockErrors<Strict>(block, carry, [at, fake] { return ExtraNameMask(at) & ~fake; });
    }
    lines += Lanes::Count(block.lf & ~fake);
  }
  // The blocks from the one that holds lastStart on, up to the first LF at lastStart or later; the last,
  // shorter block of the data in a copy.
  uint32_t end = EndBefore(data, runStart, position);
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
    const Mask error = BlockErrors<Strict>(block, carry, [at] { return ExtraNameMask(at); });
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

// The most steps a lane holds, and the least bytes of the segments side by side that end a stretch.
constexpr uint32_t LaneRoom = 128;
constexpr uint32_t LastSegmentBytes = 256;

// From at, the line start, up to the first line that begins at until or later, one block at a time;
// after each bad line below the last line start before limit (that is below until) it goes on after
// it (AfterBadLine). Returns false when it stopped at a bad line it leaves, or the writer is full.
template <bool Strict>
bool StepsOneBlockAtATime(const char* data, uint32_t size, uint32_t until, uint32_t limit, StepWriter& out,
                          uint32_t& at) {
  for (;;) {
    const GoodRun run = Scan<Strict>(data, size, at, until, &out, limit);
    out.Good(run.lines);
    at = run.end;
    if (at >= until || at >= size || data[at] == '\0') return true;
    const uint32_t next = AfterBadLine(data, at, limit);
    if (next >= limit || out.Full()) return false;
    out.Check(at, 0, next);
    at = next;
  }
}

// The steps from start to stop (ScanSteps in fast_scan.h). The first Solo bytes go one block at a time;
// where they held bad lines so thick that a segment's would fill half a lane's Room steps, the rest does
// too, as it does from the first lane whose room fills: lanes that start afresh every few lines do not
// pay. Otherwise the rest goes as segments side by side, up to Segment bytes each, and what is too short
// for them one block at a time again.
template <bool Strict, uint32_t Solo, uint32_t Segment, uint32_t Room, typename L = Lanes>
uint32_t Steps(const char* data, uint32_t size, uint32_t start, uint32_t stop, ScanStep* steps, uint32_t capacity) {
  StepWriter out{steps, capacity - 1};
  uint32_t at = start;
  const uint32_t end = std::min(stop, size);
  if (at >= end) return out.End(at);
  if (!StepsOneBlockAtATime<Strict>(data, size, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{start} + Solo, end)), end, out, at))
    return out.End(at);
  if constexpr (HasSide<L>) {
    using S = typename L::Side;
    constexpr size_t N = S::Count;
    constexpr uint32_t Last = std::min(LastSegmentBytes, Segment);
    // Lines begin at the bounds, and a lane's 64 bytes at its last position lie inside the data.
    const uint32_t limit = size > LaneBytes ? std::min(end, size - LaneBytes) : 0;
    // A stretch of bad lines every n bytes fills half a lane's room in Room / 2 * n bytes.
    const bool thick = uint64_t{at - start} * Room / 2 < uint64_t{out.count} * Segment;
    while (at < limit && !thick) {
      const uint32_t room = std::min(Room, (out.room - out.count) / static_cast<uint32_t>(N));
      const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(Segment, (limit - at) / N));
      if (room == 0 || length < Last) break;
      uint32_t bounds[N + 1] = {at};
      for (size_t i = 1; i <= N; ++i) {
        bounds[i] = SegmentStart(data, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{bounds[i - 1]} + length, limit)), limit);
      }
      if (bounds[N] >= limit) bounds[N] = LastSegmentStart(data, bounds[N - 1], limit);
      if (bounds[N] >= limit) break;
      uint32_t counts[N], ends[N], lines[N];
      ScanStep* lanes = steps + out.count;
      SegmentSteps<Strict, L>(data, bounds, lanes, room, counts, ends, lines);
      // The lanes' steps in order, each moved down to where the writer is (never above where it lies);
      // from a lane that stopped early on, the rest goes one block at a time.
      bool full = false;
      for (size_t i = 0; i < N && !full; ++i) {
        for (uint32_t k = 0; k < counts[i]; ++k) {
          const ScanStep step = lanes[i * room + k];
          out.Check(step.goodEnd, step.lines, step.checkEnd);
        }
        full = ends[i] != bounds[i + 1];
        at = ends[i];
        if (!full) out.Good(lines[i]);
      }
      if (full) break;
    }
  }
  StepsOneBlockAtATime<Strict>(data, size, end, end, out, at);
  return out.End(at);
}

// The scans in either character set, as each build exports them.
inline GoodRun ScanIn(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  return strict ? Scan<true>(data, size, start, stop) : Scan<false>(data, size, start, stop);
}
// ScanSteps with the sizes it ships with, or with segments of 64 bytes from the first byte on and room for
// two steps a lane, so that texts a test or a fuzzer can make go through what long runs of lines do.
template <uint32_t Solo = SoloBytes, uint32_t Segment = SegmentBytes, uint32_t Room = LaneRoom>
uint32_t StepsIn(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                 uint32_t capacity) {
  return strict ? Steps<true, Solo, Segment, Room>(data, size, start, stop, steps, capacity)
                : Steps<false, Solo, Segment, Room>(data, size, start, stop, steps, capacity);
}
constexpr uint32_t SmallSolo = 0, SmallSegment = LaneBytes, SmallRoom = 2;

}  // namespace
