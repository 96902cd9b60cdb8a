// The fast scan on AVX-512 (F, BW and VL), with BMI1 and BMI2 for the mask arithmetic: a block of 64
// bytes is one vector, and a comparison of its bytes gives the block's whole 64-bit mask at once, so a
// class costs one instruction where AVX2 needs a comparison and a move per half. The masks of four
// segments side by side go in the lanes of a 256-bit vector, as with AVX2. Built with those
// instructions enabled, for 64-bit x86 only, and called only where the processor has them
// (fast_scan_x64.cpp).
#include "repair/fast_scan/fast_scan_variants.h"
#include "repair/fast_scan/lanes_avx2.h"

namespace {

struct Lanes {
  using Side = Quad;
  using Vector = __m512i;
  static constexpr uint32_t Bytes = 64;
  static Vector Load(const char* at) { return _mm512_loadu_si512(at); }
  static Vector Set(char byte) { return _mm512_set1_epi8(byte); }
  static Vector Add(Vector a, Vector b) { return _mm512_add_epi8(a, b); }
  static Vector Min(Vector a, Vector b) { return _mm512_min_epu8(a, b); }
  static Vector Equal(Vector a, Vector b) { return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(a, b)); }
  static Vector Or(Vector a, Vector b) { return _mm512_or_si512(a, b); }
  static Vector AndNot(Vector a, Vector b) { return _mm512_andnot_si512(a, b); }  // b without a
  static uint32_t Count(uint64_t bits) { return static_cast<uint32_t>(_mm_popcnt_u64(bits)); }
  static uint64_t Bits(Vector lanes) { return _mm512_movepi8_mask(lanes); }
  // The comparisons straight into masks, bit i for byte i: bytes equal to b's, and bytes with none of
  // b's bits set.
  static uint64_t EqualBits(Vector a, Vector b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static uint64_t NoneBits(Vector a, Vector b) { return _mm512_testn_epi8_mask(a, b); }
  // The byte shuffle, within each 16 bytes: table holds the same 16 bytes in all four quarters.
  static Vector Shuffle(Vector table, Vector index) { return _mm512_shuffle_epi8(table, index); }
  static Vector Table(const uint8_t (&entries)[16]) {
    // The zero-masked form: g++ 12 takes the plain one's undefined start for a value used unset.
    return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
  }
  static Vector And(Vector a, Vector b) { return _mm512_and_si512(a, b); }
  static Vector ShiftRight4(Vector x) { return _mm512_srli_epi16(x, 4); }  // with bits of the next byte, masked off after
};

}  // namespace

#include "repair/fast_scan/fast_scan_kernel.h"

GoodRun ScanGoodLinesAvx512(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  return ScanIn(data, size, start, stop, strict);
}

uint32_t ScanStepsAvx512(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                         uint32_t capacity) {
  return StepsIn(data, size, start, stop, strict, steps, capacity);
}

uint32_t ScanStepsAvx512InSmallSegments(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict,
                                        ScanStep* steps, uint32_t capacity) {
  return StepsIn<SmallSolo, SmallSegment, SmallRoom>(data, size, start, stop, strict, steps, capacity);
}
