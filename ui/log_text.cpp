#include "ui/log_text.h"

#include <algorithm>

namespace {

// What a piece is given room for when it starts: 512 KiB of text. A piece grows past it only by
// text that has no CR LF to end the piece at.
constexpr size_t PieceUnits = 256 * 1024;

bool EndsInCrLf(const std::u16string& text) {
  return text.size() >= 2 && text[text.size() - 2] == u'\r' && text[text.size() - 1] == u'\n';
}

}  // namespace

void LogText::Append(std::u16string_view lines) {
  size_t taken = 0;
  while (taken < lines.size()) {
    if (pieces.empty() || (pieces.back().size() >= PieceUnits && EndsInCrLf(pieces.back()))) {
      pieces.emplace_back();
      pieces.back().reserve(PieceUnits);
      pieceStarts.push_back(length);
    }
    std::u16string& piece = pieces.back();
    // What fits in the piece's room, cut after a CR LF; where none falls inside the room, up to the
    // first CR LF after it (or all that is left), so that the piece ends at a line end.
    size_t count = lines.size() - taken;
    const size_t room = piece.size() < PieceUnits ? PieceUnits - piece.size() : 0;
    if (count > room) {
      size_t cut = room >= 2 ? lines.rfind(u"\r\n", taken + room - 2) : std::u16string_view::npos;
      if (cut == std::u16string_view::npos || cut < taken) cut = lines.find(u"\r\n", taken);
      if (cut != std::u16string_view::npos) count = cut + 2 - taken;
    }
    const size_t first = length;
    piece.append(lines.substr(taken, count));
    length += count;
    taken += count;
    for (size_t at = piece.find(u'\n', first - pieceStarts.back()); at != std::u16string::npos; at = piece.find(u'\n', at + 1)) {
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

size_t LogText::LineLength(size_t line) const {
  if (line + 1 == lineStarts.size()) return length - lineStarts[line];
  const size_t lf = lineStarts[line + 1] - 1;  // the LF that ends it
  const bool crLf = lf > lineStarts[line] && UnitAt(lf - 1) == u'\r';
  return lf - lineStarts[line] - (crLf ? 1 : 0);
}

size_t LogText::LineOf(size_t offset) const {
  return static_cast<size_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin()) - 1;
}

std::u16string_view LogText::LineText(size_t line) const {
  const size_t start = lineStarts[line];
  const size_t count = LineLength(line);
  if (count == 0) return std::u16string_view();
  const size_t piece = PieceOf(start);
  return std::u16string_view(pieces[piece]).substr(start - pieceStarts[piece], count);
}

size_t LogText::LongestLine() const {
  const size_t last = lineStarts.size() - 1;
  return length - lineStarts[last] > longestClosed ? last : longestClosedLine;
}

size_t LogText::CopyText(size_t start, size_t end, char16_t* out) const {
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

std::u16string LogText::TextOf(size_t start, size_t end) const {
  end = std::min(end, length);
  std::u16string text(start < end ? end - start : 0, u'\0');
  (void)CopyText(start, end, text.data());  // sized above
  return text;
}

size_t LogText::PieceOf(size_t offset) const {
  return static_cast<size_t>(std::upper_bound(pieceStarts.begin(), pieceStarts.end(), offset) - pieceStarts.begin()) - 1;
}

char16_t LogText::UnitAt(size_t offset) const {
  const size_t piece = PieceOf(offset);
  return pieces[piece][offset - pieceStarts[piece]];
}
