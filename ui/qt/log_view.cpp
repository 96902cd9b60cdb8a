// The log view: lines laid out as they are drawn, the caret, the selection, the keys and the mouse.
#include "ui/qt/log_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <climits>

namespace {

constexpr int Margin = 4;          // around the text, as a plain text edit has
constexpr qreal NoWrapWidth = 1e7;  // the width a line is laid out in: never wrapped

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  // paintEvent draws only text, highlight and caret; the base colour beneath them comes from this
  // fill.
  viewport()->setAutoFillBackground(true);
  UpdateScrollRanges();
}

// Extends unitStarts, the store and length together, because a position is found through
// unitStarts and its text through the store. With length 10, "ab\ncd\n" has breaks at 2 and 5, so
// starts 13 and 16 are pushed and length becomes 16; the last start is that of the empty line
// after the final break.
void LogView::Append(const QString& text) {
  if (text.isEmpty()) return;
  QScrollBar* scroll = verticalScrollBar();
  // Read before the range grows, since afterwards a view at the old end would no longer be at the
  // maximum. A log that fits the view has value and maximum both 0 and so follows too.
  const bool followEnd = scroll->value() == scroll->maximum();
  const qsizetype oldLength = length;
  for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1)) {
    unitStarts.push_back(static_cast<size_t>(oldLength + at + 1));
  }
  const QByteArray bytes = text.toUtf8();
  store.Append(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  length += text.size();
  // Each end is compared with the old length on its own. In an empty log both are 0, so an
  // untouched caret follows the text from the first line on.
  if (anchor == oldLength) anchor = length;
  if (caret == oldLength) caret = length;
  UpdateScrollRanges();
  // Has to come after UpdateScrollRanges, because a scroll bar limits its value to the range it
  // has at that moment.
  if (followEnd) scroll->setValue(scroll->maximum());
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleTextInsertEvent inserted(this, static_cast<int>(oldLength), text);
    QAccessible::updateAccessibility(&inserted);
  }
}

void LogView::Clear() {
  store = LogTextUtf8();
  // One start of 0 must remain: LineOf subtracts one from what it finds and relies on an entry at
  // or below every position.
  unitStarts.assign(1, 0);
  unitStarts.shrink_to_fit();
  length = 0;
  anchor = 0;
  caret = 0;
  widest = 0;
  // Goes back to 0 together with widest; otherwise the lines of the new log would not be measured
  // until one was longer than the longest of the old.
  measuredBytes = 0;
  desiredX = -1;
  horizontalScrollBar()->setValue(0);
  UpdateScrollRanges();
  viewport()->update();
}

QString LogView::TextOf(qsizetype start, qsizetype end) const {
  start = std::clamp<qsizetype>(start, 0, length);
  // Clamped against the start already clamped, so a reversed range comes out empty rather than
  // negative.
  end = std::clamp<qsizetype>(end, start, length);
  QString text;
  if (start == end) return text;
  text.reserve(end - start);
  for (size_t line = LineOf(start); line < store.LineCount() && static_cast<qsizetype>(unitStarts[line]) < end; ++line) {
    QString part = LineString(line);
    if (line + 1 < unitStarts.size()) part += u'\n';
    const qsizetype lineStart = static_cast<qsizetype>(unitStarts[line]);
    const qsizetype from = std::max(start, lineStart) - lineStart;
    const qsizetype to = std::min(end, lineStart + part.size()) - lineStart;
    if (to > from) text += QStringView(part).mid(from, to - from);
  }
  return text;
}

void LogView::Select(qsizetype newAnchor, qsizetype newCaret) {
  anchor = std::clamp<qsizetype>(newAnchor, 0, length);
  caret = std::clamp<qsizetype>(newCaret, 0, length);
  desiredX = -1;
  viewport()->update();
  NotifySelection();
}

