// The report queue between a repair thread and the application's thread: one mutex, one condition.
#include "ui/report_queue_qt.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

constexpr qsizetype PostChars = 64 * 1024;            // log text goes out once this much waits
constexpr auto PostDelay = std::chrono::milliseconds(50);  // or once this long has passed
constexpr qsizetype BatchChars = 1024 * 1024;  // the most one turn puts into the pane (some 50 ms)
constexpr qsizetype QueueLimitChars = 8 * 1024 * 1024;  // the most that waits (16 MiB of UTF-16)

struct Entry {
  bool title;
  QString text;
};

std::mutex lock;
std::condition_variable taken;
std::condition_variable arrived;  // while the application's thread waits in ShowReportsUntilEnded
std::deque<Entry> entries;
std::deque<QString> titles;  // shown before the log that waits: they tell how far the repair is now
qsizetype queuedChars = 0;
bool posted = false;
bool discarding = false;
bool showingAsTheyCome = false;  // ShowReportsUntilEnded waits for arrived
unsigned filesEnded = 0;         // repair threads that have made their last report
std::chrono::steady_clock::time_point lastPost;
void (*appendLog)(const QString&) = nullptr;
void (*showTitle)(const QString&) = nullptr;
void (*shownCallback)() = nullptr;

void Deliver();

// With the lock held.
void PostLocked() {
  if (showingAsTheyCome) arrived.notify_one();
  if (posted || QCoreApplication::instance() == nullptr) return;
  posted = true;
  lastPost = std::chrono::steady_clock::now();
  QMetaObject::invokeMethod(QCoreApplication::instance(), &Deliver, Qt::QueuedConnection);
}

// On the application's thread, without the lock: titles and log text in the order they came.
void Show(const std::deque<Entry>& batch) {
  for (const Entry& entry : batch) {
    if (entry.title) {
      if (showTitle != nullptr) showTitle(entry.text);
    } else if (appendLog != nullptr) {
      appendLog(entry.text);
    }
  }
}

// On the application's thread: one batch, then another turn if more waits.
void Deliver() {
  std::deque<Entry> batch;
  qsizetype batchChars = 0;
  bool more = false;
  {
    const std::lock_guard<std::mutex> held(lock);
    posted = false;
    for (QString& title : titles) batch.push_back(Entry{true, std::move(title)});
    titles.clear();
    while (!entries.empty() && batchChars < BatchChars) {
      Entry& first = entries.front();
      if (!first.title && batchChars + first.text.size() > BatchChars) {
        const qsizetype cut = first.text.lastIndexOf(u'\n', BatchChars - batchChars - 1);
        if (cut >= 0 && cut + 1 < first.text.size()) {
          batch.push_back(Entry{false, first.text.left(cut + 1)});
          first.text.remove(0, cut + 1);
          queuedChars -= cut + 1;
          batchChars += cut + 1;
          break;
        }
      }
      if (!first.title) queuedChars -= first.text.size();
      batchChars += first.text.size();
      batch.push_back(std::move(first));
      entries.pop_front();
    }
    more = !entries.empty();
    if (more) PostLocked();
  }
  taken.notify_all();
  Show(batch);
  if (!more && shownCallback != nullptr) shownCallback();
}

}  // namespace

void OpenReportQueue(void (*append)(const QString&), void (*title)(const QString&)) {
  const std::lock_guard<std::mutex> held(lock);
  appendLog = append;
  showTitle = title;
  entries.clear();
  titles.clear();
  queuedChars = 0;
  posted = false;
  discarding = false;
}

void OnReportsShown(void (*shown)()) { shownCallback = shown; }

void QueueLogText(const QString& text) {
  std::unique_lock<std::mutex> held(lock);
  taken.wait(held, [] {
    if (discarding || queuedChars < QueueLimitChars) return true;
    PostLocked();
    return false;
  });
  if (discarding) return;
  if (entries.empty() || entries.back().title) entries.push_back(Entry{false, QString()});
  entries.back().text += text;
  queuedChars += text.size();
  if (queuedChars >= PostChars || std::chrono::steady_clock::now() - lastPost >= PostDelay) PostLocked();
}

void QueueTitle(const QString& title, bool afterTheLog) {
  const std::lock_guard<std::mutex> held(lock);
  if (discarding) return;
  if (afterTheLog) {
    entries.push_back(Entry{true, title});
  } else {
    titles.push_back(title);
  }
  PostLocked();
}

void PostQueuedReports() {
  const std::lock_guard<std::mutex> held(lock);
  ++filesEnded;
  if (showingAsTheyCome) arrived.notify_one();
  if (!entries.empty() || !titles.empty()) PostLocked();
}

void ShowReportsUntilEnded(unsigned files) {
  for (bool ended = false; !ended;) {
    std::deque<Entry> batch;
    {
      std::unique_lock<std::mutex> held(lock);
      showingAsTheyCome = true;
      arrived.wait(held, [files] { return filesEnded >= files || !entries.empty() || !titles.empty(); });
      showingAsTheyCome = false;
      ended = filesEnded >= files;  // then nothing more comes: all of it is in this batch
      for (QString& title : titles) batch.push_back(Entry{true, std::move(title)});
      titles.clear();
      for (Entry& entry : entries) batch.push_back(std::move(entry));
      entries.clear();
      queuedChars = 0;
    }
    taken.notify_all();
    Show(batch);
  }
}

bool ReportsWaiting() {
  const std::lock_guard<std::mutex> held(lock);
  return !entries.empty() || !titles.empty();
}

void DiscardReports() {
  {
    const std::lock_guard<std::mutex> held(lock);
    discarding = true;
    entries.clear();
    titles.clear();
    queuedChars = 0;
  }
  taken.notify_all();
}
