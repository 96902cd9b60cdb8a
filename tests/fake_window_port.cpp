/*
 * Implements the window port on standard threads, with one lock and wake-up for the core and a
 * separately locked queue of calls for the window. Any thread may post; the queued calls run only
 * inside RunPostsUntil, on the thread that calls it. All state is global and carries over from one
 * test to the next in a process.
 */
#include "fake_window_port.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "ui/report_batches.h"
#include "ui/window_port.h"

struct PortThread {
  std::thread thread;
};

namespace {

std::mutex coreLock;
std::condition_variable coreWake;

std::mutex postLock;
std::condition_variable posted;
std::deque<std::function<void()>> posts;  // for the window's thread
std::atomic<bool> windowOpen{true};
std::atomic<uint32_t> fakeClock{0};
std::atomic<unsigned> reportPosts{0};
void (*reportsShown)() = nullptr;
void (*repairDone)(unsigned) = nullptr;

void Post(std::function<void()> call) {
  const std::lock_guard<std::mutex> held(postLock);
  posts.push_back(std::move(call));
  posted.notify_all();
}

}  // namespace

PortThread* StartPortThread(void (*run)(void*), void* argument) { return new PortThread{std::thread(run, argument)}; }

// Frees the handle too, so it must be called exactly once per started thread.
void JoinPortThread(PortThread* thread) {
  thread->thread.join();
  delete thread;
}

void PostRepairDone(unsigned serial) {
  Post([serial] {
    if (repairDone != nullptr) repairDone(serial);
  });
}

bool PostReportsReady() {
  if (!windowOpen) return false;
  ++reportPosts;
  Post([] {
    // Batches are drained first, so reportsShown runs once per post, after the last one.
    while (DeliverReportBatch()) {
    }
    if (reportsShown != nullptr) reportsShown();
  });
  return true;
}

void LockPort() { coreLock.lock(); }
void UnlockPort() { coreLock.unlock(); }

void WaitPort() {
  // The caller already holds coreLock through LockPort. It is adopted for the wait and released
  // from the guard afterwards, so that it is still locked on return.
  std::unique_lock<std::mutex> held(coreLock, std::adopt_lock);
  (void)coreWake.wait_for(held, std::chrono::milliseconds(100));
  (void)held.release();
}

void WakePort() { coreWake.notify_all(); }

uint32_t PortMilliseconds() { return fakeClock; }

namespace fake_port {

void SetWindowOpen(bool open) { windowOpen = open; }
void SetWindowCalls(void (*shown)(), void (*done)(unsigned)) {
  reportsShown = shown;
  repairDone = done;
}
void SetClock(uint32_t milliseconds) { fakeClock = milliseconds; }
unsigned ReportPosts() { return reportPosts; }

bool RunPostsUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    std::function<void()> next;
    {
      std::unique_lock<std::mutex> held(postLock);
      if (!posted.wait_until(held, deadline, [] { return !posts.empty(); })) return false;
      next = std::move(posts.front());
      posts.pop_front();
    }
    // Runs with postLock free, so that a call may itself post without deadlock.
    next();
  }
  return true;
}

}  // namespace fake_port