void LogView::Copy() const {
  if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

QRect LogView::PositionRect(qsizetype position) const {
  position = std::clamp<qsizetype>(position, 0, length);
  const size_t line = LineOf(position);
  const int x = CaretX(line, position - static_cast<qsizetype>(unitStarts[line]));
  return QRect(Margin + x - horizontalScrollBar()->value(), LineTop(line), 1, LineHeight());
}

void LogView::EnsureCaretVisible() {
  const auto line = static_cast<int>(LineOf(caret));
  QScrollBar* vertical = verticalScrollBar();
  if (line < vertical->value()) {
    vertical->setValue(line);
  } else if (line >= vertical->value() + LinesInView()) {
    vertical->setValue(line - LinesInView() + 1);
  }
  QScrollBar* horizontal = horizontalScrollBar();
  const int x = CaretX(LineOf(caret), caret - static_cast<qsizetype>(unitStarts[LineOf(caret)]));
  const int width = std::max(1, viewport()->width() - 2 * Margin);
  if (x < horizontal->value()) {
    horizontal->setValue(x);
  } else if (x >= horizontal->value() + width) {
    horizontal->setValue(x - width + 1);
  }
}

qsizetype LogView::PositionAt(QPoint point) const {
  const int offset = point.y() - Margin;
  const int row = offset < 0 ? -1 - (-offset - 1) / LineHeight() : offset / LineHeight();
  const qsizetype wanted = static_cast<qsizetype>(verticalScrollBar()->value()) + row;
  const auto line = static_cast<size_t>(std::clamp<qsizetype>(wanted, 0, static_cast<qsizetype>(store.LineCount()) - 1));
  QTextLayout layout;
  LayOut(layout, line);
  const int column = layout.lineAt(0).xToCursor(point.x() - Margin + horizontalScrollBar()->value());
  return static_cast<qsizetype>(unitStarts[line]) + column;
}

void LogView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const size_t first = static_cast<size_t>(verticalScrollBar()->value());
  // One line more than fits whole, for the one cut off at the bottom edge. A viewport 100 pixels
  // high with lines of 16 holds 5 whole lines, and a sixth starts at 84.
  const size_t last = std::min(store.LineCount(), first + static_cast<size_t>(LinesInView()) + 1);
  const int left = Margin - horizontalScrollBar()->value();
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  painter.setPen(palette().color(group, QPalette::Text));
  // UpdateScrollRanges measures only the line longest in bytes, but a line with fewer bytes can be
  // wider in pixels. Widths met while drawing correct that.
  int drawnWidest = widest;
  for (size_t line = first; line < last; ++line) {
    QTextLayout layout;
    LayOut(layout, line);
    const auto lineStart = static_cast<qsizetype>(unitStarts[line]);
    const qsizetype lineEnd = lineStart + layout.text().size();
    QList<QTextLayout::FormatRange> selections;
    // The selection cut to this line, without its break. A line at 10 to 14 under a selection from
    // 12 to 20 gets start 2 and length 2; an empty line gets no highlight.
    const qsizetype from = std::max(SelectionStart(), lineStart);
    const qsizetype to = std::min(SelectionEnd(), lineEnd);
    if (to > from) {
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(from - lineStart);
      range.length = static_cast<int>(to - from);
      range.format.setBackground(palette().brush(group, QPalette::Highlight));
      range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
      selections.push_back(range);
    }
    const QPointF at(left, LineTop(line));
    layout.draw(&painter, at, selections);
    // A caret at lineEnd still belongs to this line: the next one starts a unit later, past the
    // break, so no two lines draw the caret.
    if (hasFocus() && caret >= lineStart && caret <= lineEnd) layout.drawCursor(&painter, at, static_cast<int>(caret - lineStart));
    drawnWidest = std::max(drawnWidest, static_cast<int>(layout.lineAt(0).naturalTextWidth()) + 1);
  }
  if (drawnWidest > widest) {
    widest = drawnWidest;
    UpdateScrollRanges();
  }
}

// The scroll maximums and page steps depend on the viewport's size.
void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRanges();
}

