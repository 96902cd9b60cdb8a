// ScanGoodLines and ScanSteps on 32-bit x86: SSE2, which every processor the 32-bit build runs on has,
// or SSSE3 where the processor has it and POPCNT.
#include "repair/fast_scan/fast_scan_variants.h"

namespace {

bool HasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}

// The builds the processor can run first: AvailableScans lists a prefix of these.
const ScanVariant Variants[] = {{"SSE2", ScanGoodLinesSse2, ScanStepsSse2},
                                {"SSE2SmallSegments", ScanGoodLinesSse2, ScanStepsSse2InSmallSegments},
                                {"SSSE3", ScanGoodLinesSsse3, ScanStepsSsse3},
                                {"SSSE3SmallSegments", ScanGoodLinesSsse3, ScanStepsSsse3InSmallSegments}};

// The processor does not change while the program runs.
bool UseSsse3() {
  static const bool ssse3 = HasSsse3();
  return ssse3;
}

}  // namespace

GoodRun ScanGoodLines(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  return UseSsse3() ? ScanGoodLinesSsse3(data, size, start, stop, strict) : ScanGoodLinesSse2(data, size, start, stop, strict);
}

uint32_t ScanSteps(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                   uint32_t capacity) {
  return UseSsse3() ? ScanStepsSsse3(data, size, start, stop, strict, steps, capacity)
                  : ScanStepsSse2(data, size, start, stop, strict, steps, capacity);
}

ScanVariantList AvailableScans() { return {Variants, UseSsse3() ? 4u : 2u}; }
