// The reports of a repair that runs on a thread of its own, on their way to the application's thread:
// log text and titles, each in the order the repair made them. The repair thread queues; the
// application's thread shows them from its event loop, a batch of log at a time, while input and painting
// go on between. Titles go before the log text that waits, so that the title tells how far the repair is
// now.
#pragma once

#include <QString>

// Where queued reports go once they reach the application's thread. Called there, before any repair
// thread runs.
void OpenReportQueue(void (*appendLog)(const QString& text), void (*showTitle)(const QString& title));

// On the repair thread. QueueLogText takes whole log lines, each ending in a line break; QueueTitle one
// title, which goes out at once. When the queue holds its limit, QueueLogText waits until the
// application's thread has taken some, so what waits stays bounded whatever the file.
void QueueLogText(const QString& text);
// A title goes before the log text that waits (a progress title tells how far the repair is now), or with
// afterTheLog behind it (the program's name at the end of a file comes back with the file's last line).
void QueueTitle(const QString& title, bool afterTheLog);
// Sends whatever is queued and not yet announced: the end of a file, its repair thread's last report.
void PostQueuedReports();

// Whether anything waits to be shown.
bool ReportsWaiting();
// Called (on the application's thread) each time the queue has been emptied there.
void OnReportsShown(void (*shown)());
// On the application's thread, while a stopped repair ends and the window stays: shows what is queued
// and what comes, in order, as it comes, until the files'th repair thread since the start has made its
// last report. A repair thread that waits for room goes on meanwhile.
void ShowReportsUntilEnded(unsigned files);
// Drops what is queued and everything queued from now on, and lets a waiting repair thread go on:
// the window is closing and nobody will show them.
void DiscardReports();
