// The fast scan on SSE2, the baseline of every x86 this program runs on, 32-bit Windows included.
#include "repair/fast_scan/fast_scan_variants.h"
#include "repair/fast_scan/lanes_sse2.h"

namespace {

struct Lanes : Sse2Lanes {};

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

// The look for a zero byte before the pass reads the whole file once: 64 bytes a step, the least of
// them compared with zero, so that it runs at the speed of memory (a C runtime's memchr may go a byte at
// a time, as the one the Windows build links does) and brings the pages in for the pass.
uint32_t FindZeroByteSse2(const char* data, uint32_t size, uint32_t start) {
  uint32_t position = start;
  const __m128i zero = _mm_setzero_si128();
  for (; size - position >= 64; position += 64) {
    const char* at = data + position;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 48));
    const __m128i least = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) != 0) break;  // found within these 64: below
  }
  while (position < size && data[position] != '\0') ++position;
  return position;
}

GoodRun ScanGoodLinesSse2(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  return ScanIn(data, size, start, stop, strict);
}

uint32_t ScanStepsSse2(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                       uint32_t capacity) {
  return StepsIn(data, size, start, stop, strict, steps, capacity);
}

uint32_t ScanStepsSse2InSmallSegments(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict,
                                      ScanStep* steps, uint32_t capacity) {
  return StepsIn<SmallSolo, SmallSegment, SmallRoom>(data, size, start, stop, strict, steps, capacity);
}
