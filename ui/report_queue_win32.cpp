// The report queue between a repair thread and the window thread: one critical section, one event.
#include "ui/report_queue_win32.h"

#include <deque>

namespace {

// Log text goes to the window once this many characters wait (or PostDelay has passed): the pane
// takes a batch in one insertion.
constexpr size_t PostChars = 64 * 1024;
constexpr DWORD PostDelay = 50;  // milliseconds
// The most one call hands the pane (cut at a line end). The window takes batches for a bounded time
// per turn of its message loop and answers input and repaints between turns (main_window_win32.cpp).
constexpr size_t BatchChars = 256 * 1024;
// The most that waits: the repair thread waits while this much is queued (16 MiB of UTF-16).
constexpr size_t QueueLimitChars = 8 * 1024 * 1024;

struct Entry {
  bool title;
  std::wstring text;
};

struct Queue {
  CRITICAL_SECTION lock;
  HANDLE taken = nullptr;  // auto-reset: set whenever the window thread has taken some
  HWND window = nullptr;
  UINT message = 0;
  std::deque<Entry> entries;
  std::deque<std::wstring> titles;  // shown before the log that waits: they tell how far the repair is now
  size_t queuedChars = 0;
  bool posted = false;      // a message is on its way and the window thread has not yet taken
  bool discarding = false;  // the window is closing
  DWORD lastPost = 0;
};

Queue& TheQueue() {
  static Queue* queue = [] {
    auto* made = new Queue;  // lives as long as the program: repair threads may use it to the end
    InitializeCriticalSection(&made->lock);
    made->taken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return made;
  }();
  return *queue;
}

// With the lock held.
void PostLocked(Queue& queue) {
  if (queue.posted || queue.window == nullptr) return;
  queue.posted = PostMessageW(queue.window, queue.message, 0, 0) != FALSE;
  queue.lastPost = GetTickCount();
}

}  // namespace

void OpenReportQueue(HWND window, UINT message) {
  Queue& queue = TheQueue();
  EnterCriticalSection(&queue.lock);
  queue.window = window;
  queue.message = message;
  queue.entries.clear();
  queue.titles.clear();
  queue.queuedChars = 0;
  queue.posted = false;
  queue.discarding = false;
  LeaveCriticalSection(&queue.lock);
}

void QueueLogText(const std::wstring& text) {
  Queue& queue = TheQueue();
  EnterCriticalSection(&queue.lock);
  while (!queue.discarding && queue.queuedChars >= QueueLimitChars) {
    PostLocked(queue);
    LeaveCriticalSection(&queue.lock);
    (void)WaitForSingleObject(queue.taken, 100);  // woken by a take or a discard; the timeout only re-checks
    EnterCriticalSection(&queue.lock);
  }
  if (!queue.discarding) {
    if (queue.entries.empty() || queue.entries.back().title) queue.entries.push_back(Entry{false, std::wstring()});
    queue.entries.back().text += text;
    queue.queuedChars += text.size();
    if (queue.queuedChars >= PostChars || GetTickCount() - queue.lastPost >= PostDelay) PostLocked(queue);
  }
  LeaveCriticalSection(&queue.lock);
}

void QueueTitle(const std::wstring& title, bool afterTheLog) {
  Queue& queue = TheQueue();
  EnterCriticalSection(&queue.lock);
  if (!queue.discarding) {
    if (afterTheLog) {
      queue.entries.push_back(Entry{true, title});
    } else {
      queue.titles.push_back(title);
    }
    PostLocked(queue);
  }
  LeaveCriticalSection(&queue.lock);
}

void PostQueuedReports() {
  Queue& queue = TheQueue();
  EnterCriticalSection(&queue.lock);
  if (!queue.entries.empty() || !queue.titles.empty()) PostLocked(queue);
  LeaveCriticalSection(&queue.lock);
}

bool DeliverQueuedReports(void (*appendLog)(const std::wstring& text), void (*showTitle)(const std::wstring& title)) {
  Queue& queue = TheQueue();
  std::deque<Entry> batch;
  size_t batchChars = 0;
  EnterCriticalSection(&queue.lock);
  queue.posted = false;
  for (std::wstring& title : queue.titles) batch.push_back(Entry{true, std::move(title)});
  queue.titles.clear();
  while (!queue.entries.empty() && batchChars < BatchChars) {
    Entry& first = queue.entries.front();
    if (!first.title && batchChars + first.text.size() > BatchChars) {
      // Cut after the last line end that fits; a single longer line goes whole.
      const size_t room = BatchChars - batchChars;
      const size_t cut = first.text.rfind(L"\r\n", room >= 2 ? room - 2 : 0);
      if (cut != std::wstring::npos && cut + 2 < first.text.size()) {
        batch.push_back(Entry{false, first.text.substr(0, cut + 2)});
        first.text.erase(0, cut + 2);
        queue.queuedChars -= cut + 2;
        batchChars += cut + 2;
        break;
      }
    }
    if (!first.title) queue.queuedChars -= first.text.size();
    batchChars += first.text.size();
    batch.push_back(std::move(first));
    queue.entries.pop_front();
  }
  const bool more = !queue.entries.empty();
  LeaveCriticalSection(&queue.lock);
  (void)SetEvent(queue.taken);  // a repair thread waiting for room goes on
  for (const Entry& entry : batch) {
    if (entry.title) {
      showTitle(entry.text);
    } else {
      appendLog(entry.text);
    }
  }
  return more;
}

bool ReportsWaiting() {
  Queue& queue = TheQueue();
  EnterCriticalSection(&queue.lock);
  const bool waiting = !queue.entries.empty() || !queue.titles.empty();
  LeaveCriticalSection(&queue.lock);
  return waiting;
}

void DiscardReports() {
  Queue& queue = TheQueue();
  EnterCriticalSection(&queue.lock);
  queue.discarding = true;
  queue.entries.clear();
  queue.titles.clear();
  queue.queuedChars = 0;
  LeaveCriticalSection(&queue.lock);
  (void)SetEvent(queue.taken);
}
