// The builds of the fast scan, one per instruction set; ScanGoodLines and ScanSteps pick one (fast_scan.h).
#pragma once

#include "repair/fast_scan/fast_scan.h"

// Declares one set of scan functions per instruction set, with matching signatures so that the
// dispatchers can swap one build for another behind ScanGoodLines, ScanSteps and FindZeroByte.
// Call a build directly only after checking the processor: an instruction it lacks stops the
// program.
GoodRun ScanGoodLinesSse2(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict);
GoodRun ScanGoodLinesSsse3(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict);
GoodRun ScanGoodLinesAvx2(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict);
GoodRun ScanGoodLinesAvx512(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict);

uint32_t ScanStepsSse2(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                       uint32_t capacity);
// Runs the same kernel as ScanStepsSse2 but with SmallSolo, SmallSegment and SmallRoom as its
// template arguments; ScanSteps does not pick it, so it is reached through the ScanVariant table.
uint32_t ScanStepsSse2InSmallSegments(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict,
                                      ScanStep* steps, uint32_t capacity);
uint32_t ScanStepsSsse3(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                        uint32_t capacity);
uint32_t ScanStepsSsse3InSmallSegments(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict,
                                       ScanStep* steps, uint32_t capacity);
uint32_t ScanStepsAvx2(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                       uint32_t capacity);
uint32_t ScanStepsAvx2InSmallSegments(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict,
                                      ScanStep* steps, uint32_t capacity);
// Returns the position of the first zero byte from start on, or size where there is none. start
// must not exceed size, as the unsigned size - position would wrap and the loop read past the
// data.
uint32_t FindZeroByteSse2(const char* data, uint32_t size, uint32_t start);
uint32_t FindZeroByteAvx2(const char* data, uint32_t size, uint32_t start);

uint32_t ScanStepsAvx512(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                         uint32_t capacity);
uint32_t ScanStepsAvx512InSmallSegments(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict,
                                        ScanStep* steps, uint32_t capacity);

// The tables fill these fields by position, so a change of their order must be made there too.
struct ScanVariant {
  const char* name;
  GoodRun (*scan)(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict);
  // In a SmallSegments row only this pointer and the name differ from the row before.
  uint32_t (*steps)(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                    uint32_t capacity);
  uint32_t (*zero)(const char* data, uint32_t size, uint32_t start);  // FindZeroByte
};
// A view of a static table, not a copy: nothing to free.
struct ScanVariantList {
  const ScanVariant* variants;
  // Two rows for each level up to the widest: level 1 gives 2 * (1 + 1) = 4.
  uint32_t count;
};

// The builds this program has and this processor can run, so that tests and benchmarks reach each.
ScanVariantList AvailableScans();
