// The fast scan: passes over runs of good lines many bytes at a time. It decides which lines are good
// exactly as the step-by-step CheckRecordLine does, but only accepts: the first bad line stops it, and
// the step-by-step check takes that line (CheckLineInWindow below, held to CheckRecordLine), so reasons,
// name starts and excerpts come from one place alone.
// Reads data[0, size) and nothing beyond it.
#pragma once

#include <cstdint>
#include <string_view>

#include "repair/line_check.h"

struct GoodRun {
  uint32_t end;    // offset of the first line not passed over
  uint32_t lines;  // good lines passed over, empty lines included
};

// Passes over the good lines from offset start, a line start, that begin below stop; strict selects the
// strict set of DNS-name characters. Pure: no state, no allocation, no system call.
GoodRun ScanGoodLines(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict);

// A stretch of a scan that reads on past bad lines: the good lines from where the stretch begins up to
// goodEnd (lines of them), then the lines from goodEnd up to checkEnd, which the scan leaves to the
// step-by-step check: a bad line at goodEnd, up to where the line after it begins (just after its first
// CR or LF and every LF right after it). Where a zero byte ends the bad line, and with it the text,
// checkEnd lies somewhere after it. A stretch with checkEnd equal to goodEnd has good lines only.
struct ScanStep {
  uint32_t goodEnd;
  uint32_t lines;
  uint32_t checkEnd;
};

// The room for steps that lets ScanSteps check several segments side by side with bad lines in them.
inline constexpr uint32_t ScanStepRoom = 512;

// Scans as ScanGoodLines does from the line start start, but reads on past the bad lines it meets:
// writes the stretches it found in order into steps[0, count) and returns count, 1 to capacity
// (capacity at least 1). The first stretch begins at start, each later one at the checkEnd of the one
// before it; every line they hold begins below stop. The last one has good lines only and ends where
// the scan stopped: at the first line that begins at stop or later, at the end of the data, at a bad
// line it leaves to the check, or where its room for steps ran out. Pure, like ScanGoodLines.
uint32_t ScanSteps(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict, ScanStep* steps,
                   uint32_t capacity);

// The offset of the first zero, CR or LF byte of data[start, size), or size when there is none: where
// a bad line ends. Pure, like ScanGoodLines.
uint32_t FindLineEnd(const char* data, uint32_t size, uint32_t start);

// CheckRecordLine's result for the line at the start of text, found faster: the line's first 64 bytes
// are checked in a copy of their own (on 64-bit builds over the masks of their classes), and only a line
// the copy cannot settle is checked again on the text. What the pass calls for every line it checks.
LineCheck CheckLineInWindow(std::string_view text, bool strict);

// The offset of the first zero byte of data[start, size), or size when there is none: the look of a
// whole file for zero bytes before the pass, at the speed of memory. Pure, like ScanGoodLines.
uint32_t FindZeroByte(const char* data, uint32_t size, uint32_t start);
