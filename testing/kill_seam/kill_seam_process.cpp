// The seam of a program that a test runs and kills: TARNVEL_KILL_STEP=k in its environment ends the
// process at the k-th write step, as kill -9 (or TerminateProcess) would, with nothing flushed or
// closed.
#include <cstdlib>

#include "kill_seam.h"
#include "kill_seam_common.h"
#include "repair/crash_record.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace kill_seam {

void KillAt(uint64_t step) { Steps() = Counter{step, 0}; }
uint64_t StepsTaken() { return Steps().taken; }

}  // namespace kill_seam

namespace {

// The environment's step, read once, before the first step.
struct FromEnvironment {
  FromEnvironment() {
    const char* step = std::getenv("TARNVEL_KILL_STEP");
    if (step != nullptr) kill_seam::KillAt(std::strtoull(step, nullptr, 10));
  }
};
const FromEnvironment fromEnvironment;

}  // namespace

void SeamCopy(char* to, const char* from, size_t count) {
  if (!kill_seam::CopyStep(to, from, count)) return;
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), 9);
#else
  raise(SIGKILL);
#endif
}
