// The reports of a repair that runs on a thread of its own, on their way to the window's thread: log
// text and titles, each in the order the repair made them. The repair thread queues; the window's thread
// takes them a batch at a time when the port's "reports ready" comes (window_port.h), while input and
// painting go on between batches. Titles go before the log text that waits, so that the title tells how
// far the repair is now. The text is UTF-16, as both toolkits take it.
#pragma once

#include <string_view>

// On the window's thread, before any repair thread runs: where the batches go. appendLog takes whole
// log lines, each ending in LF (CR LF on Windows); showTitle one title. titleGapMilliseconds: while
// ThinTitles is on, a title that comes sooner than this after the last one shown waits, and a newer one
// takes its place (0: every title is shown). Drops what is queued and takes reports again after a discard.
void OpenReportBatches(void (*appendLog)(std::u16string_view text), void (*showTitle)(std::u16string_view title),
                       unsigned titleGapMilliseconds);

// On the repair thread. QueueLogText takes whole log lines. Log text is posted once 64 Ki characters
// wait or 50 ms have passed since the last post; while 8 Mi characters wait, QueueLogText waits until
// the window's thread has taken some, so what waits stays bounded whatever the file.
void QueueLogText(std::u16string_view text);
// A title is posted at once. It goes before the log text that waits (a progress title tells how far the
// repair is now), or with afterTheLog behind it (the program's name at the end of a file comes back
// with the file's last line).
void QueueTitle(std::u16string_view title, bool afterTheLog);
// The repair thread's last report of its file: posts whatever waits unannounced, and counts the file.
void EndReports();

// On the window's thread: shows the titles queued, in order, then at most 256 Ki characters of log
// text, cut after a line end (a single longer line goes whole). Returns whether more waits; the caller
// gives input and painting their turn and then must call again: no "reports ready" comes meanwhile.
bool DeliverReportBatch();
// Whether anything waits to be shown. Any thread.
bool ReportsWaiting();
// On the window's thread, while a stopped repair ends and the window stays: shows what is queued and
// what comes, in order, as it comes, until EndReports has been called files times since the program
// started. A repair thread waiting for room goes on meanwhile.
void ShowReportsUntilEnded(unsigned files);
// Drops what is queued and everything queued from now on, and lets a waiting repair thread go on: the
// window is closing, or a repair is stopped, and nobody will show them.
void DiscardReports();
// After a discard, when the window goes on: what is queued from now on is shown again.
void ResumeReports();

// On the window's thread: whether titles are thinned (OpenReportBatches), while more files wait behind
// the one in repair. Turned off, a title still waiting is dropped: the next file's own titles follow.
void ThinTitles(bool thin);
