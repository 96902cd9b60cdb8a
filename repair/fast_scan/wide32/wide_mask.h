// The wide step's masks on 32-bit builds: 64 bits, one per byte of a 64-byte window, in two registers.
// CMake puts this folder or wide64/ on the include path.
#pragma once

#include <cstdint>

using WideMask = uint64_t;

inline uint64_t WideLow(WideMask bits) { return bits; }
inline uint64_t WideHigh(WideMask) { return 0; }
inline WideMask MakeWide(uint64_t low, uint64_t) { return low; }  // one half is the whole window
