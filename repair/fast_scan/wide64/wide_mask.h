// The wide step's masks on 64-bit builds: 128 bits, one per byte of a 128-byte window, held in two
// words with the carries between them. CMake puts this folder or wide32/ on the include path.
// Two plain words rather than the compiler's 128-bit integer: GCC keeps the halves of each such
// integer in a pair of registers it cannot split, and with a dozen masks alive it spills and reloads
// them through the stack at nearly every operation; each word of a pair is a register of its own.
#pragma once

#include <cstdint>

struct WideMask {
  uint64_t low = 0;   // bytes 0 to 63
  uint64_t high = 0;  // bytes 64 to 127
  constexpr WideMask() = default;
  constexpr WideMask(uint64_t bits) : low(bits) {}  // implicit: a number reads as a mask, as an integer would
  constexpr WideMask(uint64_t lowBits, uint64_t highBits) : low(lowBits), high(highBits) {}
};

constexpr WideMask operator~(WideMask a) { return {~a.low, ~a.high}; }
constexpr WideMask operator&(WideMask a, WideMask b) { return {a.low & b.low, a.high & b.high}; }
constexpr WideMask operator|(WideMask a, WideMask b) { return {a.low | b.low, a.high | b.high}; }
constexpr WideMask& operator|=(WideMask& a, WideMask b) { return a = a | b; }
constexpr WideMask& operator&=(WideMask& a, WideMask b) { return a = a & b; }
constexpr bool operator==(WideMask a, WideMask b) { return ((a.low ^ b.low) | (a.high ^ b.high)) == 0; }
// The carry out of the low word goes into the high one, as in one 128-bit addition.
constexpr WideMask operator+(WideMask a, WideMask b) {
  const uint64_t low = a.low + b.low;
  return {low, a.high + b.high + (low < a.low ? 1u : 0u)};
}
constexpr WideMask operator-(WideMask a, WideMask b) {
  return {a.low - b.low, a.high - b.high - (a.low < b.low ? 1u : 0u)};
}
// Shifts by count bits, count below 128.
constexpr WideMask operator<<(WideMask a, uint32_t count) {
  if (count >= 64) return {0, a.low << (count - 64)};
  if (count == 0) return a;
  return {a.low << count, (a.high << count) | (a.low >> (64 - count))};
}
constexpr WideMask operator>>(WideMask a, uint32_t count) {
  if (count >= 64) return {a.high >> (count - 64), 0};
  if (count == 0) return a;
  return {(a.low >> count) | (a.high << (64 - count)), a.high >> count};
}

inline uint64_t WideLow(WideMask bits) { return bits.low; }
inline uint64_t WideHigh(WideMask bits) { return bits.high; }
inline WideMask MakeWide(uint64_t low, uint64_t high) { return {low, high}; }
