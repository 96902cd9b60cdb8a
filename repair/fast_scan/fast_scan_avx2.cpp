// The fast scan on AVX2, with BMI1 and BMI2 for the mask arithmetic. Built with those instructions
// enabled, for 64-bit and for 32-bit x86, and called only where the processor has them (fast_scan_x64.cpp,
// fast_scan_x86.cpp). On 32-bit builds a block is one vector of 32 bytes, its masks one register each,
// and segments go two side by side, as SSE2 has them: four, with their carries, would not fit in the
// eight vector registers there (with four, a clean file took 5 % longer, one with 5 % bad lines 7 %).
#include <type_traits>

#include "repair/fast_scan/fast_scan_variants.h"
#include "repair/fast_scan/lanes_avx2.h"
#include "repair/fast_scan/lanes_sse2.h"

namespace {

struct Lanes : Avx2Lanes {
  using Side = std::conditional_t<sizeof(void*) == 8, Quad, Duo>;
};

}  // namespace

#include "repair/fast_scan/fast_scan_kernel.h"

// The look for a zero byte before the pass (FindZeroByte in fast_scan.h): 128 bytes a step, the least
// of them compared with zero, then the step that holds one in vectors of 32.
uint32_t FindZeroByteAvx2(const char* data, uint32_t size, uint32_t start) {
  uint32_t position = start;
  const __m256i zero = _mm256_setzero_si256();
  for (; size - position >= 128; position += 128) {
    const char* at = data + position;
    __builtin_prefetch(at + PrefetchAhead);
    __builtin_prefetch(at + PrefetchAhead + 64);
    const __m256i least = _mm256_min_epu8(_mm256_min_epu8(Load(at), Load(at + 32)), _mm256_min_epu8(Load(at + 64), Load(at + 96)));
    const __m256i zeros = _mm256_cmpeq_epi8(least, zero);
    if (_mm256_testz_si256(zeros, zeros) == 0) break;  // found within these 128: below
  }
  for (; size - position >= 32; position += 32) {
    const uint32_t zeros = Bits(_mm256_cmpeq_epi8(Load(data + position), zero));
    if (zeros != 0) return position + Lowest(zeros);
  }
  while (position < size && data[position] != '\0') ++position;
  return position;
}

GoodRun ScanGoodLinesAvx2(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  return ScanIn(data, size, start, stop, strict);
}

uint32_t ScanStepsAvx2(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                       uint32_t capacity) {
  return StepsIn(data, size, start, stop, strict, steps, capacity);
}

uint32_t ScanStepsAvx2InSmallSegments(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict,
                                      ScanStep* steps, uint32_t capacity) {
  return StepsIn<SmallSolo, SmallSegment, SmallRoom>(data, size, start, stop, strict, steps, capacity);
}
