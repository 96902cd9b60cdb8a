// The wide step's masks on 64-bit builds: 128 bits, one per byte of a 128-byte window, held in two
// registers with the carries between them. CMake puts this folder or wide32/ on the include path.
#pragma once

#include <cstdint>

__extension__ typedef unsigned __int128 WideMask;  // a GCC and Clang type

inline uint64_t WideLow(WideMask bits) { return static_cast<uint64_t>(bits); }
inline uint64_t WideHigh(WideMask bits) { return static_cast<uint64_t>(bits >> 64); }
inline WideMask MakeWide(uint64_t low, uint64_t high) { return WideMask{low} | WideMask{high} << 64; }