// Copy and Select All are handled first; any other key is looked up in the table, where the first
// matching row decides. A step either sets target directly or sets rows, which is turned into a
// target by the caret's x. Both ways end in MoveCaret, with extend keeping the anchor.
void LogView::keyPressEvent(QKeyEvent* event) {
  struct Move {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    int step;  // what a press does; see below
  };
  enum { CharBack, CharOn, WordBack, WordOn, LineUp, LineDown, PageUp, PageDown, LineHome, LineEnd, Top, Bottom };
  static const Move moves[] = {
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, CharBack},
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, CharOn},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, WordBack},
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, WordOn},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, LineUp},
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, LineDown},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, LineHome},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, LineEnd},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Top},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Bottom},
  };
  if (event->matches(QKeySequence::Copy)) {
    Copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  for (const Move& move : moves) {
    const bool extend = event->matches(move.select);
    if (!extend && !event->matches(move.move)) continue;
    const size_t line = LineOf(caret);
    const auto lineStart = static_cast<qsizetype>(unitStarts[line]);
    QTextLayout layout;
    LayOut(layout, line);
    const auto column = static_cast<int>(caret - lineStart);
    const qsizetype lineEnd = lineStart + layout.text().size();
    qsizetype target = caret;
    int rows = 0;  // for the moves by line
    switch (move.step) {
      case CharBack:
        // Within a line the layout steps over whole characters, so a surrogate pair is not split.
        // At column 0 the one unit before is the line break, and the caret lands at the end of the
        // line above; at the top of the log it stays at 0.
        target = column > 0 ? lineStart + layout.previousCursorPosition(column) : std::max<qsizetype>(0, caret - 1);
        break;
      case CharOn:
        // At the line's end one unit passes the break to the start of the next line, or stops at
        // the end of the log.
        target = caret < lineEnd ? lineStart + layout.nextCursorPosition(column) : std::min(length, caret + 1);
        break;
      case WordBack:
        // Words are sought only within the line; from column 0 the step crosses just the break, as
        // a character step does.
        target = column > 0 ? lineStart + layout.previousCursorPosition(column, QTextLayout::SkipWords) : std::max<qsizetype>(0, caret - 1);
        break;
      case WordOn:
        target = caret < lineEnd ? lineStart + layout.nextCursorPosition(column, QTextLayout::SkipWords) : std::min(length, caret + 1);
        break;
      case LineUp:
        rows = -1;
        break;
      case LineDown:
        rows = 1;
        break;
      case PageUp:
        rows = -LinesInView();
        break;
      case PageDown:
        rows = LinesInView();
        break;
      case LineHome:
        target = lineStart;
        break;
      case LineEnd:
        target = lineEnd;
        break;
      case Top:
        target = 0;
        break;
      case Bottom:
        target = length;
        break;
    }
    if (rows != 0) {
      const int x = desiredX >= 0 ? desiredX : CaretX(line, column);
      // Stops at the first and last line; Up on the first line therefore stays on it, at the same
      // x.
      const auto goal = static_cast<size_t>(
          std::clamp<qsizetype>(static_cast<qsizetype>(line) + rows, 0, static_cast<qsizetype>(store.LineCount()) - 1));
      QTextLayout goalLayout;
      LayOut(goalLayout, goal);
      target = static_cast<qsizetype>(unitStarts[goal]) + goalLayout.lineAt(0).xToCursor(x);
      // Scrolls by as much as the caret moves, before MoveCaret does its least scroll. With 20
      // lines in view from 100 and the caret on 105, Page Down shows 120 onwards with the caret on
      // 125; left to EnsureCaretVisible, the view would start at 106.
      if (move.step == PageUp || move.step == PageDown) verticalScrollBar()->setValue(verticalScrollBar()->value() + rows);
      MoveCaret(target, extend);
      // Set after MoveCaret, which resets it to -1.
      desiredX = x;
    } else {
      MoveCaret(target, extend);
    }
    return;
  }
  event->ignore();  // typing, pasting, cutting and undoing change nothing in the log
}

void LogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Shift keeps the anchor, so the click extends the selection; a plain click drops it.
  MoveCaret(PositionAt(event->position().toPoint()), (event->modifiers() & Qt::ShiftModifier) != 0);
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  // A move event names no single button, so the buttons held down are asked for.
  if ((event->buttons() & Qt::LeftButton) == 0) return;
  MoveCaret(PositionAt(event->position().toPoint()), true);
}

// What the mouse selected is the X selection too, for a middle click elsewhere.
void LogView::mouseReleaseEvent(QMouseEvent* event) {
  // A click that selected nothing leaves the other selection as it was.
  if (event->button() != Qt::LeftButton || !HasSelection() || !QGuiApplication::clipboard()->supportsSelection()) return;
  QGuiApplication::clipboard()->setText(SelectedText(), QClipboard::Selection);
}

// A double click selects the word under the mouse.
void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const qsizetype position = PositionAt(event->position().toPoint());
  const size_t line = LineOf(position);
  const QString text = LineString(line);
  const auto column = static_cast<qsizetype>(position - static_cast<qsizetype>(unitStarts[line]));
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  words.setPosition(column);
  const qsizetype end = words.toNextBoundary();
  // The search for the end moved the finder, so it is put back before the start is sought.
  words.setPosition(column);
  // In "foo bar" column 5 gives 4 to 7, and so does column 4, itself a boundary. Past the last
  // character there is no next boundary: end is -1 and the selection stays.
  const qsizetype start = words.isAtBoundary() ? column : words.toPreviousBoundary();
  if (start < 0 || end < 0) return;
  Select(static_cast<qsizetype>(unitStarts[line]) + start, static_cast<qsizetype>(unitStarts[line]) + end);
}

