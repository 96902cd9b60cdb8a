// The three lines every window writes to its log when it opens, before any file is dropped.
#pragma once

// Logs the invitation, the advice to keep a copy and the mode of the DNS-name set (StrictMode), in that
// order, through LogLine.
void LogStartupLines();
