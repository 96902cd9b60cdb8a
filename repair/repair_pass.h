// The repair pass over bytes in memory: every line checked, good lines moved down over the room that
// removed lines left, bad lines logged and dropped or salvaged. No system call; reports through report.h.
#pragma once

#include <cstdint>
#include <string>

// The excerpt of a bad line shown in the log holds at most this many bytes.
inline constexpr uint32_t ExcerptLimit = 100;

struct PassResult {
  uint32_t lineCount;     // lines examined, empty lines included; LFs taken with a bad line not counted
  uint64_t outputLength;  // length of the repaired text, which may exceed the input's
};

// Repairs data[0, size) in place. Output never overwrites input that has not been read: bytes that run
// ahead of the reading position wait in a carry buffer, so memory beyond data grows only with how far
// output runs ahead. Output past size is left in overflow (cleared first), to be appended to the file.
// fileName names the file in the progress titles. A zero byte at the start of a line ends the text.
PassResult RepairBytes(char* data, uint32_t size, bool strict, const char* fileName, std::string& overflow);
