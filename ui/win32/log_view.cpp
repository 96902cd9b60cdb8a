// The log pane's view: the lines in view measured and drawn, the caret, the selection, the scrolling.
//
// The system's edit control measures every line it is given (under Wine a complex-script analysis of
// each, some 0.1 ms a line, whatever the program asks of it), so a log of 170,000 lines took it 18 s.
// This view keeps the text in a LogText and measures and draws only the lines in view; the horizontal
// extent comes from the line with the most code units and the lines drawn, never from all of them.
#include "ui/win32/log_view.h"

#include <algorithm>
#include <string>
#include <vector>

LogView View;

namespace {

constexpr int TabColumns = 8;      // a tab stop every 8 average characters, as in the edit control
constexpr UINT DragInterval = 50;  // milliseconds
// A refresh shows at most every RefreshInterval, the rest waiting for RefreshTimer: a drop of many small
// files appends a few lines at a time, and under Wine each showing (the view scrolled, the lines and the
// scroll bars drawn) costs some 10 ms, more than the repair of such a file.
constexpr DWORD RefreshInterval = 40;  // milliseconds

HFONT PaneFont() { return View.font != nullptr ? View.font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

// A device context of the pane with its font selected, for measuring; released at the end of the scope.
class FontDc {
 public:
  explicit FontDc(HWND of) : window(of), dc(GetDC(of)), old(SelectObject(dc, PaneFont())) {}
  ~FontDc() {
    SelectObject(dc, old);
    ReleaseDC(window, dc);
  }
  FontDc(const FontDc&) = delete;
  FontDc& operator=(const FontDc&) = delete;
  HWND window;
  HDC dc;
  HGDIOBJ old;
};

// The text as drawn: each lone CR and each tab a blank cell (the CR's mark is drawn over it).
std::wstring ShownText(std::u16string_view line) {
  std::wstring shown(line.begin(), line.end());
  for (wchar_t& unit : shown) {
    if (unit == L'\r' || unit == L'\t') unit = L' ';
  }
  return shown;
}

// The x of each caret place of line, from the start of its text: places[i] before code unit i,
// places[size] after the last. One measurement of the whole line.
std::vector<int> CaretPlaces(HDC dc, std::u16string_view line) {
  std::vector<int> places(line.size() + 1, 0);
  if (line.empty()) return places;
  const std::wstring shown = ShownText(line);
  std::vector<int> extents(line.size(), 0);
  SIZE size{};
  (void)GetTextExtentExPointW(dc, shown.c_str(), static_cast<int>(shown.size()), 0, nullptr, extents.data(), &size);  // extents stay 0 on failure
  const int tabWidth = TabColumns * View.charWidth;
  int x = 0;
  for (size_t at = 0; at < line.size(); ++at) {
    int advance = extents[at] - (at > 0 ? extents[at - 1] : 0);
    if (line[at] == u'\r') advance = View.markWidth;
    if (line[at] == u'\t') advance = tabWidth - x % tabWidth;
    x += advance;
    places[at + 1] = x;
  }
  return places;
}

}  // namespace

size_t PageLines() { return static_cast<size_t>(std::max(1, View.clientHeight / std::max(1, View.lineHeight))); }
size_t LastFirstLine() {
  const size_t count = View.text.LineCount();
  return count > PageLines() ? count - PageLines() : 0;
}

namespace {

int ContentWidth() { return Margin + View.textWidth + View.markWidth; }
int LastXOffset() { return std::max(0, ContentWidth() - View.clientWidth); }

}  // namespace

size_t SelectionStart() { return std::min(View.anchor, View.caret); }
size_t SelectionEnd() { return std::max(View.anchor, View.caret); }

namespace {

void UpdateScrollBars(HWND window) {
  SCROLLINFO vertical{};
  vertical.cbSize = sizeof vertical;
  vertical.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;  // both bars always there, as before
  vertical.nMin = 0;
  vertical.nMax = static_cast<int>(View.text.LineCount() - 1);
  vertical.nPage = static_cast<UINT>(PageLines());
  vertical.nPos = static_cast<int>(View.firstLine);
  SetScrollInfo(window, SB_VERT, &vertical, FALSE);
  SCROLLINFO horizontal{};
  horizontal.cbSize = sizeof horizontal;
  horizontal.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  horizontal.nMin = 0;
  horizontal.nMax = ContentWidth() - 1;
  horizontal.nPage = static_cast<UINT>(std::max(0, View.clientWidth));
  horizontal.nPos = View.xOffset;
  SetScrollInfo(window, SB_HORZ, &horizontal, FALSE);
  (void)RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// Widens the horizontal extent to a line measured at width pixels; returns whether it grew.
bool NoteWidth(int width) {
  if (width <= View.textWidth) return false;
  View.textWidth = width;
  return true;
}

// Measures the line with the most code units when it is new: the horizontal extent without measuring
// every line. Returns whether the extent grew.
bool MeasureLongestLine(HWND window) {
  const size_t longest = View.text.LongestLine();
  if (longest == View.measuredLongest && longest + 1 != View.text.LineCount()) return false;
  View.measuredLongest = longest;
  const FontDc measuring(window);
  return NoteWidth(CaretPlaces(measuring.dc, View.text.LineText(longest)).back());
}

void MeasureFont(HWND window) {
  const FontDc measuring(window);
  TEXTMETRICW metrics{};
  GetTextMetricsW(measuring.dc, &metrics);
  View.lineHeight = std::max(1, static_cast<int>(metrics.tmHeight));
  View.charWidth = std::max(1, static_cast<int>(metrics.tmAveCharWidth));
  View.markWidth = std::max(View.charWidth, 6);
  View.textWidth = 0;
  View.measuredLongest = static_cast<size_t>(-1);
}

}  // namespace

// Where the caret place offset is drawn, in client coordinates (the top left of its cell).
POINT PointOf(HWND window, size_t offset) {
  offset = std::min(offset, View.text.Length());
  const size_t line = View.text.LineOf(offset);
  const size_t column = std::min(offset - View.text.LineStart(line), View.text.LineLength(line));
  const FontDc measuring(window);
  const std::vector<int> places = CaretPlaces(measuring.dc, View.text.LineText(line));
  (void)NoteWidth(places.back());  // the scroll bar follows at its next update
  const long long row = static_cast<long long>(line) - static_cast<long long>(View.firstLine);
  POINT point{};
  point.x = Margin - View.xOffset + places[column];
  point.y = static_cast<LONG>(std::clamp<long long>(row * View.lineHeight, -0x3FFFFFFF, 0x3FFFFFFF));
  return point;
}

// The caret place nearest to a point in client coordinates; above or below the text, its first or last
// line.
size_t OffsetAt(HWND window, int x, int y) {
  const long long row = y >= 0 ? y / View.lineHeight : (y - View.lineHeight + 1) / View.lineHeight;
  const long long wanted = static_cast<long long>(View.firstLine) + row;
  const size_t line = static_cast<size_t>(std::clamp<long long>(wanted, 0, static_cast<long long>(View.text.LineCount() - 1)));
  const FontDc measuring(window);
  const std::vector<int> places = CaretPlaces(measuring.dc, View.text.LineText(line));
  const int textX = x - Margin + View.xOffset;
  size_t column = 0;
  while (column + 1 < places.size() && textX >= (places[column] + places[column + 1]) / 2) ++column;
  return View.text.LineStart(line) + column;
}

namespace {

void PlaceCaret(HWND window) {
  if (!View.focused) return;
  const POINT point = PointOf(window, View.caret);
  SetCaretPos(point.x, point.y);
}

// Marks lines first to last (in any order) for drawing, where they are in view.
void InvalidateLines(HWND window, size_t first, size_t last) {
  if (first > last) std::swap(first, last);
  const size_t top = View.shownFirstLine;  // where the lines are on the screen now
  const size_t endOfView = top + PageLines() + 1;
  if (last < top || first > endOfView) return;
  first = std::max(first, top);
  last = std::min(last, endOfView);
  RECT band{};
  band.left = 0;
  band.right = View.clientWidth;
  band.top = static_cast<LONG>((first - top) * static_cast<size_t>(View.lineHeight));
  band.bottom = static_cast<LONG>((last + 1 - top) * static_cast<size_t>(View.lineHeight));
  (void)InvalidateRect(window, &band, FALSE);
}

// Brings the window's pixels to the view: moves what stays in view and draws only what comes into it;
// then the scroll bars and the caret.
void ApplyView(HWND window) {
  const long long rows = static_cast<long long>(View.shownFirstLine) - static_cast<long long>(View.firstLine);
  const int dx = View.shownXOffset - View.xOffset;
  View.shownFirstLine = View.firstLine;
  View.shownXOffset = View.xOffset;
  if ((rows < 0 ? -rows : rows) >= static_cast<long long>(PageLines()) || dx >= View.clientWidth || -dx >= View.clientWidth) {
    (void)InvalidateRect(window, nullptr, FALSE);
  } else if (rows != 0 || dx != 0) {
    ScrollWindowEx(window, dx, static_cast<int>(rows) * View.lineHeight, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  }
  UpdateScrollBars(window);
  PlaceCaret(window);
}

}  // namespace

// Shows the view from line at the top and x pixels scrolled, both clamped.
void ScrollTo(HWND window, long long line, long long x) {
  View.firstLine = static_cast<size_t>(std::clamp<long long>(line, 0, static_cast<long long>(LastFirstLine())));
  View.xOffset = static_cast<int>(std::clamp<long long>(x, 0, LastXOffset()));
  ApplyView(window);
}

namespace {

// Shows what AppendToLog added since the last refresh: the view it followed to, the new lines in view,
// the scroll bars.
void Refresh(HWND window) {
  View.refreshPosted = false;
  if (View.staleFrom == static_cast<size_t>(-1)) return;
  View.lastRefresh = GetTickCount();
  (void)MeasureLongestLine(window);
  ApplyView(window);
  InvalidateLines(window, View.staleFrom, View.text.LineCount() - 1);
  View.staleFrom = static_cast<size_t>(-1);
}

}  // namespace

// Scrolls so that the caret is in view.
void ScrollToCaret(HWND window) {
  const size_t line = View.text.LineOf(View.caret);
  long long top = static_cast<long long>(View.firstLine);
  if (line < View.firstLine) top = static_cast<long long>(line);
  if (line >= View.firstLine + PageLines()) top = static_cast<long long>(line - PageLines() + 1);
  const POINT point = PointOf(window, View.caret);
  long long left = View.xOffset;
  if (point.x < 0 || point.x >= View.clientWidth) left = View.xOffset + point.x - View.clientWidth / 2;
  ScrollTo(window, top, left);
}

// Selects from anchor to caret (clamped to the text) and draws the lines whose selection changed.
void Select(HWND window, size_t anchor, size_t caret) {
  anchor = std::min(anchor, View.text.Length());
  caret = std::min(caret, View.text.Length());
  const size_t oldStart = SelectionStart();
  const size_t oldEnd = SelectionEnd();
  View.anchor = anchor;
  View.caret = caret;
  const size_t newStart = SelectionStart();
  const size_t newEnd = SelectionEnd();
  if (oldStart != oldEnd || newStart != newEnd) {
    InvalidateLines(window, View.text.LineOf(std::min(oldStart, newStart)), View.text.LineOf(std::max(oldEnd, newEnd)));
  }
  PlaceCaret(window);
}

namespace {

// The caret place before and after offset: a CR LF and a character outside the basic plane are one step.
size_t PlaceBefore(size_t offset) {
  if (offset == 0) return 0;
  const std::u16string two = View.text.TextOf(offset >= 2 ? offset - 2 : 0, offset);
  const bool pair = two.size() == 2 && ((two[0] == u'\r' && two[1] == u'\n') || (two[0] >= 0xD800 && two[0] < 0xDC00 && two[1] >= 0xDC00 && two[1] < 0xE000));
  return offset - (pair ? 2 : 1);
}
size_t PlaceAfter(size_t offset) {
  if (offset >= View.text.Length()) return View.text.Length();
  const std::u16string two = View.text.TextOf(offset, offset + 2);
  const bool pair = two.size() == 2 && ((two[0] == u'\r' && two[1] == u'\n') || (two[0] >= 0xD800 && two[0] < 0xDC00 && two[1] >= 0xDC00 && two[1] < 0xE000));
  return offset + (pair ? 2 : 1);
}

// The offset on line nearest to the caret's x.
size_t SameXOnLine(HWND window, size_t line) {
  const POINT point = PointOf(window, View.caret);
  const long long row = static_cast<long long>(line) - static_cast<long long>(View.firstLine);
  return OffsetAt(window, point.x, static_cast<int>(std::clamp<long long>(row * View.lineHeight, -0x3FFFFFFF, 0x3FFFFFFF)));
}

bool IsWordBreak(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n'; }

}  // namespace

// Puts the selection on the clipboard as text; nothing when nothing is selected.
void CopySelection(HWND window) {
  const size_t start = SelectionStart();
  const size_t end = SelectionEnd();
  if (start == end || !OpenClipboard(window)) return;
  EmptyClipboard();
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (end - start + 1) * sizeof(wchar_t));
  auto* text = memory != nullptr ? static_cast<char16_t*>(GlobalLock(memory)) : nullptr;
  if (text != nullptr) {
    text[View.text.CopyText(start, end, text)] = u'\0';
    GlobalUnlock(memory);
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);  // the clipboard owns it once set
  } else if (memory != nullptr) {
    GlobalFree(memory);
  }
  CloseClipboard();
}

namespace {

void DrawCrMark(HDC dc, int x, int top, COLORREF color) {
  const HPEN pen = CreatePen(PS_SOLID, 1, color);
  const HGDIOBJ old = SelectObject(dc, pen);
  const int right = x + View.markWidth - 2;
  const int left = x + 1;
  const int middle = top + View.lineHeight / 2;
  const int head = std::max(2, View.markWidth / 3);
  MoveToEx(dc, right, top + View.lineHeight / 4, nullptr);  // an arrow down and back to the line's start
  LineTo(dc, right, middle);
  LineTo(dc, left, middle);
  MoveToEx(dc, left + head, middle - head, nullptr);
  LineTo(dc, left, middle);
  LineTo(dc, left + head + 1, middle + head + 1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Draws one line at top: the text, then the selected part in the system's highlight colours over it.
void DrawLine(HDC dc, size_t line, int top) {
  const std::u16string_view text = View.text.LineText(line);
  const std::vector<int> places = CaretPlaces(dc, text);
  (void)NoteWidth(places.back());
  const std::wstring shown = ShownText(text);
  std::vector<int> advances(text.size(), 0);
  for (size_t at = 0; at < text.size(); ++at) advances[at] = places[at + 1] - places[at];
  const int x = Margin - View.xOffset;
  RECT band{0, top, View.clientWidth, top + View.lineHeight};
  const size_t lineStart = View.text.LineStart(line);
  const size_t from = std::clamp(SelectionStart(), lineStart, lineStart + text.size()) - lineStart;
  const size_t to = std::clamp(SelectionEnd(), lineStart, lineStart + text.size()) - lineStart;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  ExtTextOutW(dc, x, top, ETO_OPAQUE | ETO_CLIPPED, &band, shown.c_str(), static_cast<UINT>(shown.size()), advances.data());
  if (from < to) {
    RECT selected{x + places[from], top, x + places[to], top + View.lineHeight};
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    ExtTextOutW(dc, x, top, ETO_OPAQUE | ETO_CLIPPED, &selected, shown.c_str(), static_cast<UINT>(shown.size()), advances.data());
  }
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != u'\r') continue;
    const bool inSelection = at >= from && at < to;
    DrawCrMark(dc, x + places[at], top, GetSysColor(inSelection ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  }
}
void OnCreate(HWND window) {
  View = LogView{};
  MeasureFont(window);
  UpdateScrollBars(window);
}

void OnSize(HWND window, int width, int height) {
  const bool followed = View.firstLine >= LastFirstLine();
  View.clientWidth = width;
  View.clientHeight = height;
  const size_t top = followed ? LastFirstLine() : std::min(View.firstLine, LastFirstLine());
  const int left = std::min(View.xOffset, LastXOffset());
  if (top != View.firstLine || left != View.xOffset) {
    View.firstLine = View.shownFirstLine = top;
    View.xOffset = View.shownXOffset = left;
    (void)InvalidateRect(window, nullptr, FALSE);
  }
  UpdateScrollBars(window);
  PlaceCaret(window);
}

void OnPaint(HWND window) {
  if (View.refreshPosted) Refresh(window);  // what waits is drawn in this paint
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(window, &paint);
  const HGDIOBJ old = SelectObject(dc, PaneFont());
  const int widthBefore = View.textWidth;
  const size_t count = View.text.LineCount();
  const size_t first = View.firstLine + static_cast<size_t>(std::max(0L, paint.rcPaint.top) / View.lineHeight);
  const size_t last = View.firstLine + static_cast<size_t>(std::max(0L, paint.rcPaint.bottom - 1) / View.lineHeight);
  for (size_t line = first; line <= last && line < count; ++line) {
    DrawLine(dc, line, static_cast<int>((line - View.firstLine) * static_cast<size_t>(View.lineHeight)));
  }
  const long below = static_cast<long>(std::min(count - View.firstLine, PageLines() + 2)) * View.lineHeight;
  if (below < paint.rcPaint.bottom) {
    RECT rest{paint.rcPaint.left, std::max(below, paint.rcPaint.top), paint.rcPaint.right, paint.rcPaint.bottom};
    FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));
  }
  SelectObject(dc, old);
  EndPaint(window, &paint);
  if (View.textWidth != widthBefore) UpdateScrollBars(window);
}

void OnScroll(HWND window, int bar, int request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(window, bar, &info);
  const bool vertical = bar == SB_VERT;
  const long long position = vertical ? static_cast<long long>(View.firstLine) : View.xOffset;
  const long long line = vertical ? 1 : View.charWidth;
  const long long page = vertical ? static_cast<long long>(PageLines()) : std::max(View.charWidth, View.clientWidth - View.charWidth);
  long long wanted = position;
  switch (request) {
    case SB_LINEUP:
      wanted = position - line;
      break;
    case SB_LINEDOWN:
      wanted = position + line;
      break;
    case SB_PAGEUP:
      wanted = position - page;
      break;
    case SB_PAGEDOWN:
      wanted = position + page;
      break;
    case SB_TOP:
      wanted = 0;
      break;
    case SB_BOTTOM:
      wanted = 0x7FFFFFFF;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      wanted = info.nTrackPos;  // 32 bits, where the message's own position has 16
      break;
  }
  if (vertical) {
    ScrollTo(window, wanted, View.xOffset);
  } else {
    ScrollTo(window, static_cast<long long>(View.firstLine), wanted);
  }
}

void OnMouseWheel(HWND window, int delta) {
  UINT lines = 3;
  (void)SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);  // stays 3 where it is not known
  View.wheelDelta += delta;
  const int notches = View.wheelDelta / WHEEL_DELTA;
  View.wheelDelta -= notches * WHEEL_DELTA;
  if (notches == 0 || lines == 0) return;
  const long long step = lines == WHEEL_PAGESCROLL ? static_cast<long long>(PageLines()) : lines;
  ScrollTo(window, static_cast<long long>(View.firstLine) - notches * step, View.xOffset);
}

void MoveCaret(HWND window, size_t offset, bool extend) {
  Select(window, extend ? View.anchor : offset, offset);
  ScrollToCaret(window);
}

// The keys of a read-only text: moving the caret, with Shift extending the selection; Ctrl+A selects
// everything, Ctrl+C and Ctrl+Insert copy; Ctrl+F finds, F3 and Shift+F3 find again, Ctrl+S saves;
void OnButtonDown(HWND window, int x, int y, bool extend) {
  SetFocus(window);
  const size_t offset = OffsetAt(window, x, y);
  Select(window, extend ? View.anchor : offset, offset);
  ScrollToCaret(window);
  SetCapture(window);
  View.dragging = true;
  (void)SetTimer(window, DragTimer, DragInterval, nullptr);  // without it, no scrolling past an edge
}

void EndDrag(HWND window) {
  if (!View.dragging) return;
  View.dragging = false;
  KillTimer(window, DragTimer);
  if (GetCapture() == window) ReleaseCapture();
}

// While a selection is dragged past an edge, the view scrolls towards the mouse and the selection follows.
void OnDragTimer(HWND window) {
  if (!View.dragging) return;
  POINT point{};
  GetCursorPos(&point);
  ScreenToClient(window, &point);
  long long top = static_cast<long long>(View.firstLine);
  if (point.y < 0) --top;
  if (point.y >= View.clientHeight) ++top;
  long long left = View.xOffset;
  if (point.x < 0) left -= View.charWidth;
  if (point.x >= View.clientWidth) left += View.charWidth;
  ScrollTo(window, top, left);
  Select(window, View.anchor, OffsetAt(window, point.x, point.y));
}

// A double click selects the word under the mouse: a run of characters between blanks and line ends.
void OnDoubleClick(HWND window, int x, int y) {
  const size_t offset = OffsetAt(window, x, y);
  const size_t line = View.text.LineOf(offset);
  const std::u16string_view text = View.text.LineText(line);
  const size_t column = offset - View.text.LineStart(line);
  size_t start = column;
  size_t end = column;
  while (start > 0 && !IsWordBreak(text[start - 1])) --start;
  while (end < text.size() && !IsWordBreak(text[end])) ++end;
  Select(window, View.text.LineStart(line) + start, View.text.LineStart(line) + end);
}

void OnSetFocus(HWND window) {
  View.focused = true;
  CreateCaret(window, nullptr, 1, View.lineHeight);
  PlaceCaret(window);
  ShowCaret(window);
}

void OnKillFocus() {
  View.focused = false;
  DestroyCaret();
}

void OnSetFont(HWND window, HFONT font, bool redraw) {
  View.font = font;
  MeasureFont(window);
  (void)MeasureLongestLine(window);
  if (View.focused) {
    DestroyCaret();
    OnSetFocus(window);
  }
  View.firstLine = View.shownFirstLine = std::min(View.firstLine, LastFirstLine());
  View.xOffset = View.shownXOffset = std::min(View.xOffset, LastXOffset());
  UpdateScrollBars(window);
  if (redraw) (void)InvalidateRect(window, nullptr, FALSE);
}

}  // namespace

bool MoveCaretByKey(HWND window, WPARAM key, bool shift, bool control) {
  const size_t line = View.text.LineOf(View.caret);
  const size_t lastLine = View.text.LineCount() - 1;
  switch (key) {
    case VK_LEFT:
      MoveCaret(window, PlaceBefore(View.caret), shift);
      break;
    case VK_RIGHT:
      MoveCaret(window, PlaceAfter(View.caret), shift);
      break;
    case VK_UP:
      MoveCaret(window, line > 0 ? SameXOnLine(window, line - 1) : 0, shift);
      break;
    case VK_DOWN:
      MoveCaret(window, line < lastLine ? SameXOnLine(window, line + 1) : View.text.Length(), shift);
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      const size_t page = PageLines();
      const size_t target = key == VK_PRIOR ? (line > page ? line - page : 0) : std::min(lastLine, line + page);
      const size_t offset = SameXOnLine(window, target);
      const long long top = static_cast<long long>(View.firstLine) + (key == VK_PRIOR ? -1 : 1) * static_cast<long long>(page);
      ScrollTo(window, top, View.xOffset);
      MoveCaret(window, offset, shift);
      break;
    }
    case VK_HOME:
      MoveCaret(window, control ? 0 : View.text.LineStart(line), shift);
      break;
    case VK_END:
      MoveCaret(window, control ? View.text.Length() : View.text.LineStart(line) + View.text.LineLength(line), shift);
      break;
    default:
      return false;
  }
  return true;
}

