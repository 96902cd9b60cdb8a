// The queue of dropped items and the one repair thread, over the port's thread and "done".
#include "ui/repair_queue.h"

#include <deque>
#include <utility>

#include "tarnvel/build_config.h"
#include "repair/message.h"
#include "repair/repair_file.h"
#include "repair/stop_request.h"
#include "ui/log_line.h"
#include "ui/report_batches.h"
#include "ui/visible_text.h"
#include "ui/window_port.h"

namespace {

constexpr char BackupSuffix[] = ".bak";  // as tarnvel-cli --backup names the copy
// Logged for an item of a drop that is no local file; the item is left alone and the next one follows.
constexpr char NotLocalFileFormat[] = "ignored, not a local file -- %s";

struct QueuedDrop {
  void* drop;
  std::vector<DroppedItem> items;
  size_t next;  // the first item not yet started
};

// One file's repair as the window's thread started it. Written before its thread starts, only read by
// the thread while it runs.
struct RepairJob {
  std::string path;
  const char* backupSuffix = nullptr;
  unsigned serial = 0;
};

std::deque<QueuedDrop> drops;  // in the order they came; the first is being repaired
PortThread* repairThread = nullptr;
RepairJob job;
unsigned serial = 0;   // repairs started since the program started, as EndReports counts them
bool stopped = false;  // a close or the session's end stopped the repairs: none starts again
bool (*keepBackups)() = nullptr;
void (*releaseDrop)(void*) = nullptr;

void Release(const QueuedDrop& queued) {
  if (releaseDrop != nullptr && queued.drop != nullptr) releaseDrop(queued.drop);
}

void AbandonQueued() {
  for (const QueuedDrop& queued : drops) Release(queued);
  drops.clear();
}

void RepairOne() {
  (void)RepairFile(job.path.c_str(), StrictMode, job.backupSuffix);  // the log has said everything about the file
  EndReports();
}

// The repair thread: one file, then the window is told.
void RunRepair(void*) {
  RepairOne();
  PostRepairDone(job.serial);  // the window outlives every repair thread
}

bool ItemsWaitAfter(const QueuedDrop& first) {
  return first.next < first.items.size() || drops.size() > 1;
}

}  // namespace

void OpenRepairQueue(bool (*backups)(), void (*release)(void*)) {
  keepBackups = backups;
  releaseDrop = release;
  stopped = false;
}

void QueueDrop(std::vector<DroppedItem> items, void* drop) {
  QueuedDrop queued{drop, std::move(items), 0};
  if (stopped) {
    Release(queued);
    return;
  }
  drops.push_back(std::move(queued));
  StartNextRepair();
}

void StartNextRepair() {
  while (repairThread == nullptr && !stopped && !drops.empty() && !ReportsWaiting()) {
    QueuedDrop& first = drops.front();
    if (first.next == first.items.size()) {
      Release(first);
      drops.pop_front();
      continue;
    }
    const DroppedItem& item = first.items[first.next++];
    if (!item.localFile) {
      LogLine(ComposeMessage(NotLocalFileFormat, {VisibleText(item.path).c_str()}).text);
      continue;
    }
    job.path = item.path;
    job.backupSuffix = keepBackups != nullptr && keepBackups() ? BackupSuffix : nullptr;  // as it stands now
    job.serial = ++serial;
    ThinTitles(ItemsWaitAfter(first));
    repairThread = StartPortThread(&RunRepair, nullptr);
    if (repairThread == nullptr) RepairOne();  // no thread to be had: on this one
  }
}

void OnRepairDone(unsigned done) {
  if (repairThread == nullptr || done != job.serial) return;  // a stop has waited for it already
  JoinPortThread(repairThread);  // it posted as its last act: ends at once
  repairThread = nullptr;
  StartNextRepair();
}

bool RepairRunning() { return repairThread != nullptr; }

bool RepairsUnderWay() { return repairThread != nullptr || !drops.empty(); }

bool RepairsPending() { return RepairsUnderWay() || ReportsWaiting(); }

void StopRepairs() {
  stopped = true;
  if (repairThread != nullptr) {
    RequestStop();
    DiscardReports();  // nobody reads them now, and the repair thread never waits for room
    JoinPortThread(repairThread);
    repairThread = nullptr;
  }
  AbandonQueued();
}

void StopRepairsShowingTheirEnd() {
  if (repairThread != nullptr) {
    RequestStop();
    ShowReportsUntilEnded(serial);  // the repair thread may be waiting for room in the queue
    JoinPortThread(repairThread);
    repairThread = nullptr;
    WithdrawStopRequest();
  }
  AbandonQueued();
}

void ResumeAfterStop() {
  if (!stopped) return;
  WithdrawStopRequest();  // the stopped repair has returned: StopRepairs waited for it
  stopped = false;
  ResumeReports();
}