// paintEvent picks the palette group and shows the caret by focus, so gaining or losing it needs a
// repaint.
void LogView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

size_t LogView::LineOf(qsizetype position) const {
  const auto at = std::upper_bound(unitStarts.begin(), unitStarts.end(), static_cast<size_t>(std::max<qsizetype>(0, position)));
  return static_cast<size_t>(at - unitStarts.begin()) - 1;
}

// Decoding gives columns in UTF-16 units, which is what unitStarts counts; an "é" is two bytes in
// the store but one unit here.
QString LogView::LineString(size_t line) const {
  const std::string_view bytes = store.LineText(line);
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Drawing, hit testing and measuring all lay out through here, so they agree on where each
// character stands. An empty text gets a line too, and callers can use lineAt(0) without a check.
void LogView::LayOut(QTextLayout& layout, size_t line) const {
  layout.setText(LineString(line));
  layout.setFont(font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine row = layout.createLine();
  row.setLineWidth(NoWrapWidth);
  layout.endLayout();
}

// At least 1, because PositionAt and LinesInView divide by it.
int LogView::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int LogView::LinesInView() const { return std::max(1, (viewport()->height() - 2 * Margin) / LineHeight()); }

int LogView::LineTop(size_t line) const {
  return Margin + (static_cast<int>(std::min<size_t>(line, INT_MAX / 2)) - verticalScrollBar()->value()) * LineHeight();
}

int LogView::CaretX(size_t line, qsizetype column) const {
  QTextLayout layout;
  LayOut(layout, line);
  return static_cast<int>(layout.lineAt(0).cursorToX(static_cast<int>(std::clamp<qsizetype>(column, 0, layout.text().size()))));
}

// Called whenever the text, the viewport's size or widest changes. The vertical bar counts lines,
// the horizontal one pixels.
void LogView::UpdateScrollRanges() {
  const size_t longest = store.LongestLine();
  // Laying out a line costs far more than comparing lengths, so the longest line is measured only
  // when it has outgrown the one measured before.
  if (store.LineLength(longest) > measuredBytes) {
    measuredBytes = store.LineLength(longest);
    QTextLayout layout;
    LayOut(layout, longest);
    // The cast drops the fraction and the added pixel makes up for it: 99.6 becomes 100.
    widest = std::max(widest, static_cast<int>(layout.lineAt(0).naturalTextWidth()) + 1);
  }
  const int lines = static_cast<int>(std::min<size_t>(store.LineCount(), INT_MAX / 2));
  // The maximum is the top line that puts the last line at the bottom: 100 lines with 20 in view
  // give 80.
  verticalScrollBar()->setRange(0, std::max(0, lines - LinesInView()));
  verticalScrollBar()->setPageStep(LinesInView());
  verticalScrollBar()->setSingleStep(1);
  const int width = std::max(1, viewport()->width() - 2 * Margin);
  horizontalScrollBar()->setRange(0, std::max(0, widest - width));
  horizontalScrollBar()->setPageStep(width);
  horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
}

// The common end of key and mouse moves. Unlike Select, it scrolls to the caret; it also ends a
// run of vertical moves, which keyPressEvent takes up again by setting desiredX afterwards.
void LogView::MoveCaret(qsizetype position, bool extend) {
  caret = std::clamp<qsizetype>(position, 0, length);
  if (!extend) anchor = caret;
  desiredX = -1;
  EnsureCaretVisible();
  viewport()->update();
  NotifySelection();
}

void LogView::NotifySelection() {
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent moved(this, static_cast<int>(caret));
  QAccessible::updateAccessibility(&moved);
  // Sent even when nothing is selected: start and end are then equal, which tells a listener that
  // an earlier selection is gone.
  QAccessibleTextSelectionEvent selected(this, static_cast<int>(SelectionStart()), static_cast<int>(SelectionEnd()));
  selected.setCursorPosition(static_cast<int>(caret));
  QAccessible::updateAccessibility(&selected);
}
