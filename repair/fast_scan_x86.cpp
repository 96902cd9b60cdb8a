// ScanGoodLines on 32-bit x86: SSE2, which every processor the 32-bit build runs on has.
#include "fast_scan_variants.h"

GoodRun ScanGoodLines(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict) {
  return ScanGoodLinesSse2(data, size, start, stop, strict);
}
