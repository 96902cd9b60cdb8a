// The repair pass over bytes in memory: every line checked, good lines moved down over the room that
// removed lines left, bad lines logged and dropped or salvaged. No system call; reports through report.h.
#pragma once

#include <cstdint>

// The excerpt of a bad line shown in the log holds at most this many bytes.
inline constexpr uint32_t ExcerptLimit = 100;

struct PassResult {
  uint32_t lineCount;     // lines examined, empty lines included; LFs taken with a bad line not counted
  uint64_t outputLength;  // length of the repaired text, which may exceed the input's
  bool complete;          // false when room to grow was refused and the rest was kept as it stood
};

// Gives the pass room when a salvaged line would overwrite input not yet read: makes the view length
// bytes long, its bytes so far unchanged, and returns its new first byte; or returns nullptr and
// leaves the view as it was (having said why). context is handed back as it was given.
struct ViewGrowth {
  char* (*grow)(void* context, uint64_t length);
  void* context;
};

// The least input offset at which the progress tenth, 10 x offset / size, rises above lastTenth (0 to
// 9): computed in 64 bits, so that it holds for every size up to 4 GiB - 1.
uint64_t NextTenthOffset(uint64_t lastTenth, uint32_t size);

// Repairs data[0, size) in place; the result is data[0, outputLength) of the view as it ends. A
// salvaged line can be longer than the bytes it replaces; once output would run ahead of the input,
// the pass reads the rest without writing to learn how far ahead it will run, grows the view by that
// much and moves the unread input up, so that nothing unread is overwritten and no memory beyond the
// view is needed. When growth is refused the lines from there on are kept as they stand.
// fileName names the file in the progress titles. A zero byte at the start of a line ends the text.
PassResult RunRepairPass(char* data, uint32_t size, bool strict, const char* fileName, ViewGrowth growth);
