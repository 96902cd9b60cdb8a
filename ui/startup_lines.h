// The lines every window writes to its log when it opens, before any file is dropped: three, and one
// for each repair that was broken off (killed) and whose crash record the user's index still holds.
#pragma once

// Logs the invitation, the advice to keep a copy and the mode of the DNS-name set (StrictMode), in that
// order, through LogLine; then "a repair of PATH was broken off at N %; drop the file to finish it" for
// each broken-off repair of the index (PATH as the log shows names), dropping from the index the entries
// whose record is gone.
void LogStartupLines();
