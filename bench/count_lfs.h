// The line counter both benchmarks measure against: memchr from one LF to the next over a mapping.
#pragma once

#include <cstddef>
#include <cstring>

inline unsigned long long CountLfs(const char* at, size_t size) {
  unsigned long long lines = 0;
  const char* const end = at + size;
  while (const void* lf = std::memchr(at, '\n', static_cast<size_t>(end - at))) {
    ++lines;
    at = static_cast<const char*>(lf) + 1;
  }
  return lines;
}
