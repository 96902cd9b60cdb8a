// find_bench: what the Linux window's find costs on a long log. Fills a log pane (Qt's offscreen platform)
// with LINES log lines, bad-line messages as a large drop logs them, and times SearchLog, each search
// run to its end through the event loop as the window runs it: searches with no match (case-insensitive,
// with "Match case", backward), the first match from the top, a next match close by, and a next and a
// previous match half the log away.
// usage: find_bench [LINES]   (default 500000)
// prints: the lines, the log's characters, the fill time, then one line per search: its milliseconds,
// the median and the slowest of 7 runs, and how it ended.
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ui/qt/log_pane.h"
#include "ui/qt/log_view.h"

namespace {

constexpr int Runs = 7;

FindOutcome lastOutcome = FindOutcome::NotFound;
void OnDone(FindOutcome outcome) { lastOutcome = outcome; }

// Runs one search to its end and returns its milliseconds; before starts each run where it should.
double TimeSearch(const QString& needle, bool matchCase, bool backward, void (*before)(), double* slowest) {
  std::vector<double> times;
  for (int run = 0; run < Runs; ++run) {
    before();
    QElapsedTimer clock;
    clock.start();
    SearchLog(needle, matchCase, backward, &OnDone);
    while (SearchRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  *slowest = times.back();
  return times[times.size() / 2];
}

void CaretAtStart() { LogPane->Select(0, 0); }

void CaretAtEnd() { LogPane->Select(LogPane->Length(), LogPane->Length()); }

// Selects the match in the middle of the log, so that next and previous each go half a log's way at most.
void MiddleMatchSelected() {
  CaretAtStart();
  SearchLog(QStringLiteral("line 250000 "), true, false, &OnDone);
  while (SearchRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

const char* OutcomeName(FindOutcome outcome) {
  return outcome == FindOutcome::Found ? "found" : outcome == FindOutcome::FoundWrapped ? "found, wrapped" : "not found";
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 500000;
  (void)setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  std::unique_ptr<LogView> pane(CreateLogPane(nullptr));
  LogPane = pane.get();
  pane->resize(400, 400);
  pane->show();

  QElapsedTimer fill;
  fill.start();
  QString batch;
  for (long line = 0; line < lines; ++line) {
    batch += QStringLiteral("%1 10.0.%2.7 bad line %3 name caf\u00E9\u240A -- illegal space in dns name\n")
                 .arg(line).arg(line % 256).arg(line);
    if (batch.size() >= (1 << 20) || line + 1 == lines) {
      AppendToLog(batch);  // as the window takes its batches
      batch.clear();
    }
  }
  QCoreApplication::processEvents();
  std::printf("%ld lines, %lld characters, filled in %.0f ms\n", lines, static_cast<long long>(LogPane->Length()),
              static_cast<double>(fill.elapsed()));

  struct Search {
    const char* name;
    QString needle;
    bool matchCase;
    bool backward;
    void (*before)();
  };
  const Search searches[] = {
      {"no match, case-insensitive, 2 characters", QStringLiteral("zq"), false, false, &CaretAtStart},
      {"no match, case-insensitive, 12 characters", QStringLiteral("no such name"), false, false, &CaretAtStart},
      {"no match, match case", QStringLiteral("zq"), true, false, &CaretAtStart},
      {"no match, backward", QStringLiteral("zq"), false, true, &CaretAtEnd},
      {"first match from the top", QStringLiteral("ILLEGAL"), false, false, &CaretAtStart},
      {"next, a match a few lines on", QStringLiteral("line 250003 "), false, false, &MiddleMatchSelected},
      {"next (the last line's, from the middle)", QStringLiteral("line 499999 "), false, false, &MiddleMatchSelected},
      {"previous (the first line's, from the middle)", QStringLiteral("line 0 "), false, true, &MiddleMatchSelected},
  };
  for (const Search& search : searches) {
    double slowest = 0;
    const double median = TimeSearch(search.needle, search.matchCase, search.backward, search.before, &slowest);
    std::printf("%-46s %7.1f ms median, %7.1f ms slowest (%s)\n", search.name, median, slowest, OutcomeName(lastOutcome));
  }
  LogPane = nullptr;
  return 0;
}
