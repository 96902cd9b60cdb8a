// A request to stop the repair in progress: made by a signal handler, a console control handler or a
// window that is being closed, on any thread; honoured by the pass at the next line boundary.
#pragma once

// Asks the pass to stop. Safe in a signal handler and from any thread; never blocks.
void RequestStop();

// Whether a stop has been asked for since the program started (a stop is never taken back: the program
// ends once the current file is safe). Safe from any thread.
bool StopRequested();
