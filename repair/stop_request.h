// A request to stop the repair in progress: made by a signal handler, a console control handler or a
// window that is being closed, on any thread; honoured by the pass at the next line boundary.
#pragma once

// Asks the pass to stop. Safe in a signal handler and from any thread; never blocks.
void RequestStop();

// Whether a stop has been asked for and not withdrawn. Safe from any thread; never blocks.
bool StopRequested();

// Takes a stop request back, for a program that goes on after a stopped repair (a window that stays
// open, a test). Only once the stopped repair has returned: the pass reads the request, never a copy.
void WithdrawStopRequest();

// Whether RepairFile holds a file: from before it opens one until after it has closed it. A handler
// that would end the process waits, after RequestStop, until this is false. Safe from any thread.
bool RepairInProgress();
// Set by RepairFile alone.
void MarkRepairInProgress(bool inProgress);
