// The fast scan on AVX2, with BMI1 and BMI2 for the mask arithmetic. Built with those instructions
// enabled, for 64-bit x86 only, and called only where the processor has them (fast_scan_x64.cpp).
#include "repair/fast_scan/fast_scan_variants.h"
#include "repair/fast_scan/lanes_avx2.h"

namespace {

struct Lanes : Avx2Lanes {};

}  // namespace

#include "repair/fast_scan/fast_scan_kernel.h"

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
