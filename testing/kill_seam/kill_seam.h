// The tests' kill seam: what a test program links as repair/crash_record.h's SeamCopy, through which
// every write step of the crash record's journal passes in a build with TARNVEL_KILL_SEAM (the object
// library tarnvel_crash_seam). kill_seam_throw.cpp ends the repair with an exception, for tests that
// look at the memory it leaves; kill_seam_process.cpp ends the whole process as kill -9 does.
#pragma once

#include <cstdint>

namespace kill_seam {

// What the throwing seam throws.
struct Killed {};

// Counts the write steps from now on; the step-th (1: the next) copies only part of its bytes, then
// ends the repair. 0: none ends it.
void KillAt(uint64_t step);
// The write steps since the last KillAt.
uint64_t StepsTaken();

}  // namespace kill_seam
