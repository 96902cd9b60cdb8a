#include "kill_seam.h"

#include "kill_seam_common.h"
#include "repair/crash_record.h"

namespace kill_seam {

void KillAt(uint64_t step) { Steps() = Counter{step, 0}; }
uint64_t StepsTaken() { return Steps().taken; }

}  // namespace kill_seam

void SeamCopy(char* to, const char* from, size_t count) {
  if (kill_seam::CopyStep(to, from, count)) throw kill_seam::Killed{};
}
