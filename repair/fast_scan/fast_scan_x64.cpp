// ScanGoodLines, ScanSteps and FindZeroByte on 64-bit x86: the AVX-512 build where the processor has AVX-512 F, BW and
// VL with BMI1 and BMI2, else the AVX2 build where it has AVX2, BMI1 and BMI2, else SSE2.
#include "repair/fast_scan/fast_scan_variants.h"

namespace {

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

bool HasAvx512() {
  return HasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl");
}

// The builds the processor can run first: AvailableScans lists a prefix of these.
const ScanVariant Variants[] = {
    {"SSE2", ScanGoodLinesSse2, ScanStepsSse2, FindZeroByteSse2},
    {"SSE2SmallSegments", ScanGoodLinesSse2, ScanStepsSse2InSmallSegments, FindZeroByteSse2},
    {"AVX2", ScanGoodLinesAvx2, ScanStepsAvx2, FindZeroByteAvx2},
    {"AVX2SmallSegments", ScanGoodLinesAvx2, ScanStepsAvx2InSmallSegments, FindZeroByteAvx2},
    {"AVX512", ScanGoodLinesAvx512, ScanStepsAvx512, FindZeroByteAvx2},
    {"AVX512SmallSegments", ScanGoodLinesAvx512, ScanStepsAvx512InSmallSegments, FindZeroByteAvx2}};

// The widest build the processor runs: 0 SSE2, 1 AVX2, 2 AVX-512. The processor does not change while
// the program runs.
int Widest() {
  static const int widest = HasAvx512() ? 2 : HasAvx2() ? 1 : 0;
  return widest;
}

}  // namespace

GoodRun ScanGoodLines(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  switch (Widest()) {
    case 2: return ScanGoodLinesAvx512(data, size, start, stop, strict);
    case 1: return ScanGoodLinesAvx2(data, size, start, stop, strict);
    default: return ScanGoodLinesSse2(data, size, start, stop, strict);
  }
}

uint32_t ScanSteps(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                   uint32_t capacity) {
  switch (Widest()) {
    case 2: return ScanStepsAvx512(data, size, start, stop, strict, steps, capacity);
    case 1: return ScanStepsAvx2(data, size, start, stop, strict, steps, capacity);
    default: return ScanStepsSse2(data, size, start, stop, strict, steps, capacity);
  }
}

// A look for zero bytes is bound by memory: AVX2 serves the AVX-512 build too.
uint32_t FindZeroByte(const char* data, uint32_t size, uint32_t start) {
  return Widest() >= 1 ? FindZeroByteAvx2(data, size, start) : FindZeroByteSse2(data, size, start);
}

ScanVariantList AvailableScans() { return {Variants, 2 * (static_cast<uint32_t>(Widest()) + 1)}; }
