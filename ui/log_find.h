// The log pane's search: a text of one line looked for in a LogText (ui/log_text.h), forwards or
// backwards from a place, wrapping round the end, with or without regard to case. Plain C++, no system
// call, so it is tested and measured natively; the pane runs it in steps between its messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ui/log_text.h"

// Where a search ended. found: the match is [start, start + the needle's length); wrapped: it was
// found only after the search went round the end (or the start, searching up).
struct LogMatch {
  bool found = false;
  bool wrapped = false;
  size_t start = 0;
};

// One search, taken a step at a time: down, the first match that starts at or after from, then from
// the top; up, the last match that starts before from, then from the bottom. A match lies within one
// display line, so a needle holding an LF finds nothing; an empty needle finds nothing either. Without
// matchCase, letters compare by their simple lower case (Latin, Greek, Cyrillic; others as they are).
// The text is the one searched when the search began: lines appended meanwhile are not searched.
class LogFind {
 public:
  LogFind(std::u16string_view needle, bool matchCase, bool down, size_t from, const LogText& text);

  // Looks at up to units more places where a match could start; returns whether the search is over
  // (then Match() is its result). text is the one given at the start, grown or not.
  bool Step(const LogText& text, size_t units);
  bool Done() const { return done; }
  LogMatch Match() const { return match; }

 private:
  std::u16string needle;  // folded unless matchCase
  bool matchCase;
  bool down;
  size_t from;         // where the first pass begins (down) or ends (up)
  size_t length;       // the text's length when the search began
  size_t next;         // down: the next place to look at; up: one past it
  bool secondPass = false;
  bool done = false;
  LogMatch match;

  // Looks for a match starting in [begin, end), nearest begin (down) or end (up); sets match.
  bool Scan(const LogText& text, size_t begin, size_t end);
  bool MatchesAt(std::u16string_view line, size_t column) const;
};

// A whole search at once: LogFind stepped to its end.
LogMatch FindInLog(const LogText& text, std::u16string_view needle, bool matchCase, bool down, size_t from);

// The unit's simple lower case where it is a letter of Latin (ASCII, Latin-1, Latin Extended-A),
// Greek or Cyrillic in capitals; every other unit as it is.
char16_t FoldCase(char16_t unit);
