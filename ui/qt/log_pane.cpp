// LogLine and Report on the log pane, a LogView.
#include "ui/qt/log_pane.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QScrollBar>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "repair/message.h"
#include "repair/report.h"
#include "repair/report_text.h"
#include "ui/log_line.h"
#include "ui/qt/log_view.h"
#include "ui/report_batches.h"
#include "ui/visible_text.h"

LogView* LogPane = nullptr;

namespace {

constexpr char16_t CarriageReturnMark = u'\u240D';  // SYMBOL FOR CARRIAGE RETURN
constexpr char16_t LineFeedMark = u'\u240A';        // SYMBOL FOR LINE FEED

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined map to the C1 control of the same
// number, as Windows itself maps them.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool OnPaneThread() { return QCoreApplication::instance() == nullptr || QThread::currentThread() == QCoreApplication::instance()->thread(); }

// The line at the end of the log: at once on the application's thread, else through the queue.
void PutLine(const QString& line) {
  if (OnPaneThread()) {
    AppendToLog(line);
  } else {
    QueueLogText({QStringView(line).utf16(), static_cast<size_t>(line.size())});
  }
}

// A search of the log in progress. It looks through a copy of the log's text taken when it began, whose
// positions are the pane's (the log only grows at its end, and ClearLog ends the search): first from
// origin to the end (forward) or to the start (backward), then, wrapped, the rest.
struct LogSearch {
  QString text;    // the pane's text: '\n' after each line
  QString needle;
  bool matchCase = false;
  bool backward = false;
  qsizetype origin = 0;
  qsizetype next = 0;  // forward: the next start to look at; backward: the end of what is left
  bool wrapped = false;
  void (*done)(FindOutcome) = nullptr;
};

// How much of the log around the origin is looked at before the whole log's text is taken.
constexpr qsizetype NearChars = 64 * 1024;

LogSearch search;
bool searchRunning = false;
unsigned searchSerial = 0;  // which search a later step belongs to

// Ends the search in progress, if any, without calling its done; its copy of the log is freed.
void EndSearch() {
  searchRunning = false;
  ++searchSerial;
  search.text = QString();
}

// Case folding of one UTF-16 unit; the loop's common case, ASCII, without a call into QtCore.
inline char16_t FoldUnit(char16_t unit) {
  if (unit < 0x80) return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
  return static_cast<char16_t>(QChar::toCaseFolded(unit));
}

template <bool Folded>
inline char16_t UnitOf(char16_t unit) {
  return Folded ? FoldUnit(unit) : unit;
}

// FindInText over units, with the needle already folded when Folded. The candidates are the starts whose
// first unit matches; from < to, and a match from to - 1 fits within the units.
template <bool Folded>
qsizetype ScanUnits(const char16_t* units, QStringView needle, bool backward, qsizetype from, qsizetype to) {
  const char16_t first = needle[0].unicode();
  const auto matchesAt = [units, needle](qsizetype start) {
    for (qsizetype k = 1; k < needle.size(); ++k) {
      if (UnitOf<Folded>(units[start + k]) != needle[k].unicode()) return false;
    }
    return true;
  };
  if (!backward) {
    for (qsizetype start = from; start < to; ++start) {
      if (UnitOf<Folded>(units[start]) == first && matchesAt(start)) return start;
    }
  } else {
    for (qsizetype start = to; start-- > from;) {
      if (UnitOf<Folded>(units[start]) == first && matchesAt(start)) return start;
    }
  }
  return -1;
}

void SelectMatch(qsizetype start, qsizetype length) {
  LogPane->Select(start, start + length);
  LogPane->EnsureCaretVisible();
}

void FinishSearch(FindOutcome outcome, qsizetype start) {
  const qsizetype length = search.needle.size();
  void (*done)(FindOutcome) = search.done;
  EndSearch();
  if (outcome != FindOutcome::NotFound && LogPane != nullptr && start + length <= LogPane->Length()) {
    SelectMatch(start, length);
  }
  if (done != nullptr) done(outcome);
}

// Looks through at most FindStepChars of the log, then leaves the rest to a later turn of the event loop.
void RunSearchStep(unsigned serial) {
  if (!searchRunning || serial != searchSerial) return;  // ended, or a newer search took over
  const qsizetype size = search.text.size();
  qsizetype budget = FindStepChars;
  for (;;) {
    qsizetype found = -1;
    bool legDone = false;
    if (!search.backward) {
      const qsizetype legEnd = search.wrapped ? search.origin : size;
      const qsizetype stepEnd = legEnd - search.next > budget ? search.next + budget : legEnd;
      found = FindInText(search.text, search.needle, search.matchCase, false, search.next, stepEnd);
      budget -= stepEnd - search.next;
      search.next = stepEnd;
      legDone = stepEnd == legEnd;
    } else {
      const qsizetype legStart = search.wrapped ? search.origin : 0;
      const qsizetype stepStart = search.next - legStart > budget ? search.next - budget : legStart;
      found = FindInText(search.text, search.needle, search.matchCase, true, stepStart, search.next);
      budget -= search.next - stepStart;
      search.next = stepStart;
      legDone = stepStart == legStart;
    }
    if (found >= 0) {
      FinishSearch(search.wrapped ? FindOutcome::FoundWrapped : FindOutcome::Found, found);
      return;
    }
    if (legDone && search.wrapped) {
      FinishSearch(FindOutcome::NotFound, 0);
      return;
    }
    if (legDone) {
      search.wrapped = true;
      search.next = search.backward ? size : 0;
    }
    if (budget <= 0) {
      QTimer::singleShot(0, LogPane, [serial] { RunSearchStep(serial); });
      return;
    }
  }
}

}  // namespace