void AppendToView(HWND window, std::u16string_view text) {
  const size_t oldLastLine = View.text.LineCount() - 1;
  const bool caretFollows = View.anchor == View.caret && View.caret == View.text.Length();
  const bool viewFollows = View.firstLine >= LastFirstLine();
  View.text.Append(text);
  if (caretFollows) View.anchor = View.caret = View.text.Length();
  if (viewFollows) View.firstLine = LastFirstLine();
  View.staleFrom = std::min(View.staleFrom, oldLastLine);
  if (!View.refreshPosted) {
    View.refreshPosted = PostMessageW(window, RefreshMessage, 0, 0) != FALSE;
    if (!View.refreshPosted) Refresh(window);  // no room in the queue: at once
  }
}

void ClearView(HWND window) {
  View.text = LogText{};
  View.anchor = View.caret = 0;
  View.firstLine = View.shownFirstLine = 0;
  View.xOffset = View.shownXOffset = 0;
  View.textWidth = 0;
  View.measuredLongest = static_cast<size_t>(-1);
  View.staleFrom = static_cast<size_t>(-1);
  (void)InvalidateRect(window, nullptr, FALSE);
  UpdateScrollBars(window);
  PlaceCaret(window);
}

bool AnswerViewMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      break;
    case WM_SIZE:
      OnSize(window, LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_ERASEBKGND:
      result = 1;  // the paint fills the background itself
      break;
    case WM_PAINT:
      OnPaint(window);
      break;
    case WM_VSCROLL:
    case WM_HSCROLL:
      OnScroll(window, message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam));
      break;
    case WM_MOUSEWHEEL:
      OnMouseWheel(window, static_cast<short>(HIWORD(wParam)));
      break;
    case WM_LBUTTONDOWN:
      OnButtonDown(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), (wParam & MK_SHIFT) != 0);
      break;
    case WM_LBUTTONDBLCLK:
      OnDoubleClick(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      break;
    case WM_MOUSEMOVE:
      if (View.dragging) Select(window, View.anchor, OffsetAt(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
      break;
    case WM_LBUTTONUP:
      EndDrag(window);
      break;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != window) EndDrag(window);
      break;
    case WM_TIMER:
      if (wParam == DragTimer) OnDragTimer(window);
      if (wParam == RefreshTimer) {
        KillTimer(window, RefreshTimer);
        Refresh(window);
      }
      break;
    case WM_SETFOCUS:
      OnSetFocus(window);
      break;
    case WM_KILLFOCUS:
      OnKillFocus();
      break;
    case WM_COPY:
      CopySelection(window);
      break;
    case WM_SETFONT:
      OnSetFont(window, reinterpret_cast<HFONT>(wParam), LOWORD(lParam) != 0);
      break;
    case WM_GETFONT:
      result = reinterpret_cast<LRESULT>(View.font);
      break;
    case RefreshMessage:
      if (GetTickCount() - View.lastRefresh >= RefreshInterval ||
          SetTimer(window, RefreshTimer, RefreshInterval - (GetTickCount() - View.lastRefresh), nullptr) == 0) {
        Refresh(window);
      }
      break;
    case WM_DESTROY:
      EndDrag(window);
      KillTimer(window, RefreshTimer);
      View = LogView{};  // the text goes with the window
      break;
    default:
      return false;
  }
  return true;
}
