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
