// How the Linux window is stopped without tearing a file: SIGINT, SIGTERM and SIGHUP, and its display
// going away (the X server ended, the log-out, a broken ssh -X link), request a stop; the process ends
// only once no file is in repair, so a file is left repaired up to a line boundary, the rest as it was.
#pragma once

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and every thread started after it, so that
// only the watcher takes them. Before QApplication, which starts threads of its own.
void BlockStopSignals();

// Starts the watcher, a thread that waits for one of those signals or for displayFd (the display
// connection's socket; -1 for none) to hang up; then requests the stop, waits (bounded) until no file is
// in repair and ends the process: 128 + the signal's number, or 1 for a lost display.
void WatchForStops(int displayFd);

// Tells the watcher that the program is ending on its own (the window was closed): the display
// connection closes with the toolkit from now on, which is no lost display.
void StopWatchingForStops();
