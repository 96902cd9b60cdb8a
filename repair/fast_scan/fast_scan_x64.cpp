// ScanGoodLines on 64-bit x86: the AVX2 build where the processor has AVX2, BMI1 and BMI2, else SSE2.
#include "repair/fast_scan/fast_scan_variants.h"

namespace {

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

// The builds the processor can run first: AvailableScans lists a prefix of these.
const ScanVariant Variants[] = {{"SSE2", ScanGoodLinesSse2},
                                {"SSE2SmallSegments", ScanGoodLinesSse2InSmallSegments},
                                {"AVX2", ScanGoodLinesAvx2},
                                {"AVX2SmallSegments", ScanGoodLinesAvx2InSmallSegments}};

}  // namespace

GoodRun ScanGoodLines(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  static const bool avx2 = HasAvx2();  // the processor does not change while the program runs
  return avx2 ? ScanGoodLinesAvx2(data, size, start, stop, strict) : ScanGoodLinesSse2(data, size, start, stop, strict);
}

ScanVariantList AvailableScans() { return {Variants, HasAvx2() ? 4u : 2u}; }
