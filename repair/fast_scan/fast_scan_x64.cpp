// ScanGoodLines and ScanSteps on 64-bit x86: the AVX2 build where the processor has AVX2, BMI1 and BMI2, else SSE2.
#include "repair/fast_scan/fast_scan_variants.h"

namespace {

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

// The builds the processor can run first: AvailableScans lists a prefix of these.
const ScanVariant Variants[] = {{"SSE2", ScanGoodLinesSse2, ScanStepsSse2},
                                {"SSE2SmallSegments", ScanGoodLinesSse2, ScanStepsSse2InSmallSegments},
                                {"AVX2", ScanGoodLinesAvx2, ScanStepsAvx2},
                                {"AVX2SmallSegments", ScanGoodLinesAvx2, ScanStepsAvx2InSmallSegments}};

// The processor does not change while the program runs.
bool UseAvx2() {
  static const bool avx2 = HasAvx2();
  return avx2;
}

}  // namespace

GoodRun ScanGoodLines(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  return UseAvx2() ? ScanGoodLinesAvx2(data, size, start, stop, strict) : ScanGoodLinesSse2(data, size, start, stop, strict);
}

uint32_t ScanSteps(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                   uint32_t capacity) {
  return UseAvx2() ? ScanStepsAvx2(data, size, start, stop, strict, steps, capacity)
                  : ScanStepsSse2(data, size, start, stop, strict, steps, capacity);
}

ScanVariantList AvailableScans() { return {Variants, UseAvx2() ? 4u : 2u}; }
