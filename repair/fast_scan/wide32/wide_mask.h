// The wide step's masks on 32-bit builds: 32 bits, one per byte of a 32-byte window, one register each,
// as the 32-bit build's step line by line has them. CMake puts this folder or wide64/ on the include path.
#pragma once

#include <cstdint>

using WideMask = uint32_t;

inline uint64_t WideLow(WideMask bits) { return bits; }
inline uint64_t WideHigh(WideMask) { return 0; }
inline WideMask MakeWide(uint64_t low, uint64_t) { return static_cast<WideMask>(low); }  // never called
