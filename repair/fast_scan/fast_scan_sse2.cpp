// The fast scan on SSE2, the baseline of every x86 this program runs on, 32-bit Windows included.
#include <emmintrin.h>

#include "repair/fast_scan/fast_scan_variants.h"

namespace {

struct Lanes {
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

#include "repair/fast_scan/fast_scan_kernel.h"

// A bad line is short and rare: SSE2 chunks serve every build.
uint32_t FindLineEnd(const char* data, uint32_t size, uint32_t start) {
  uint32_t position = start;
  for (; size - position >= ChunkBytes; position += ChunkBytes) {
    const Vector x = Load(data + position);
    const uint32_t ends = Bits(Or(Or(Is(x, '\0'), Is(x, '\r')), Is(x, '\n')));
    if (ends != 0) return position + Lowest(ends);
  }
  while (position < size && data[position] != '\0' && data[position] != '\r' && data[position] != '\n') ++position;
  return position;
}

GoodRun ScanGoodLinesSse2(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  return strict ? Scan<true>(data, size, start, stop) : Scan<false>(data, size, start, stop);
}
