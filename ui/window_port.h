// What a toolkit lends the windows' core (repair_queue.h, report_batches.h): a thread, two messages to
// the window's thread, one lock with one wake-up, and a clock. Each toolkit folder defines them once
// (ui/win32/window_port.cpp, ui/qt/window_port.cpp); the core's tests define a fake.
#pragma once

#include <cstdint>

struct PortThread;

// Runs run(argument) on a thread of its own. Returns the thread, or null when none could be had.
PortThread* StartPortThread(void (*run)(void* argument), void* argument);
// Waits until thread has ended, then frees it.
void JoinPortThread(PortThread* thread);

// From any thread: the window's thread calls OnRepairDone(serial) (repair_queue.h) in a later turn.
void PostRepairDone(unsigned serial);
// From any thread, with the lock held: the window's thread shows waiting reports in a later turn
// (DeliverReportBatch, report_batches.h). Returns false when there is no window to post to.
bool PostReportsReady();

// The core's one lock, not recursive.
void LockPort();
void UnlockPort();
// With the lock held: releases it until WakePort is called or a tenth of a second has passed, then takes
// it again. The caller checks once more what it waits for.
void WaitPort();
// With the lock held: a thread in WaitPort goes on.
void WakePort();

// Milliseconds from a fixed moment; wraps around, so only differences mean anything.
uint32_t PortMilliseconds();
