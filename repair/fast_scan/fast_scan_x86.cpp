// ScanGoodLines on 32-bit x86: SSE2, which every processor the 32-bit build runs on has, or SSSE3 where the
// processor has it.
#include "repair/fast_scan/fast_scan_variants.h"

namespace {

bool HasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

// The builds the processor can run first: AvailableScans lists a prefix of these.
const ScanVariant Variants[] = {{"SSE2", ScanGoodLinesSse2},
                                {"SSE2SmallSegments", ScanGoodLinesSse2InSmallSegments},
                                {"SSSE3", ScanGoodLinesSsse3},
                                {"SSSE3SmallSegments", ScanGoodLinesSsse3InSmallSegments}};

}  // namespace

GoodRun ScanGoodLines(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  static const bool ssse3 = HasSsse3();  // the processor does not change while the program runs
  return ssse3 ? ScanGoodLinesSsse3(data, size, start, stop, strict) : ScanGoodLinesSse2(data, size, start, stop, strict);
}

ScanVariantList AvailableScans() { return {Variants, HasSsse3() ? 4u : 2u}; }
