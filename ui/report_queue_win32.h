// The reports of a repair that runs on a thread of its own, on their way to the window's thread: log
// text and titles, each in the order the repair made them. The repair thread queues and posts; the window
// thread takes them when the posted message arrives and shows them there, a batch at a time. Titles
// go before the log text that waits, so that the title tells how far the repair is now.
#pragma once

#include <windows.h>

#include <string>

// Where the queue posts its message (window, message) when reports wait. Called on the window thread
// before any repair thread runs.
void OpenReportQueue(HWND window, UINT message);

// On the repair thread. QueueLogText takes whole log lines, each ending in CR LF; QueueTitle one title.
// A title is posted at once; log text once enough of it waits or a moment has passed since the last
// post. When the queue holds its limit, QueueLogText waits until the window thread has taken some, so
// what waits stays bounded whatever the file.
void QueueLogText(const std::wstring& text);
// A title goes before the log text that waits (a progress title tells how far the repair is now), or with
// afterTheLog behind it (the program's name at the end of a file comes back with the file's last line).
void QueueTitle(const std::wstring& title, bool afterTheLog);
// Posts whatever is queued and not yet announced (the end of a file).
void PostQueuedReports();

// On the window thread: shows the titles queued, in order, through showTitle, then up to one batch of
// the log text through appendLog. Returns true when more waits (the caller posts itself another turn,
// so that input and painting come in between).
bool DeliverQueuedReports(void (*appendLog)(const std::wstring& text), void (*showTitle)(const std::wstring& title));
// Whether anything waits to be shown.
bool ReportsWaiting();
// Drops what is queued and everything queued from now on, and lets a waiting repair thread go on: the
// window is closing and nobody will show them.
void DiscardReports();