namespace {

// The object name by which the accessibility factory knows the log pane among the program's widgets.
constexpr char PaneObjectName[] = "TarnvelLog";

// The log as assistive technology sees it: a multi-line, read-only text that a screen reader reads and
// selects in, its scroll bars among its children; it lends no editable-text interface, so no program on
// the accessibility bus can rewrite the log.
class LogAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LogAccessible(LogView* pane) : QAccessibleWidget(pane, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);  // never the editable-text interface
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
  }

  // Its children are its two scroll bars, as a screen reader expects of a scrolled text.
  int childCount() const override { return static_cast<int>(ScrollBars().size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<QScrollBar*> bars = ScrollBars();
    return index >= 0 && index < static_cast<int>(bars.size()) ? QAccessible::queryAccessibleInterface(bars[static_cast<size_t>(index)]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<QScrollBar*> bars = ScrollBars();
    for (size_t index = 0; index < bars.size(); ++index) {
      if (child != nullptr && child->object() == bars[index]) return static_cast<int>(index);
    }
    return -1;
  }

  // The text interface, over the pane's text, caret and selection.
  void selection(int index, int* start, int* end) const override {
    *start = index == 0 && Pane()->HasSelection() ? static_cast<int>(Pane()->SelectionStart()) : 0;
    *end = index == 0 && Pane()->HasSelection() ? static_cast<int>(Pane()->SelectionEnd()) : 0;
  }
  int selectionCount() const override { return Pane()->HasSelection() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { Pane()->Select(Pane()->Caret(), Pane()->Caret()); }
  void setSelection(int, int start, int end) override { Pane()->Select(Clamped(start), Clamped(end)); }
  int cursorPosition() const override { return static_cast<int>(Pane()->Caret()); }
  void setCursorPosition(int position) override { Pane()->Select(Clamped(position), Clamped(position)); }
  QString text(QAccessible::Text type) const override { return QAccessibleWidget::text(type); }
  QString text(int start, int end) const override { return Pane()->TextOf(Clamped(start), Clamped(end)); }
  int characterCount() const override { return static_cast<int>(std::min<qsizetype>(Pane()->Length(), INT_MAX)); }
  QRect characterRect(int offset) const override {
    const QRect rect = Pane()->PositionRect(offset);
    return QRect(Pane()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return static_cast<int>(Pane()->PositionAt(Pane()->viewport()->mapFromGlobal(point)));
  }
  void scrollToSubstring(int start, int end) override {
    setSelection(0, start, end);
    Pane()->EnsureCaretVisible();
  }
  QString attributes(int offset, int* start, int* end) const override {
    *start = offset;
    *end = offset;
    return QString();
  }

 private:
  LogView* Pane() const { return static_cast<LogView*>(widget()); }
  // Both scroll bars: the pane always shows them.
  std::vector<QScrollBar*> ScrollBars() const { return {Pane()->verticalScrollBar(), Pane()->horizontalScrollBar()}; }
  int Clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

// LogView has no meta-object of its own: the factory is asked with its base class's name.
QAccessibleInterface* LogAccessibleFor(const QString& className, QObject* object) {
  if (className != QLatin1String("QAbstractScrollArea") || object == nullptr || object->objectName() != QLatin1String(PaneObjectName)) {
    return nullptr;
  }
  return new LogAccessible(static_cast<LogView*>(object));
}

}  // namespace

LogView* CreateLogPane(QWidget* parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(&LogAccessibleFor);
    return true;
  }();
  (void)factoryInstalled;  // once for the program
  auto* pane = new LogView(parent);
  pane->setObjectName(QLatin1String(PaneObjectName));
  pane->setFrameShape(QFrame::NoFrame);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setAccessibleName(QStringLiteral("Log"));
  // Dropped text would go into the log; files dropped anywhere on the window go to the window.
  pane->setAcceptDrops(false);
  pane->viewport()->setAcceptDrops(false);
  QObject::connect(pane, &QObject::destroyed, [] { EndSearch(); });  // its steps would select in a pane gone
  return pane;
}

void AppendToLog(const QString& text) {
  if (LogPane != nullptr) LogPane->Append(text);
}

QString PaneTextOf(const char* message) {
  const QString text = QString::fromLocal8Bit(message, static_cast<qsizetype>(strnlen(message, MessageLimit)));
  QString line;
  line.reserve(text.size() + 1);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      line += u'\n';
      ++i;
    } else if (c == u'\r') {
      line += CarriageReturnMark;
    } else if (c == u'\n') {
      line += LineFeedMark;
    } else {
      line += c;
    }
  }
  line += u'\n';  // the CR LF that ends every log line
  return line;
}

