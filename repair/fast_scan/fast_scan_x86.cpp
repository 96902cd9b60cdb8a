// ScanGoodLines, ScanSteps and FindZeroByte on 32-bit x86: SSE2, which every processor the 32-bit build
// runs on has; SSSE3 where the processor has it and POPCNT; AVX2 where it has AVX2 with BMI1, BMI2 and
// POPCNT, and the system saves its registers (which Windows XP does not).
#include "repair/fast_scan/fast_scan_variants.h"

namespace {

bool HasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}

// __builtin_cpu_supports reports AVX2 only where the system has turned on the saving of its registers.
bool HasAvx2() {
  return HasSsse3() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}

// The builds the processor can run first: AvailableScans lists a prefix of these.
const ScanVariant Variants[] = {{"SSE2", ScanGoodLinesSse2, ScanStepsSse2, FindZeroByteSse2},
                                {"SSE2SmallSegments", ScanGoodLinesSse2, ScanStepsSse2InSmallSegments, FindZeroByteSse2},
                                {"SSSE3", ScanGoodLinesSsse3, ScanStepsSsse3, FindZeroByteSse2},
                                {"SSSE3SmallSegments", ScanGoodLinesSsse3, ScanStepsSsse3InSmallSegments, FindZeroByteSse2},
                                {"AVX2", ScanGoodLinesAvx2, ScanStepsAvx2, FindZeroByteAvx2},
                                {"AVX2SmallSegments", ScanGoodLinesAvx2, ScanStepsAvx2InSmallSegments, FindZeroByteAvx2}};

// The widest build the processor runs: 0 SSE2, 1 SSSE3, 2 AVX2. The processor does not change while the
// program runs.
int Widest() {
  static const int widest = HasAvx2() ? 2 : HasSsse3() ? 1 : 0;
  return widest;
}

}  // namespace

GoodRun ScanGoodLines(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  switch (Widest()) {
    case 2: return ScanGoodLinesAvx2(data, size, start, stop, strict);
    case 1: return ScanGoodLinesSsse3(data, size, start, stop, strict);
    default: return ScanGoodLinesSse2(data, size, start, stop, strict);
  }
}

uint32_t ScanSteps(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                   uint32_t capacity) {
  switch (Widest()) {
    case 2: return ScanStepsAvx2(data, size, start, stop, strict, steps, capacity);
    case 1: return ScanStepsSsse3(data, size, start, stop, strict, steps, capacity);
    default: return ScanStepsSse2(data, size, start, stop, strict, steps, capacity);
  }
}

uint32_t FindZeroByte(const char* data, uint32_t size, uint32_t start) {
  return Widest() == 2 ? FindZeroByteAvx2(data, size, start) : FindZeroByteSse2(data, size, start);
}

ScanVariantList AvailableScans() { return {Variants, 2 * (static_cast<uint32_t>(Widest()) + 1)}; }
