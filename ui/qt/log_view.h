// The Linux window's log view: a read-only text that draws only the lines in view. It keeps the log
// once, in UTF-8 (LogTextUtf8, ui/log_text.h), with the UTF-16 offset of each line beside it, so that
// positions are QString positions (a line break counts one) whatever the characters of the log.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "ui/log_text.h"

class QTextLayout;

class LogView : public QAbstractScrollArea {
 public:
  explicit LogView(QWidget* parent);

  // Puts text at the end: whole lines, each ending in '\n', holding no CR (a CR of the log shows as
  // its mark). An anchor or caret at the end follows the text; so does the view when it shows the end.
  void Append(const QString& text);
  // Empties the log; the caret goes to the top.
  void Clear();

  // UTF-16 code units in the log, each line break one.
  qsizetype Length() const { return length; }
  // The units from start up to end (clamped to the log), each line break as '\n'.
  QString TextOf(qsizetype start, qsizetype end) const;
  QString Text() const { return TextOf(0, length); }
  // The log in UTF-8, an LF after each line: the bytes the view holds, copied.
  std::string Utf8Text() const { return store.TextOf(0, store.Length()); }

  qsizetype Caret() const { return caret; }
  qsizetype SelectionStart() const { return std::min(anchor, caret); }
  qsizetype SelectionEnd() const { return std::max(anchor, caret); }
  bool HasSelection() const { return anchor != caret; }
  QString SelectedText() const { return TextOf(SelectionStart(), SelectionEnd()); }
  // Selects from anchor to caret (each clamped to the log); equal, it places the caret alone. The view
  // does not move.
  void Select(qsizetype newAnchor, qsizetype newCaret);
  void SelectAll() { Select(0, length); }
  // Puts the selection on the clipboard; nothing without a selection.
  void Copy() const;

  // The rectangle of a caret at position, in the viewport's coordinates, whether in view or not.
  QRect PositionRect(qsizetype position) const;
  QRect CaretRect() const { return PositionRect(caret); }
  // Scrolls the least that brings the caret into view.
  void EnsureCaretVisible();
  // The position nearest to point (the viewport's coordinates; above or below the lines in view gives
  // the line beyond the view's edge).
  qsizetype PositionAt(QPoint point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  LogTextUtf8 store;
  std::vector<size_t> unitStarts{0};  // the UTF-16 offset of each display line
  qsizetype length = 0;
  qsizetype anchor = 0;
  qsizetype caret = 0;
  int widest = 0;            // the widest line measured or drawn, in pixels
  size_t measuredBytes = 0;  // the length of the longest line whose width went into widest
  int desiredX = -1;         // the caret's x for a run of Up and Down keys; -1: none

  size_t LineOf(qsizetype position) const;
  QString LineString(size_t line) const;
  // A layout of line's text, laid out on one line without wrapping.
  void LayOut(QTextLayout& layout, size_t line) const;
  int LineHeight() const;
  int LinesInView() const;  // whole lines that fit, at least 1
  int LineTop(size_t line) const;
  int CaretX(size_t line, qsizetype column) const;  // in the line's layout
  void UpdateScrollRanges();
  void MoveCaret(qsizetype position, bool extend);
  void NotifySelection();
};