QString ExcerptText(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value == '\r') {
      text += CarriageReturnMark;
    } else if (value == '\n') {
      text += LineFeedMark;
    } else if (value == '\t') {
      text += u'\t';
    } else if (value < 0x20) {
      text += QChar(static_cast<char16_t>(0x2400 + value));  // control pictures
    } else if (value == 0x7F) {
      text += QChar(u'\u2421');  // SYMBOL FOR DELETE
    } else if (value >= 0x80 && value < 0xA0) {
      text += QChar(Windows1252High[value - 0x80]);
    } else {
      text += QChar(static_cast<char16_t>(value));  // ASCII, and 0xA0 to 0xFF as Latin-1
    }
  }
  return text;
}

void LogLine(const char* message) { PutLine(PaneTextOf(message)); }

// The pane shows each event as its log line: names with their controls and line breakers made
// visible, an excerpt's bytes as the Windows window shows them.
void Report(const RepairEvent& event) {
  const Message message = ComposeLogLine(event);
  const size_t length = strnlen(message.text, MessageLimit);
  if (event.kind == ReportKind::Opening) {
    const std::string name = VisibleText(event.opening.name);
    PutLine(QStringLiteral("** ") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).left(MessageLimit - 3) +
            u'\n');
  } else if (event.kind == ReportKind::BadLine) {
    const size_t excerpt = event.badLine.excerpt.size() < length ? event.badLine.excerpt.size() : length;
    const std::string rest(message.text + excerpt, length - excerpt);
    PutLine(ExcerptText(std::string_view(message.text, excerpt)) + PaneTextOf(rest.c_str()));
  } else {
    PutLine(PaneTextOf(message.text));
  }
}

std::string LogFileText() { return LogPane == nullptr ? std::string() : LogPane->Utf8Text(); }

void ClearLog() {
  EndSearch();
  if (LogPane != nullptr) LogPane->Clear();
}

qsizetype FindInText(QStringView text, QStringView needle, bool matchCase, bool backward, qsizetype from, qsizetype to) {
  const qsizetype length = needle.size();
  if (length == 0 || length > text.size()) return -1;
  if (from < 0) from = 0;
  if (to > text.size() - length + 1) to = text.size() - length + 1;  // the last start at which a match fits
  if (from >= to) return -1;
  if (matchCase) return ScanUnits<false>(text.utf16(), needle, backward, from, to);
  // Qt's case-insensitive search folds every unit through a call into QtCore; this one folds ASCII inline.
  QString folded(length, Qt::Uninitialized);
  for (qsizetype k = 0; k < length; ++k) folded[k] = QChar(FoldUnit(needle[k].unicode()));
  return ScanUnits<true>(text.utf16(), folded, backward, from, to);
}

void SearchLog(const QString& needle, bool matchCase, bool backward, void (*done)(FindOutcome)) {
  EndSearch();
  if (LogPane == nullptr || needle.isEmpty()) {
    if (done != nullptr) done(FindOutcome::NotFound);
    return;
  }
  const qsizetype size = LogPane->Length();
  // Forward, a match at the selection's start is the one selected: the next begins after it.
  qsizetype origin = backward ? LogPane->SelectionStart() : LogPane->HasSelection() ? LogPane->SelectionStart() + 1 : LogPane->Caret();
  if (origin > size) origin = size;
  // The text around the origin first: the match F3 goes to is mostly near, and copying the whole log's
  // text costs some 70 ms per million lines.
  const qsizetype nearStart = backward ? std::max<qsizetype>(0, origin - NearChars) : origin;
  const qsizetype nearEnd = backward ? origin : std::min(size, origin + NearChars);
  const QString near = LogPane->TextOf(nearStart, std::min(size, nearEnd + needle.size() - 1));
  const qsizetype nearMatch = FindInText(near, needle, matchCase, backward, 0, nearEnd - nearStart);
  if (nearMatch >= 0) {
    SelectMatch(nearStart + nearMatch, needle.size());
    if (done != nullptr) done(FindOutcome::Found);
    return;
  }
  search.text = LogPane->Text();  // the pane's positions
  search.needle = needle;
  search.matchCase = matchCase;
  search.backward = backward;
  search.origin = origin;
  search.next = backward ? nearStart : nearEnd;  // the rest of the first leg
  search.wrapped = false;
  search.done = done;
  searchRunning = true;
  RunSearchStep(searchSerial);
}

bool SearchRunning() { return searchRunning; }
