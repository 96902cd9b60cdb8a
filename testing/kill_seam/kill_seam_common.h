// The counting both seams share: which step ends the repair, and how much of its copy is made first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kill_seam {

struct Counter {
  uint64_t killAt = 0;
  uint64_t taken = 0;
};
inline Counter& Steps() {
  static Counter counter;
  return counter;
}

// Copies as a write step; true when this is the step that ends the repair, its copy made in part: all,
// none or some of its bytes, as the step number picks (a kill lands anywhere in a copy).
inline bool CopyStep(char* to, const char* from, size_t count) {
  Counter& steps = Steps();
  ++steps.taken;
  if (steps.killAt == 0 || steps.taken != steps.killAt) {
    std::memmove(to, from, count);
    return false;
  }
  const size_t part = static_cast<size_t>((steps.taken * 2654435761u) % (count + 1));
  std::memmove(to, from, part);
  return true;
}

}  // namespace kill_seam
