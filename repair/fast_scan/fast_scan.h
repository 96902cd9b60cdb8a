// The fast scan: passes over runs of good lines many bytes at a time. It decides which lines are good
// exactly as the step-by-step CheckRecordLine does, but only accepts: the first bad line stops it, and
// CheckRecordLine takes that line, so reasons, name starts and excerpts come from one place alone.
// Reads data[0, size) and nothing beyond it.
#pragma once

#include <cstdint>

struct GoodRun {
  uint32_t end;    // offset of the first line not passed over
  uint32_t lines;  // good lines passed over, empty lines included
};

// Passes over the good lines from offset start, a line start, that begin below stop; strict selects the
// strict set of DNS-name characters. Pure: no state, no allocation, no system call.
GoodRun ScanGoodLines(const char* data, uint32_t size, uint32_t start, uint32_t stop, bool strict);

// The offset of the first zero, CR or LF byte of data[start, size), or size when there is none: where
// a bad line ends. Pure, like ScanGoodLines.
uint32_t FindLineEnd(const char* data, uint32_t size, uint32_t start);
