/*
 * Searches a LogText in bounded steps. The constructor fixes the range and folds the needle, Step
 * cuts the current pass into slices in the search direction, and Scan looks for the hit nearest
 * the slice's leading edge. A miss at the end of the first pass starts the second on the other
 * side of the starting place; a hit, or the end of the second pass, sets done. FindInLog drives
 * the same steps in one loop.
 */
#include "ui/log_find.h"

#include <algorithm>

char16_t FoldCase(char16_t unit) {
  if (unit < 0x80) return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
  if (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7) return static_cast<char16_t>(unit + 0x20);
  if (unit >= 0x0100 && unit <= 0x017F) {  // Latin Extended-A: capitals and small letters in pairs
    if (unit == 0x0130) return u'i';
    if (unit == 0x0178) return 0xFF;
    // The pairing flips inside the block: 0x0100 folds to 0x0101, but 0x0139 to 0x013A, and from
    // 0x014A capitals are even again.
    const bool evenCapitals = unit < 0x0138 || (unit >= 0x014A && unit < 0x0178);
    const bool oddCapitals = (unit >= 0x0139 && unit < 0x0149) || (unit >= 0x0179 && unit < 0x017F);
    if ((evenCapitals && unit % 2 == 0 && unit != 0x0138) || (oddCapitals && unit % 2 == 1)) return static_cast<char16_t>(unit + 1);
    return unit;
  }
  if (unit >= 0x0386 && unit <= 0x03C2) {  // Greek
    if (unit >= 0x0391 && unit <= 0x03A9 && unit != 0x03A2) return static_cast<char16_t>(unit + 0x20);
    if (unit == 0x0386) return 0x03AC;
    if (unit >= 0x0388 && unit <= 0x038A) return static_cast<char16_t>(unit + 0x25);
    if (unit == 0x038C) return 0x03CC;
    if (unit == 0x038E || unit == 0x038F) return static_cast<char16_t>(unit + 0x3F);
    if (unit == 0x03C2) return 0x03C3;  // the final sigma is a sigma
    return unit;
  }
  if (unit >= 0x0400 && unit <= 0x042F) return static_cast<char16_t>(unit + (unit < 0x0410 ? 0x50 : 0x20));  // Cyrillic
  return unit;
}

LogFind::LogFind(std::u16string_view sought, bool exactCase, bool downwards, size_t start, const LogText& text)
    : needle(sought), matchCase(exactCase), down(downwards), length(text.Length()) {
  from = std::min(start, length);
  next = from;
  if (!matchCase) {
    for (char16_t& unit : needle) unit = FoldCase(unit);
  }
  // Starting out done also keeps Scan from reading needle[0] of an empty needle.
  if (needle.empty() || needle.find(u'\n') != std::u16string::npos) done = true;  // nothing can match
}

// Needs column + needle.size() within line, which Scan's high ensures. Only the line is folded
// here, as the constructor folded the needle.
bool LogFind::MatchesAt(std::u16string_view line, size_t column) const {
  if (matchCase) return line.compare(column, needle.size(), needle) == 0;
  for (size_t at = 0; at < needle.size(); ++at) {
    if (FoldCase(line[column + at]) != needle[at]) return false;
  }
  return true;
}

bool LogFind::Scan(const LogText& text, size_t begin, size_t end) {
  if (begin >= end) return false;
  const size_t count = needle.size();
  const size_t firstLine = text.LineOf(begin);
  const size_t lastLine = text.LineOf(end - 1);
  for (size_t step = 0; step <= lastLine - firstLine; ++step) {
    const size_t line = down ? firstLine + step : lastLine - step;
    const std::u16string_view units = text.LineText(line);
    const size_t lineStart = text.LineStart(line);
    // Without this, units.size() - count below would wrap round, being unsigned.
    if (units.size() < count) continue;
    // The columns a match may start at: inside [begin, end) and early enough to end inside the line.
    const size_t low = std::max(begin, lineStart) - lineStart;
    // A line of 10 units and a needle of 3 give at most 8, so the last start is column 7.
    const size_t high = std::min(end - lineStart, units.size() - count + 1);  // one past the last
    if (low >= high) continue;
    size_t found = std::u16string_view::npos;
    if (matchCase) {
      // The cut leaves room for a match starting at high - 1 and none later. rfind has no lower
      // bound, so a hit before low is dropped below.
      found = down ? units.substr(0, high - 1 + count).find(needle, low) : units.substr(0, high - 1 + count).rfind(needle);
      if (found != std::u16string_view::npos && found < low) found = std::u16string_view::npos;
    } else if (down) {
      for (size_t column = low; column < high; ++column) {
        if (FoldCase(units[column]) == needle[0] && MatchesAt(units, column)) {
          found = column;
          break;
        }
      }
    } else {
      // Compares before it decrements, so the body sees high - 1 down to low and the loop ends
      // even when low is 0.
      for (size_t column = high; column-- > low;) {
        if (FoldCase(units[column]) == needle[0] && MatchesAt(units, column)) {
          found = column;
          break;
        }
      }
    }
    if (found != std::u16string_view::npos) {
      match.found = true;
      match.wrapped = secondPass;
      match.start = lineStart + found;
      return true;
    }
  }
  return false;
}

bool LogFind::Step(const LogText& text, size_t units) {
  units = std::max<size_t>(units, 1);
  while (!done && units > 0) {
    // Down: [from, length), then [0, from). Up: [0, from) from its end, then [from, length) from its end.
    size_t begin = next;
    size_t end = next;
    bool passOver = false;
    if (down) {
      const size_t passEnd = secondPass ? from : length;
      end = std::min(passEnd, next + units);
      next = end;
      passOver = next == passEnd;
    } else {
      const size_t passBegin = secondPass ? from : 0;
      begin = next - std::min(next - passBegin, units);
      next = begin;
      passOver = next == passBegin;
    }
    // Slices bound where a match starts, not where it ends, so they need no overlap. An empty
    // pass, such as down from the very end, costs no units but still moves on to the second.
    units -= end - begin;
    if (Scan(text, begin, end)) {
      done = true;
    } else if (passOver && secondPass) {
      done = true;
    } else if (passOver) {
      secondPass = true;
      next = down ? 0 : length;
    }
  }
  return done;
}

LogMatch FindInLog(const LogText& text, std::u16string_view needle, bool matchCase, bool down, size_t from) {
  LogFind search(needle, matchCase, down, from, text);
  // Half the largest size_t, so that next + units in Step does not overflow.
  while (!search.Step(text, static_cast<size_t>(-1) / 2)) {
  }
  return search.Match();
}
