// The vector operations of the builds on AVX2 and AVX-512 (fast_scan_avx2.cpp, for 64-bit and 32-bit x86;
// fast_scan_avx512.cpp, for 64-bit x86): each defines its Lanes from what it takes of these before it
// includes the kernel.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

// Four 64-bit masks side by side in one vector, one for each of four blocks: the mask arithmetic of the
// scan on them does four blocks' work in one instruction.
struct Quad {
  __m256i v;
  Quad() : v(_mm256_setzero_si256()) {}
  Quad(uint64_t bits) : v(_mm256_set1_epi64x(static_cast<long long>(bits))) {}  // implicit, as a number reads as a mask
  static constexpr size_t Count = 4;
  explicit Quad(const uint64_t (&lanes)[4])
      : v(_mm256_set_epi64x(static_cast<long long>(lanes[3]), static_cast<long long>(lanes[2]),
                            static_cast<long long>(lanes[1]), static_cast<long long>(lanes[0]))) {}
  explicit Quad(__m256i bits) : v(bits) {}
  static Quad Where(uint32_t lanes) {  // all ones in lane i where bit i of lanes is set, else zeros
    const __m256i bits = _mm256_set_epi64x(8, 4, 2, 1);
    return Quad(_mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(lanes), bits), bits));
  }
  void Store(uint64_t (&lanes)[4]) const { _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), v); }
};
inline Quad operator&(Quad a, Quad b) { return Quad(_mm256_and_si256(a.v, b.v)); }
inline Quad operator|(Quad a, Quad b) { return Quad(_mm256_or_si256(a.v, b.v)); }
inline Quad operator~(Quad a) { return Quad(_mm256_xor_si256(a.v, _mm256_set1_epi64x(-1))); }
inline Quad operator+(Quad a, Quad b) { return Quad(_mm256_add_epi64(a.v, b.v)); }
inline Quad operator<<(Quad a, uint32_t count) { return Quad(_mm256_slli_epi64(a.v, static_cast<int>(count))); }
inline Quad operator>>(Quad a, uint32_t count) { return Quad(_mm256_srli_epi64(a.v, static_cast<int>(count))); }
inline Quad& operator|=(Quad& a, Quad b) { return a = a | b; }
inline Quad& operator&=(Quad& a, Quad b) { return a = a & b; }
inline bool Any(Quad a) { return _mm256_testz_si256(a.v, a.v) == 0; }

// The vector of the AVX2 build: 32 bytes.
struct Avx2Lanes {
  using Side = Quad;
  using Vector = __m256i;
  static constexpr uint32_t Bytes = 32;
  static Vector Load(const char* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
  static Vector Set(char byte) { return _mm256_set1_epi8(byte); }
  static Vector Add(Vector a, Vector b) { return _mm256_add_epi8(a, b); }
  static Vector Min(Vector a, Vector b) { return _mm256_min_epu8(a, b); }
  static Vector Equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static Vector AndNot(Vector a, Vector b) { return _mm256_andnot_si256(a, b); }  // b without a
  // Bits set in a mask, by POPCNT (two of them on 32-bit builds).
  static uint32_t Count(uint64_t bits) { return static_cast<uint32_t>(__builtin_popcountll(bits)); }
  static uint32_t Count(uint32_t bits) { return static_cast<uint32_t>(__builtin_popcount(bits)); }
  static uint32_t Bits(Vector lanes) { return static_cast<uint32_t>(_mm256_movemask_epi8(lanes)); }
  // The byte shuffle: each byte of index picks a byte of table by its low four bits, 0 where its top
  // bit is set; table holds the same 16 bytes in both halves.
  static Vector Shuffle(Vector table, Vector index) { return _mm256_shuffle_epi8(table, index); }
  static Vector Table(const uint8_t (&entries)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
  }
  static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  static Vector ShiftRight4(Vector x) { return _mm256_srli_epi16(x, 4); }  // with bits of the next byte, masked off after
};

}  // namespace
