// The fast scan on SSSE3, for 32-bit x86 where the processor has it and POPCNT (fast_scan_x86.cpp): the
// SSE2 build with the byte shuffle, which classifies each byte by two table lookups (one by each half of
// the byte) in place of a dozen comparisons, and the lines of a block counted by POPCNT in place of the
// arithmetic that SSE2 needs (a tenth of a clean file's time there). Built with SSSE3 and POPCNT enabled,
// and called only where they are there.
#include <tmmintrin.h>

#include "repair/fast_scan/fast_scan_variants.h"
#include "repair/fast_scan/lanes_sse2.h"

namespace {

struct Lanes : Sse2Lanes {
  // The byte shuffle: each byte of index picks a byte of table by its low four bits, 0 where its top
  // bit is set.
  static Vector Shuffle(Vector table, Vector index) { return _mm_shuffle_epi8(table, index); }
  static Vector Table(const uint8_t (&entries)[16]) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)); }
  static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
  static Vector ShiftRight4(Vector x) { return _mm_srli_epi16(x, 4); }  // with bits of the next byte, masked off after
  // Bits set in a mask, by POPCNT.
  static uint32_t Count(uint64_t bits) { return static_cast<uint32_t>(__builtin_popcountll(bits)); }
  static uint32_t Count(uint32_t bits) { return static_cast<uint32_t>(__builtin_popcount(bits)); }
};

}  // namespace

#include "repair/fast_scan/fast_scan_kernel.h"

GoodRun ScanGoodLinesSsse3(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  return ScanIn(data, size, start, stop, strict);
}

uint32_t ScanStepsSsse3(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                       uint32_t capacity) {
  return StepsIn(data, size, start, stop, strict, steps, capacity);
}

uint32_t ScanStepsSsse3InSmallSegments(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict,
                                      ScanStep* steps, uint32_t capacity) {
  return StepsIn<SmallSolo, SmallSegment, SmallRoom>(data, size, start, stop, strict, steps, capacity);
}
