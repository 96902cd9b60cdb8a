// The text of a log pane, without any system call: the log as code units and the index of its display
// lines, for a pane that draws only the lines in view. Tarnvel.exe holds UTF-16 (LogText), as the
// system draws it; the Linux window holds UTF-8 (LogTextUtf8), one byte a character for a log of ASCII.
//
// Display lines break after every LF: a CR LF ends a line, and so does a lone LF (as the system's edit
// control shows them); a lone CR stays inside its line. Offsets count code units from the start of the
// whole text, as the edit control's character indexes do; a line's break belongs to the line it ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

template <typename Unit>
class BasicLogText {
 public:
  using View = std::basic_string_view<Unit>;
  using String = std::basic_string<Unit>;

  // Puts lines at the end. The log takes whole log lines, each ending in CR LF or LF; text without a
  // line end extends the last line, so nothing is lost either way. The text is copied.
  void Append(View lines);

  // Code units in the whole text.
  size_t Length() const { return length; }
  // Display lines; at least 1: after the last line end comes an empty line, as in the edit control.
  size_t LineCount() const { return lineStarts.size(); }
  // The offset where line starts (line < LineCount()).
  size_t LineStart(size_t line) const { return lineStarts[line]; }
  // Code units of line (line < LineCount()), without its CR LF or LF.
  size_t LineLength(size_t line) const;
  // The line that holds offset; an offset at or past the end gives the last line.
  size_t LineOf(size_t offset) const;
  // The code units of line without its break; valid until the next Append.
  View LineText(size_t line) const;
  // The line with the most code units (the first of them), which is usually also the widest drawn.
  size_t LongestLine() const;

  // Copies the code units from start up to end (clamped to the text) into out, which has room for
  // them; returns how many were copied. No terminating zero is written.
  size_t CopyText(size_t start, size_t end, Unit* out) const;
  // The code units from start up to end (clamped to the text).
  String TextOf(size_t start, size_t end) const;

 private:
  // The text in pieces, so that growing never moves what is held: a piece ends after an LF or is the
  // last, so every display line lies inside one piece.
  std::vector<String> pieces;
  std::vector<size_t> pieceStarts;  // the offset of each piece's first code unit
  std::vector<size_t> lineStarts{0};
  size_t length = 0;
  size_t longestClosed = 0;      // the longest of the lines that have a break
  size_t longestClosedLine = 0;  // and its number

  // The piece that holds offset (offset < length).
  size_t PieceOf(size_t offset) const;
  // The code unit at offset (offset < length).
  Unit UnitAt(size_t offset) const;
};

extern template class BasicLogText<char16_t>;
extern template class BasicLogText<char>;

using LogText = BasicLogText<char16_t>;
using LogTextUtf8 = BasicLogText<char>;
