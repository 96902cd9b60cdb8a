// The vector operations of the builds on SSE2 and SSSE3 (fast_scan_sse2.cpp, fast_scan_ssse3.cpp): each
// defines its Lanes from Sse2Lanes before it includes the kernel.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

// Two 64-bit masks side by side in one vector, one for each of two segments: the mask arithmetic of the
// scan on them does two lanes' work in one instruction, and on 32-bit builds keeps it out of the few
// general registers.
struct Duo {
  __m128i v;
  static constexpr size_t Count = 2;
  Duo() : v(_mm_setzero_si128()) {}
  Duo(uint64_t bits) : v(_mm_unpacklo_epi64(Lane(bits), Lane(bits))) {}  // implicit, as a number reads as a mask
  explicit Duo(const uint64_t (&lanes)[2]) : v(_mm_unpacklo_epi64(Lane(lanes[0]), Lane(lanes[1]))) {}
  // A 64-bit value into the low lane from its two 32-bit halves, register to register: on 32-bit builds a
  // value put together in memory from two stores and loaded at once waits for both stores to retire.
  static __m128i Lane(uint64_t bits) {
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(static_cast<uint32_t>(bits))),
                              _mm_cvtsi32_si128(static_cast<int>(static_cast<uint32_t>(bits >> 32))));
  }
  explicit Duo(__m128i bits) : v(bits) {}
  static Duo Where(uint32_t lanes) {  // all ones in lane i where bit i of lanes is set, else zeros
    const __m128i bits = _mm_set_epi32(2, 2, 1, 1);  // both halves of a lane alike: SSE2 compares 32 bits
    return Duo(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int>(lanes)), bits), bits));
  }
  void Store(uint64_t (&lanes)[2]) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), v); }
};
inline Duo operator&(Duo a, Duo b) { return Duo(_mm_and_si128(a.v, b.v)); }
inline Duo operator|(Duo a, Duo b) { return Duo(_mm_or_si128(a.v, b.v)); }
inline Duo operator~(Duo a) { return Duo(_mm_xor_si128(a.v, _mm_set1_epi32(-1))); }
inline Duo operator+(Duo a, Duo b) { return Duo(_mm_add_epi64(a.v, b.v)); }
inline Duo operator<<(Duo a, uint32_t count) { return Duo(_mm_slli_epi64(a.v, static_cast<int>(count))); }
inline Duo operator>>(Duo a, uint32_t count) { return Duo(_mm_srli_epi64(a.v, static_cast<int>(count))); }
inline Duo& operator|=(Duo& a, Duo b) { return a = a | b; }
inline Duo& operator&=(Duo& a, Duo b) { return a = a & b; }
inline bool Any(Duo a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a.v, _mm_setzero_si128())) != 0xFFFF; }

// The vector of the SSE2 builds: sixteen bytes.
struct Sse2Lanes {
  using Side = Duo;
  using Vector = __m128i;
  static constexpr uint32_t Bytes = 16;
  static Vector Load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
  static Vector Set(char byte) { return _mm_set1_epi8(byte); }
  static Vector Add(Vector a, Vector b) { return _mm_add_epi8(a, b); }
  static Vector Min(Vector a, Vector b) { return _mm_min_epu8(a, b); }
  static Vector Equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static Vector AndNot(Vector a, Vector b) { return _mm_andnot_si128(a, b); }  // b without a
  // Bits set in a mask, without POPCNT, which the baseline instruction set lacks.
  static uint32_t Count(uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<uint32_t>((bits * 0x0101010101010101u) >> 56);
  }
  static uint32_t Count(uint32_t bits) {
    bits -= (bits >> 1) & 0x55555555u;
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0fu;
    return (bits * 0x01010101u) >> 24;
  }
  static uint32_t Bits(Vector lanes) { return static_cast<uint32_t>(_mm_movemask_epi8(lanes)); }
};

}  // namespace
