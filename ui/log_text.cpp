#include "ui/log_text.h"

#include <algorithm>

namespace {

// What a piece is given room for when it starts: 256 Ki units of text. A piece grows past it only by
// text that has no LF to end the piece at.
constexpr size_t PieceUnits = 256 * 1024;

template <typename String>
bool EndsInLf(const String& text) {
  return !text.empty() && text.back() == '\n';
}

}  // namespace

template <typename Unit>
void BasicLogText<Unit>::Append(View lines) {
  size_t taken = 0;
  while (taken < lines.size()) {
    if (pieces.empty() || (pieces.back().size() >= PieceUnits && EndsInLf(pieces.back()))) {
      pieces.emplace_back();
      pieces.back().reserve(PieceUnits);
      pieceStarts.push_back(length);
    }
    String& piece = pieces.back();
    // What fits in the piece's room, cut after an LF; where none falls inside the room, up to the
    // first LF after it (or all that is left), so that the piece ends at a line end.
    size_t count = lines.size() - taken;
    const size_t room = piece.size() < PieceUnits ? PieceUnits - piece.size() : 0;
    if (count > room) {
      size_t cut = room >= 1 ? lines.rfind(Unit('\n'), taken + room - 1) : View::npos;
      if (cut == View::npos || cut < taken) cut = lines.find(Unit('\n'), taken);
      if (cut != View::npos) count = cut + 1 - taken;
    }
    const size_t first = length;
    piece.append(lines.substr(taken, count));
    length += count;
    taken += count;
    for (size_t at = piece.find(Unit('\n'), first - pieceStarts.back()); at != String::npos; at = piece.find(Unit('\n'), at + 1)) {
      const size_t line = lineStarts.size() - 1;
      lineStarts.push_back(pieceStarts.back() + at + 1);
      const size_t closed = LineLength(line);
      if (closed > longestClosed) {
        longestClosed = closed;
        longestClosedLine = line;
      }
    }
  }
}

template <typename Unit>
size_t BasicLogText<Unit>::LineLength(size_t line) const {
  if (line + 1 == lineStarts.size()) return length - lineStarts[line];
  const size_t lf = lineStarts[line + 1] - 1;  // the LF that ends it
  const bool crLf = lf > lineStarts[line] && UnitAt(lf - 1) == Unit('\r');
  return lf - lineStarts[line] - (crLf ? 1 : 0);
}

template <typename Unit>
size_t BasicLogText<Unit>::LineOf(size_t offset) const {
  return static_cast<size_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin()) - 1;
}

template <typename Unit>
typename BasicLogText<Unit>::View BasicLogText<Unit>::LineText(size_t line) const {
  const size_t start = lineStarts[line];
  const size_t count = LineLength(line);
  if (count == 0) return View();
  const size_t piece = PieceOf(start);
  return View(pieces[piece]).substr(start - pieceStarts[piece], count);
}

template <typename Unit>
size_t BasicLogText<Unit>::LongestLine() const {
  const size_t last = lineStarts.size() - 1;
  return length - lineStarts[last] > longestClosed ? last : longestClosedLine;
}

template <typename Unit>
size_t BasicLogText<Unit>::CopyText(size_t start, size_t end, Unit* out) const {
  end = std::min(end, length);
  if (start >= end) return 0;
  size_t copied = 0;
  for (size_t piece = PieceOf(start); piece < pieces.size() && start + copied < end; ++piece) {
    const size_t from = start + copied - pieceStarts[piece];
    const size_t count = std::min(pieces[piece].size() - from, end - start - copied);
    std::copy_n(pieces[piece].data() + from, count, out + copied);
    copied += count;
  }
  return copied;
}

template <typename Unit>
typename BasicLogText<Unit>::String BasicLogText<Unit>::TextOf(size_t start, size_t end) const {
  end = std::min(end, length);
  String text(start < end ? end - start : 0, Unit(0));
  (void)CopyText(start, end, text.data());  // sized above
  return text;
}

template <typename Unit>
size_t BasicLogText<Unit>::PieceOf(size_t offset) const {
  return static_cast<size_t>(std::upper_bound(pieceStarts.begin(), pieceStarts.end(), offset) - pieceStarts.begin()) - 1;
}

template <typename Unit>
Unit BasicLogText<Unit>::UnitAt(size_t offset) const {
  const size_t piece = PieceOf(offset);
  return pieces[piece][offset - pieceStarts[piece]];
}

template class BasicLogText<char16_t>;
template class BasicLogText<char>;
