// ScanGoodLines on 32-bit x86: SSE2, which every processor the 32-bit build runs on has.
#include "repair/fast_scan/fast_scan_variants.h"

namespace {
const ScanVariant Variants[] = {{"SSE2", ScanGoodLinesSse2}};
}  // namespace

GoodRun ScanGoodLines(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  return ScanGoodLinesSse2(data, size, start, stop, strict);
}

ScanVariantList AvailableScans() { return {Variants, 1}; }
