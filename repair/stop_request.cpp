#include "repair/stop_request.h"

#include <atomic>

namespace {

// Lock-free, so that setting it in a signal handler is safe.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Sequentially consistent: a handler that reads false knows the file is closed and its changes made.
std::atomic<bool> repairInProgress{false};

}  // namespace

void RequestStop() { stopRequested.store(true, std::memory_order_relaxed); }

bool StopRequested() { return stopRequested.load(std::memory_order_relaxed); }

void WithdrawStopRequest() { stopRequested.store(false, std::memory_order_relaxed); }

bool RepairInProgress() { return repairInProgress.load(); }

void MarkRepairInProgress(bool inProgress) { repairInProgress.store(inProgress); }
