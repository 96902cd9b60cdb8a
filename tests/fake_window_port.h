// A fake of ui/window_port.h for the core's tests: real threads and a real lock, the posts queued for
// the test's own thread, which plays the window's thread, and a clock the test sets.
#pragma once

#include <cstdint>
#include <functional>

namespace fake_port {

// Whether PostReportsReady finds a window (true until changed).
void SetWindowOpen(bool open);
// What the window's thread calls once a "reports ready" has delivered every batch (shown), and for a
// "done" (done); null: nothing.
void SetWindowCalls(void (*shown)(), void (*done)(unsigned serial));
// The clock PortMilliseconds reads; it moves only when set.
void SetClock(uint32_t milliseconds);
// Runs what was posted to the window's thread, in order, until done() holds; waits (up to 10 s in all)
// for posts while it does not. A "reports ready" delivers batches until none waits. Returns whether
// done() held.
bool RunPostsUntil(const std::function<bool()>& done);
// How many "reports ready" were posted since the start.
unsigned ReportPosts();

}  // namespace fake_port
