// The windows' queue of dropped files: one repair at a time, on a thread of its own (window_port.h), so
// that the window repaints, shows each tenth in its title and takes a close while a large file is
// repaired. The next file starts once the last one's repair has ended and its log is shown. Everything
// here runs on the window's thread.
#pragma once

#include <string>
#include <vector>

// One item of a drop: a path (UTF-8, as the file system names it) or, not localFile, an item that is no
// local file (a web address, a file on another host), logged "ignored, not a local file -- " in its turn.
struct DroppedItem {
  std::string path;
  bool localFile = true;
};

// Before the first drop, and again for each new window: keepBackups tells, as each file starts, whether
// it gets a backup (name.bak, as tarnvel-cli --backup names it); releaseDrop, when not null, is handed
// each drop's handle once its last item is done or abandoned. Stops none and starts none.
void OpenRepairQueue(bool (*keepBackups)(), void (*releaseDrop)(void* drop));

// The items go behind any still queued, in their order; drop is the toolkit's handle for them (null for
// none). Starts the first when nothing else runs. After a stop, the drop is released and nothing queued.
void QueueDrop(std::vector<DroppedItem> items, void* drop);

// Starts the next queued item when no repair runs, no stop was made and the log so far is shown;
// releases each drop whose items are all done. Called by the toolkit whenever its reports are shown.
void StartNextRepair();

// The port's "done" of the serial'th repair thread: it has made its last report; it is joined and the
// next item starts. A serial a stop has waited for already is ignored.
void OnRepairDone(unsigned serial);

// Whether a repair runs.
bool RepairRunning();
// Whether a repair runs or an item waits to start.
bool RepairsUnderWay();
// Whether a dropped item is still queued or being repaired, or its log waits to be shown.
bool RepairsPending();

// A close: the repair stops at a line boundary and cuts its file, its last reports dropped; this waits
// for it. The queued items are abandoned (their drops released), and nothing starts again until
// ResumeAfterStop.
void StopRepairs();
// The session's save: the repair stops at a line boundary, its log and titles shown to its end; the
// queued items are abandoned, and the next drop is taken as before.
void StopRepairsShowingTheirEnd();
// After StopRepairs, when the window goes on after all (the session did not end): the stop is
// withdrawn and the next drop is taken, its reports shown again.
void ResumeAfterStop();
