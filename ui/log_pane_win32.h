// The log pane's writer, beside LogLine (repair/report.h).
#pragma once

// While a drop is handled the message loop does not run, so nobody can move the caret or select text
// between two lines of the log, and lines put in one after another at the caret give the same text as
// one insertion of them all. HoldLogLines(true) gathers the lines of LogLine from then on and puts them
// in together, a batch at a time; HoldLogLines(false) puts in what is held and writes at once again.
void HoldLogLines(bool hold);
