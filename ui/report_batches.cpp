// The report batches between a repair thread and the window's thread, over the port's lock and wake-up.
#include "ui/report_batches.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "ui/window_port.h"

namespace {

constexpr size_t PostChars = 64 * 1024;  // log text is posted once this much waits
constexpr uint32_t PostDelay = 50;       // or once this many milliseconds have passed since the last post
// The most one batch hands the pane. Each window takes batches for a bounded time per turn of its
// event loop and answers input and painting between turns.
constexpr size_t BatchChars = 256 * 1024;
constexpr size_t QueueLimitChars = 8 * 1024 * 1024;  // the most that waits (16 MiB of UTF-16)

struct Entry {
  bool title;
  std::u16string text;
};

// Under the port's lock.
std::deque<Entry> entries;
std::deque<std::u16string> titles;  // shown before the log that waits: they tell how far the repair is now
size_t queuedChars = 0;
bool posted = false;             // a "reports ready" is on its way and the window's thread has not yet taken
bool discarding = false;         // nobody will show what comes
bool showingAsTheyCome = false;  // ShowReportsUntilEnded waits for arrivals
unsigned filesEnded = 0;         // EndReports calls since the start
uint32_t lastPost = 0;

// On the window's thread alone.
void (*appendLog)(std::u16string_view) = nullptr;
void (*showTitle)(std::u16string_view) = nullptr;
unsigned titleGap = 0;
bool thinning = false;
bool titleHeld = false;   // heldTitle waits for the gap to pass
std::u16string heldTitle;
uint32_t lastTitle = 0;   // when the last title was shown

// With the lock held.
void PostLocked() {
  if (showingAsTheyCome) WakePort();
  if (posted) return;
  posted = PostReportsReady();
  lastPost = PortMilliseconds();
}

void ShowTitleNow(std::u16string_view title, uint32_t now) {
  titleHeld = false;
  lastTitle = now;
  if (showTitle != nullptr) showTitle(title);
}

// On the window's thread, without the lock: titles and log text in the order they came.
void Show(std::deque<Entry>& batch) {
  const uint32_t now = PortMilliseconds();
  for (Entry& entry : batch) {
    if (!entry.title) {
      if (appendLog != nullptr) appendLog(entry.text);
    } else if (thinning && titleGap != 0 && now - lastTitle < titleGap) {
      heldTitle = std::move(entry.text);
      titleHeld = true;
    } else {
      ShowTitleNow(entry.text, now);
    }
  }
  if (titleHeld && now - lastTitle >= titleGap) ShowTitleNow(heldTitle, now);
}

}  // namespace

void OpenReportBatches(void (*append)(std::u16string_view), void (*title)(std::u16string_view), unsigned gap) {
  LockPort();
  entries.clear();
  titles.clear();
  queuedChars = 0;
  posted = false;
  discarding = false;
  UnlockPort();
  appendLog = append;
  showTitle = title;
  titleGap = gap;
  thinning = false;
  titleHeld = false;
}

void QueueLogText(std::u16string_view text) {
  LockPort();
  while (!discarding && queuedChars >= QueueLimitChars) {
    PostLocked();
    WaitPort();
  }
  if (!discarding) {
    if (entries.empty() || entries.back().title) entries.push_back(Entry{false, std::u16string()});
    entries.back().text += text;
    queuedChars += text.size();
    if (queuedChars >= PostChars || PortMilliseconds() - lastPost >= PostDelay) PostLocked();
  }
  UnlockPort();
}

void QueueTitle(std::u16string_view title, bool afterTheLog) {
  LockPort();
  if (!discarding) {
    if (afterTheLog) {
      entries.push_back(Entry{true, std::u16string(title)});
    } else {
      titles.emplace_back(title);
    }
    PostLocked();
  }
  UnlockPort();
}

void EndReports() {
  LockPort();
  ++filesEnded;
  if (showingAsTheyCome) WakePort();
  if (!entries.empty() || !titles.empty()) PostLocked();
  UnlockPort();
}

bool DeliverReportBatch() {
  std::deque<Entry> batch;
  size_t batchChars = 0;
  LockPort();
  for (std::u16string& title : titles) batch.push_back(Entry{true, std::move(title)});
  titles.clear();
  while (!entries.empty() && batchChars < BatchChars) {
    Entry& first = entries.front();
    if (!first.title && batchChars + first.text.size() > BatchChars) {
      // Cut after the last line end that fits; a single longer line goes whole.
      const size_t cut = first.text.rfind(u'\n', BatchChars - batchChars - 1);
      if (cut != std::u16string::npos && cut + 1 < first.text.size()) {
        batch.push_back(Entry{false, first.text.substr(0, cut + 1)});
        first.text.erase(0, cut + 1);
        queuedChars -= cut + 1;
        break;
      }
    }
    if (!first.title) queuedChars -= first.text.size();
    batchChars += first.text.size();
    batch.push_back(std::move(first));
    entries.pop_front();
  }
  const bool more = !entries.empty();
  posted = more;  // while more waits the window's thread comes back on its own, and no post is needed
  WakePort();  // a repair thread waiting for room goes on
  UnlockPort();
  Show(batch);
  return more;
}

bool ReportsWaiting() {
  LockPort();
  const bool waiting = !entries.empty() || !titles.empty();
  UnlockPort();
  return waiting;
}

void ShowReportsUntilEnded(unsigned files) {
  for (bool ended = false; !ended;) {
    std::deque<Entry> batch;
    LockPort();
    showingAsTheyCome = true;
    while (filesEnded < files && entries.empty() && titles.empty()) WaitPort();
    showingAsTheyCome = false;
    ended = filesEnded >= files;  // then nothing more comes: all of it is in this batch
    for (std::u16string& title : titles) batch.push_back(Entry{true, std::move(title)});
    titles.clear();
    for (Entry& entry : entries) batch.push_back(std::move(entry));
    entries.clear();
    queuedChars = 0;
    WakePort();
    UnlockPort();
    Show(batch);
  }
}

void DiscardReports() {
  LockPort();
  discarding = true;
  entries.clear();
  titles.clear();
  queuedChars = 0;
  WakePort();
  UnlockPort();
}

void ResumeReports() {
  LockPort();
  discarding = false;
  UnlockPort();
}

void ThinTitles(bool thin) {
  thinning = thin;
  if (!thin) titleHeld = false;
}
