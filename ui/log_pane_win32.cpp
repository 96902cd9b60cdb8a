// The log pane: a read-only text view of the program's own, and LogLine and Report on it.
//
// The system's edit control measures every line it is given (under Wine a complex-script analysis of
// each, some 0.1 ms a line, whatever the program asks of it), so a log of 170,000 lines took it 18 s.
// This pane keeps the text in a LogText and measures and draws only the lines in view; the horizontal
// extent comes from the line with the most code units and the lines drawn, never from all of them.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repair/message.h"
#include "repair/report.h"
#include "platform/utf16_win32.h"
#include "repair/report_text.h"
#include "ui/log_find.h"
#include "ui/log_line.h"
#include "ui/log_save.h"
#include "ui/log_pane_win32.h"
#include "ui/log_text.h"
#include "ui/main_window_win32.h"
#include "ui/report_queue_win32.h"
#include "ui/visible_text.h"

HWND LogPane = nullptr;

namespace {

constexpr const wchar_t PaneClassName[] = L"TarnvelLog";
constexpr int FirstPaneSize = 100;  // until the first WM_SIZE fits the pane to the client area
constexpr int Margin = 2;           // pixels left of the text
constexpr int TabColumns = 8;       // a tab stop every 8 average characters, as in the edit control
constexpr UINT_PTR DragTimer = 1;   // scrolls while a selection is dragged past an edge
constexpr UINT DragInterval = 50;   // milliseconds
// Posted to the pane by AppendToLog: the lines appended in this turn of the message loop are drawn and
// the scroll bars set once, however many appends came.
constexpr UINT RefreshMessage = WM_APP + 1;
// A refresh shows at most every RefreshInterval, the rest waiting for RefreshTimer: a drop of many small
// files appends a few lines at a time, and under Wine each showing (the view scrolled, the lines and the
// scroll bars drawn) costs some 10 ms, more than the repair of such a file.
constexpr UINT_PTR RefreshTimer = 3;
constexpr DWORD RefreshInterval = 40;  // milliseconds
constexpr UINT_PTR FindTimer = 2;   // takes the next steps of a long search, once input has had its turn
constexpr DWORD FindTurn = 30;      // the longest a search runs in one turn of the message loop, in ms
constexpr size_t FindStepUnits = 256 * 1024;  // places looked at between two looks at the clock
constexpr wchar_t LoneCrMark = 0x21B5;        // the return arrow drawn for a lone CR, as saved
// IAccessible's interface identifier, which oleacc.dll's proxy is asked for.
constexpr GUID AccessibleId = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The one pane of the program, on the thread that created it.
struct Pane {
  LogText text;
  size_t anchor = 0;     // where the selection began
  size_t caret = 0;      // where it ends, and the caret stands
  size_t firstLine = 0;  // the line at the top of the view
  int xOffset = 0;       // pixels scrolled to the right
  size_t shownFirstLine = 0;  // the view the window's pixels show; the same but while a refresh waits
  int shownXOffset = 0;
  size_t staleFrom = static_cast<size_t>(-1);  // the first line appended since the last refresh
  bool refreshPosted = false;  // a RefreshMessage or the RefreshTimer is on its way
  DWORD lastRefresh = 0;       // when the last refresh showed what was appended
  HFONT font = nullptr;  // set by WM_SETFONT; null: the system font
  int lineHeight = 16;
  int charWidth = 8;   // the font's average
  int markWidth = 8;   // the mark drawn for a lone CR
  int textWidth = 0;   // the widest line measured so far, in pixels
  size_t measuredLongest = static_cast<size_t>(-1);  // the line with the most code units, once measured
  int clientWidth = 0;
  int clientHeight = 0;
  bool focused = false;
  bool dragging = false;
  int wheelDelta = 0;  // wheel movement not yet turned into lines
};
Pane pane;
DWORD paneThread = 0;  // the thread that owns the pane

// The Find dialog and the search it drives, on the pane's thread. The dialog reads and writes dialog
// and text while it is open, so both outlive it; the text and the Match case box stay for F3 after it.
struct Find {
  FINDREPLACEW dialog{};
  wchar_t text[256] = {};
  HWND window = nullptr;  // the dialog while it is open
  UINT message = 0;       // FINDMSGSTRING, registered once
  bool matchCase = false;  // the dialog's Match case and Up or Down at its last Find Next
  bool down = true;
  std::optional<LogFind> running;  // a search still taking steps
  size_t needleLength = 0;
  std::wstring needle;    // what the running search looks for, for its "Cannot find" box
};
Find find;

HFONT PaneFont() { return pane.font != nullptr ? pane.font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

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
  const int tabWidth = TabColumns * pane.charWidth;
  int x = 0;
  for (size_t at = 0; at < line.size(); ++at) {
    int advance = extents[at] - (at > 0 ? extents[at - 1] : 0);
    if (line[at] == u'\r') advance = pane.markWidth;
    if (line[at] == u'\t') advance = tabWidth - x % tabWidth;
    x += advance;
    places[at + 1] = x;
  }
  return places;
}

size_t PageLines() { return static_cast<size_t>(std::max(1, pane.clientHeight / std::max(1, pane.lineHeight))); }
size_t LastFirstLine() {
  const size_t count = pane.text.LineCount();
  return count > PageLines() ? count - PageLines() : 0;
}
int ContentWidth() { return Margin + pane.textWidth + pane.markWidth; }
int LastXOffset() { return std::max(0, ContentWidth() - pane.clientWidth); }
size_t SelectionStart() { return std::min(pane.anchor, pane.caret); }
size_t SelectionEnd() { return std::max(pane.anchor, pane.caret); }

void UpdateScrollBars(HWND window) {
  SCROLLINFO vertical{};
  vertical.cbSize = sizeof vertical;
  vertical.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;  // both bars always there, as before
  vertical.nMin = 0;
  vertical.nMax = static_cast<int>(pane.text.LineCount() - 1);
  vertical.nPage = static_cast<UINT>(PageLines());
  vertical.nPos = static_cast<int>(pane.firstLine);
  SetScrollInfo(window, SB_VERT, &vertical, FALSE);
  SCROLLINFO horizontal{};
  horizontal.cbSize = sizeof horizontal;
  horizontal.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  horizontal.nMin = 0;
  horizontal.nMax = ContentWidth() - 1;
  horizontal.nPage = static_cast<UINT>(std::max(0, pane.clientWidth));
  horizontal.nPos = pane.xOffset;
  SetScrollInfo(window, SB_HORZ, &horizontal, FALSE);
  (void)RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// Widens the horizontal extent to a line measured at width pixels; returns whether it grew.
bool NoteWidth(int width) {
  if (width <= pane.textWidth) return false;
  pane.textWidth = width;
  return true;
}

// Measures the line with the most code units when it is new: the horizontal extent without measuring
// every line. Returns whether the extent grew.
bool MeasureLongestLine(HWND window) {
  const size_t longest = pane.text.LongestLine();
  if (longest == pane.measuredLongest && longest + 1 != pane.text.LineCount()) return false;
  pane.measuredLongest = longest;
  const FontDc measuring(window);
  return NoteWidth(CaretPlaces(measuring.dc, pane.text.LineText(longest)).back());
}

void MeasureFont(HWND window) {
  const FontDc measuring(window);
  TEXTMETRICW metrics{};
  GetTextMetricsW(measuring.dc, &metrics);
  pane.lineHeight = std::max(1, static_cast<int>(metrics.tmHeight));
  pane.charWidth = std::max(1, static_cast<int>(metrics.tmAveCharWidth));
  pane.markWidth = std::max(pane.charWidth, 6);
  pane.textWidth = 0;
  pane.measuredLongest = static_cast<size_t>(-1);
}

// Where the caret place offset is drawn, in client coordinates (the top left of its cell).
POINT PointOf(HWND window, size_t offset) {
  offset = std::min(offset, pane.text.Length());
  const size_t line = pane.text.LineOf(offset);
  const size_t column = std::min(offset - pane.text.LineStart(line), pane.text.LineLength(line));
  const FontDc measuring(window);
  const std::vector<int> places = CaretPlaces(measuring.dc, pane.text.LineText(line));
  (void)NoteWidth(places.back());  // the scroll bar follows at its next update
  const long long row = static_cast<long long>(line) - static_cast<long long>(pane.firstLine);
  POINT point{};
  point.x = Margin - pane.xOffset + places[column];
  point.y = static_cast<LONG>(std::clamp<long long>(row * pane.lineHeight, -0x3FFFFFFF, 0x3FFFFFFF));
  return point;
}

// The caret place nearest to a point in client coordinates; above or below the text, its first or last
// line.
size_t OffsetAt(HWND window, int x, int y) {
  const long long row = y >= 0 ? y / pane.lineHeight : (y - pane.lineHeight + 1) / pane.lineHeight;
  const long long wanted = static_cast<long long>(pane.firstLine) + row;
  const size_t line = static_cast<size_t>(std::clamp<long long>(wanted, 0, static_cast<long long>(pane.text.LineCount() - 1)));
  const FontDc measuring(window);
  const std::vector<int> places = CaretPlaces(measuring.dc, pane.text.LineText(line));
  const int textX = x - Margin + pane.xOffset;
  size_t column = 0;
  while (column + 1 < places.size() && textX >= (places[column] + places[column + 1]) / 2) ++column;
  return pane.text.LineStart(line) + column;
}

void PlaceCaret(HWND window) {
  if (!pane.focused) return;
  const POINT point = PointOf(window, pane.caret);
  SetCaretPos(point.x, point.y);
}

// Marks lines first to last (in any order) for drawing, where they are in view.
void InvalidateLines(HWND window, size_t first, size_t last) {
  if (first > last) std::swap(first, last);
  const size_t top = pane.shownFirstLine;  // where the lines are on the screen now
  const size_t endOfView = top + PageLines() + 1;
  if (last < top || first > endOfView) return;
  first = std::max(first, top);
  last = std::min(last, endOfView);
  RECT band{};
  band.left = 0;
  band.right = pane.clientWidth;
  band.top = static_cast<LONG>((first - top) * static_cast<size_t>(pane.lineHeight));
  band.bottom = static_cast<LONG>((last + 1 - top) * static_cast<size_t>(pane.lineHeight));
  (void)InvalidateRect(window, &band, FALSE);
}

// Brings the window's pixels to the view: moves what stays in view and draws only what comes into it;
// then the scroll bars and the caret.
void ApplyView(HWND window) {
  const long long rows = static_cast<long long>(pane.shownFirstLine) - static_cast<long long>(pane.firstLine);
  const int dx = pane.shownXOffset - pane.xOffset;
  pane.shownFirstLine = pane.firstLine;
  pane.shownXOffset = pane.xOffset;
  if ((rows < 0 ? -rows : rows) >= static_cast<long long>(PageLines()) || dx >= pane.clientWidth || -dx >= pane.clientWidth) {
    (void)InvalidateRect(window, nullptr, FALSE);
  } else if (rows != 0 || dx != 0) {
    ScrollWindowEx(window, dx, static_cast<int>(rows) * pane.lineHeight, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  }
  UpdateScrollBars(window);
  PlaceCaret(window);
}

// Shows the view from line at the top and x pixels scrolled, both clamped.
void ScrollTo(HWND window, long long line, long long x) {
  pane.firstLine = static_cast<size_t>(std::clamp<long long>(line, 0, static_cast<long long>(LastFirstLine())));
  pane.xOffset = static_cast<int>(std::clamp<long long>(x, 0, LastXOffset()));
  ApplyView(window);
}

// Shows what AppendToLog added since the last refresh: the view it followed to, the new lines in view,
// the scroll bars.
void Refresh(HWND window) {
  pane.refreshPosted = false;
  if (pane.staleFrom == static_cast<size_t>(-1)) return;
  pane.lastRefresh = GetTickCount();
  (void)MeasureLongestLine(window);
  ApplyView(window);
  InvalidateLines(window, pane.staleFrom, pane.text.LineCount() - 1);
  pane.staleFrom = static_cast<size_t>(-1);
}

// Scrolls so that the caret is in view.
void ScrollToCaret(HWND window) {
  const size_t line = pane.text.LineOf(pane.caret);
  long long top = static_cast<long long>(pane.firstLine);
  if (line < pane.firstLine) top = static_cast<long long>(line);
  if (line >= pane.firstLine + PageLines()) top = static_cast<long long>(line - PageLines() + 1);
  const POINT point = PointOf(window, pane.caret);
  long long left = pane.xOffset;
  if (point.x < 0 || point.x >= pane.clientWidth) left = pane.xOffset + point.x - pane.clientWidth / 2;
  ScrollTo(window, top, left);
}

// Selects from anchor to caret (clamped to the text) and draws the lines whose selection changed.
void Select(HWND window, size_t anchor, size_t caret) {
  anchor = std::min(anchor, pane.text.Length());
  caret = std::min(caret, pane.text.Length());
  const size_t oldStart = SelectionStart();
  const size_t oldEnd = SelectionEnd();
  pane.anchor = anchor;
  pane.caret = caret;
  const size_t newStart = SelectionStart();
  const size_t newEnd = SelectionEnd();
  if (oldStart != oldEnd || newStart != newEnd) {
    InvalidateLines(window, pane.text.LineOf(std::min(oldStart, newStart)), pane.text.LineOf(std::max(oldEnd, newEnd)));
  }
  PlaceCaret(window);
}

// The caret place before and after offset: a CR LF and a character outside the basic plane are one step.
size_t PlaceBefore(size_t offset) {
  if (offset == 0) return 0;
  const std::u16string two = pane.text.TextOf(offset >= 2 ? offset - 2 : 0, offset);
  const bool pair = two.size() == 2 && ((two[0] == u'\r' && two[1] == u'\n') || (two[0] >= 0xD800 && two[0] < 0xDC00 && two[1] >= 0xDC00 && two[1] < 0xE000));
  return offset - (pair ? 2 : 1);
}
size_t PlaceAfter(size_t offset) {
  if (offset >= pane.text.Length()) return pane.text.Length();
  const std::u16string two = pane.text.TextOf(offset, offset + 2);
  const bool pair = two.size() == 2 && ((two[0] == u'\r' && two[1] == u'\n') || (two[0] >= 0xD800 && two[0] < 0xDC00 && two[1] >= 0xDC00 && two[1] < 0xE000));
  return offset + (pair ? 2 : 1);
}

// The offset on line nearest to the caret's x.
size_t SameXOnLine(HWND window, size_t line) {
  const POINT point = PointOf(window, pane.caret);
  const long long row = static_cast<long long>(line) - static_cast<long long>(pane.firstLine);
  return OffsetAt(window, point.x, static_cast<int>(std::clamp<long long>(row * pane.lineHeight, -0x3FFFFFFF, 0x3FFFFFFF)));
}

bool IsWordBreak(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n'; }

// Puts the selection on the clipboard as text; nothing when nothing is selected.
void CopySelection(HWND window) {
  const size_t start = SelectionStart();
  const size_t end = SelectionEnd();
  if (start == end || !OpenClipboard(window)) return;
  EmptyClipboard();
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (end - start + 1) * sizeof(wchar_t));
  auto* text = memory != nullptr ? static_cast<char16_t*>(GlobalLock(memory)) : nullptr;
  if (text != nullptr) {
    text[pane.text.CopyText(start, end, text)] = u'\0';
    GlobalUnlock(memory);
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);  // the clipboard owns it once set
  } else if (memory != nullptr) {
    GlobalFree(memory);
  }
  CloseClipboard();
}

void DrawCrMark(HDC dc, int x, int top, COLORREF color) {
  const HPEN pen = CreatePen(PS_SOLID, 1, color);
  const HGDIOBJ old = SelectObject(dc, pen);
  const int right = x + pane.markWidth - 2;
  const int left = x + 1;
  const int middle = top + pane.lineHeight / 2;
  const int head = std::max(2, pane.markWidth / 3);
  MoveToEx(dc, right, top + pane.lineHeight / 4, nullptr);  // an arrow down and back to the line's start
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
  const std::u16string_view text = pane.text.LineText(line);
  const std::vector<int> places = CaretPlaces(dc, text);
  (void)NoteWidth(places.back());
  const std::wstring shown = ShownText(text);
  std::vector<int> advances(text.size(), 0);
  for (size_t at = 0; at < text.size(); ++at) advances[at] = places[at + 1] - places[at];
  const int x = Margin - pane.xOffset;
  RECT band{0, top, pane.clientWidth, top + pane.lineHeight};
  const size_t lineStart = pane.text.LineStart(line);
  const size_t from = std::clamp(SelectionStart(), lineStart, lineStart + text.size()) - lineStart;
  const size_t to = std::clamp(SelectionEnd(), lineStart, lineStart + text.size()) - lineStart;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  ExtTextOutW(dc, x, top, ETO_OPAQUE | ETO_CLIPPED, &band, shown.c_str(), static_cast<UINT>(shown.size()), advances.data());
  if (from < to) {
    RECT selected{x + places[from], top, x + places[to], top + pane.lineHeight};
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

// The accessible object of the pane: the system's proxy for a read-only multi-line edit control, from
// oleacc.dll, loaded the first time a screen reader asks. Returns 0 where it cannot be had, and the
// default object follows. Wine (8.0) exports the proxy's function only as a stub that ends the program
// when called, so under Wine the pane keeps the default object.
LRESULT AccessibleObject(HWND window, WPARAM flags) {
  using CreateProxy = HRESULT(WINAPI*)(HWND, LPCWSTR, LONG, REFIID, void**);
  using ResultOfObject = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  static CreateProxy createProxy = nullptr;
  static ResultOfObject resultOfObject = nullptr;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr) return 0;
    wchar_t path[MAX_PATH] = {};
    const UINT folder = GetSystemDirectoryW(path, MAX_PATH);
    if (folder == 0 || folder + 12 >= MAX_PATH) return 0;
    constexpr wchar_t Name[] = L"\\oleacc.dll";
    std::copy(std::begin(Name), std::end(Name), path + folder);  // from the system folder, never one a drop could plant
    const HMODULE oleacc = LoadLibraryW(path);    // kept for the program's life
    if (oleacc == nullptr) return 0;
    createProxy = reinterpret_cast<CreateProxy>(reinterpret_cast<void*>(GetProcAddress(oleacc, "CreateStdAccessibleProxyW")));
    resultOfObject = reinterpret_cast<ResultOfObject>(reinterpret_cast<void*>(GetProcAddress(oleacc, "LresultFromObject")));
  }
  if (createProxy == nullptr || resultOfObject == nullptr) return 0;
  IUnknown* object = nullptr;
  if (FAILED(createProxy(window, L"EDIT", OBJID_CLIENT, AccessibleId, reinterpret_cast<void**>(&object))) || object == nullptr) return 0;
  const LRESULT result = resultOfObject(AccessibleId, flags, object);
  object->Release();  // the result holds its own reference
  return result;
}

void OnCreate(HWND window) {
  pane = Pane{};
  MeasureFont(window);
  UpdateScrollBars(window);
}

void OnSize(HWND window, int width, int height) {
  const bool followed = pane.firstLine >= LastFirstLine();
  pane.clientWidth = width;
  pane.clientHeight = height;
  const size_t top = followed ? LastFirstLine() : std::min(pane.firstLine, LastFirstLine());
  const int left = std::min(pane.xOffset, LastXOffset());
  if (top != pane.firstLine || left != pane.xOffset) {
    pane.firstLine = pane.shownFirstLine = top;
    pane.xOffset = pane.shownXOffset = left;
    (void)InvalidateRect(window, nullptr, FALSE);
  }
  UpdateScrollBars(window);
  PlaceCaret(window);
}

void OnPaint(HWND window) {
  if (pane.refreshPosted) Refresh(window);  // what waits is drawn in this paint
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(window, &paint);
  const HGDIOBJ old = SelectObject(dc, PaneFont());
  const int widthBefore = pane.textWidth;
  const size_t count = pane.text.LineCount();
  const size_t first = pane.firstLine + static_cast<size_t>(std::max(0L, paint.rcPaint.top) / pane.lineHeight);
  const size_t last = pane.firstLine + static_cast<size_t>(std::max(0L, paint.rcPaint.bottom - 1) / pane.lineHeight);
  for (size_t line = first; line <= last && line < count; ++line) {
    DrawLine(dc, line, static_cast<int>((line - pane.firstLine) * static_cast<size_t>(pane.lineHeight)));
  }
  const long below = static_cast<long>(std::min(count - pane.firstLine, PageLines() + 2)) * pane.lineHeight;
  if (below < paint.rcPaint.bottom) {
    RECT rest{paint.rcPaint.left, std::max(below, paint.rcPaint.top), paint.rcPaint.right, paint.rcPaint.bottom};
    FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));
  }
  SelectObject(dc, old);
  EndPaint(window, &paint);
  if (pane.textWidth != widthBefore) UpdateScrollBars(window);
}

void OnScroll(HWND window, int bar, int request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(window, bar, &info);
  const bool vertical = bar == SB_VERT;
  const long long position = vertical ? static_cast<long long>(pane.firstLine) : pane.xOffset;
  const long long line = vertical ? 1 : pane.charWidth;
  const long long page = vertical ? static_cast<long long>(PageLines()) : std::max(pane.charWidth, pane.clientWidth - pane.charWidth);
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
    ScrollTo(window, wanted, pane.xOffset);
  } else {
    ScrollTo(window, static_cast<long long>(pane.firstLine), wanted);
  }
}

void OnMouseWheel(HWND window, int delta) {
  UINT lines = 3;
  (void)SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);  // stays 3 where it is not known
  pane.wheelDelta += delta;
  const int notches = pane.wheelDelta / WHEEL_DELTA;
  pane.wheelDelta -= notches * WHEEL_DELTA;
  if (notches == 0 || lines == 0) return;
  const long long step = lines == WHEEL_PAGESCROLL ? static_cast<long long>(PageLines()) : lines;
  ScrollTo(window, static_cast<long long>(pane.firstLine) - notches * step, pane.xOffset);
}

// The top-level window the pane's boxes and dialogs belong to.
HWND OwnerOf(HWND window) {
  const HWND root = GetAncestor(window, GA_ROOT);
  return root != nullptr ? root : window;
}

// Empties the log: the text, the selection, the view and the extent start again; a search that was
// taking steps ends, and whatever is appended next stands at the top.
void ClearLog(HWND window) {
  KillTimer(window, FindTimer);
  find.running.reset();
  pane.text = LogText{};
  pane.anchor = pane.caret = 0;
  pane.firstLine = pane.shownFirstLine = 0;
  pane.xOffset = pane.shownXOffset = 0;
  pane.textWidth = 0;
  pane.measuredLongest = static_cast<size_t>(-1);
  pane.staleFrom = static_cast<size_t>(-1);
  (void)InvalidateRect(window, nullptr, FALSE);
  UpdateScrollBars(window);
  PlaceCaret(window);
}

// Ends a search: selects the match and scrolls it into view, or tells that there is none (in a box
// owned by the dialog while it is open), the selection as it was.
void FinishFind(HWND window) {
  const LogMatch match = find.running->Match();
  find.running.reset();
  if (match.found) {
    Select(window, match.start, match.start + find.needleLength);
    ScrollToCaret(window);
    return;
  }
  const std::wstring text = L"Cannot find \"" + find.needle + L"\"";
  MessageBoxW(find.window != nullptr ? find.window : OwnerOf(window),  // owner
              text.c_str(),                                            // text
              L"Tarnvel",                                              // caption
              MB_OK | MB_ICONINFORMATION);
}

// Takes steps of the running search for up to FindTurn; the rest goes on at the timer, which comes
// only once input and painting have had their turn.
void StepFind(HWND window) {
  KillTimer(window, FindTimer);
  if (!find.running) return;
  const DWORD start = GetTickCount();
  while (!find.running->Step(pane.text, FindStepUnits)) {
    if (GetTickCount() - start >= FindTurn) {
      (void)SetTimer(window, FindTimer, USER_TIMER_MINIMUM, nullptr);
      return;
    }
  }
  FinishFind(window);
}

// Searches for the dialog's text, down from the selection's end or up from its start, with the case
// the Match case box says; a search still running gives way to it.
void StartFind(HWND window, bool down) {
  find.needle = find.text;
  find.needleLength = find.needle.size();
  const std::u16string_view needle(reinterpret_cast<const char16_t*>(find.needle.data()), find.needle.size());
  find.running.emplace(needle, find.matchCase, down, down ? SelectionEnd() : SelectionStart(), pane.text);
  StepFind(window);
}

// Ctrl+F: the system's Find dialog, modeless, filled with the selection when it is short and on one
// line; when it is open already, it comes to the front.
void OpenFind(HWND window) {
  if (find.window != nullptr) {
    SetActiveWindow(find.window);
    return;
  }
  if (find.message == 0) find.message = RegisterWindowMessageW(FINDMSGSTRINGW);
  const size_t start = SelectionStart();
  const size_t end = SelectionEnd();
  if (start < end && end - start < std::size(find.text) && pane.text.LineOf(start) == pane.text.LineOf(end)) {
    find.text[pane.text.CopyText(start, end, reinterpret_cast<char16_t*>(find.text))] = L'\0';
  }
  find.dialog = FINDREPLACEW{};
  find.dialog.lStructSize = sizeof find.dialog;
  find.dialog.hwndOwner = window;  // its FINDMSGSTRING messages come to the pane
  find.dialog.Flags = (find.matchCase ? DWORD{FR_MATCHCASE} : 0u) | (find.down ? DWORD{FR_DOWN} : 0u) | FR_HIDEWHOLEWORD;
  find.dialog.lpstrFindWhat = find.text;
  find.dialog.wFindWhatLen = static_cast<WORD>(sizeof find.text);
  find.window = FindTextW(&find.dialog);
}

// F3 and Shift+F3: the dialog's text again, down or up; without a text yet, the dialog.
void FindAgain(HWND window, bool down) {
  if (find.text[0] == L'\0') {
    OpenFind(window);
    return;
  }
  StartFind(window, down);
}

// FINDMSGSTRING: the dialog's Find Next, or its end.
void OnFindMessage(HWND window, const FINDREPLACEW* request) {
  if ((request->Flags & FR_DIALOGTERM) != 0) {
    find.window = nullptr;
    SetFocus(window);
  } else if ((request->Flags & FR_FINDNEXT) != 0) {
    find.matchCase = (request->Flags & FR_MATCHCASE) != 0;  // kept for F3 once the dialog is closed
    find.down = (request->Flags & FR_DOWN) != 0;
    StartFind(window, find.down);
  }
}

// "Save log as...": the system's Save As dialog, then the whole log in the file chosen, or a box with
// the reason it was not saved. The current folder stays as it was.
void SaveLog(HWND window) {
  std::vector<wchar_t> path(32768, L'\0');  // room for a long path
  constexpr wchar_t DefaultName[] = L"tarnvel-log.txt";
  std::copy(std::begin(DefaultName), std::end(DefaultName), path.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = OwnerOf(window);
  dialog.lpstrFilter = L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrTitle = L"Save log as";
  dialog.lpstrDefExt = L"txt";
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) return;  // cancelled
  const std::string text = SavedLogText();
  const char* reason = SaveLogText(Utf8FromWide(path.data()).c_str(), text);
  if (reason == nullptr) return;
  const std::wstring message = L"Couldn't save the log -- " + WideFromUtf8(reason);
  MessageBoxW(OwnerOf(window),  // owner
              message.c_str(),  // text
              L"Tarnvel",       // caption
              MB_OK | MB_ICONERROR);
}

void OnCommand(HWND window, UINT command) {
  switch (command) {
    case CopyCommand:
      CopySelection(window);
      break;
    case SelectAllCommand:
      Select(window, 0, pane.text.Length());
      break;
    case FindCommand:
      OpenFind(window);
      break;
    case SaveCommand:
      SaveLog(window);
      break;
    case ClearCommand:
      ClearLog(window);
      break;
    case BackupCommand:
      KeepBackups = !KeepBackups;
      break;
  }
}

void OnContextMenu(HWND window, LPARAM where);

void MoveCaret(HWND window, size_t offset, bool extend) {
  Select(window, extend ? pane.anchor : offset, offset);
  ScrollToCaret(window);
}

// The keys of a read-only text: moving the caret, with Shift extending the selection; Ctrl+A selects
// everything, Ctrl+C and Ctrl+Insert copy; Ctrl+F finds, F3 and Shift+F3 find again, Ctrl+S saves;
// the menu key opens the context menu. Every other key changes nothing.
void OnKeyDown(HWND window, WPARAM key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const size_t line = pane.text.LineOf(pane.caret);
  const size_t lastLine = pane.text.LineCount() - 1;
  switch (key) {
    case VK_LEFT:
      MoveCaret(window, PlaceBefore(pane.caret), shift);
      break;
    case VK_RIGHT:
      MoveCaret(window, PlaceAfter(pane.caret), shift);
      break;
    case VK_UP:
      MoveCaret(window, line > 0 ? SameXOnLine(window, line - 1) : 0, shift);
      break;
    case VK_DOWN:
      MoveCaret(window, line < lastLine ? SameXOnLine(window, line + 1) : pane.text.Length(), shift);
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      const size_t page = PageLines();
      const size_t target = key == VK_PRIOR ? (line > page ? line - page : 0) : std::min(lastLine, line + page);
      const size_t offset = SameXOnLine(window, target);
      const long long top = static_cast<long long>(pane.firstLine) + (key == VK_PRIOR ? -1 : 1) * static_cast<long long>(page);
      ScrollTo(window, top, pane.xOffset);
      MoveCaret(window, offset, shift);
      break;
    }
    case VK_HOME:
      MoveCaret(window, control ? 0 : pane.text.LineStart(line), shift);
      break;
    case VK_END:
      MoveCaret(window, control ? pane.text.Length() : pane.text.LineStart(line) + pane.text.LineLength(line), shift);
      break;
    case 'A':
      if (control) Select(window, 0, pane.text.Length());
      break;
    case 'C':
    case VK_INSERT:
      if (control) CopySelection(window);
      break;
    case 'F':
      if (control) OpenFind(window);
      break;
    case 'S':
      if (control) SaveLog(window);
      break;
    case VK_F3:
      FindAgain(window, !shift);
      break;
    case VK_APPS:
      OnContextMenu(window, -1);
      break;
  }
}

void OnButtonDown(HWND window, int x, int y, bool extend) {
  SetFocus(window);
  const size_t offset = OffsetAt(window, x, y);
  Select(window, extend ? pane.anchor : offset, offset);
  ScrollToCaret(window);
  SetCapture(window);
  pane.dragging = true;
  (void)SetTimer(window, DragTimer, DragInterval, nullptr);  // without it, no scrolling past an edge
}

void EndDrag(HWND window) {
  if (!pane.dragging) return;
  pane.dragging = false;
  KillTimer(window, DragTimer);
  if (GetCapture() == window) ReleaseCapture();
}

// While a selection is dragged past an edge, the view scrolls towards the mouse and the selection follows.
void OnDragTimer(HWND window) {
  if (!pane.dragging) return;
  POINT point{};
  GetCursorPos(&point);
  ScreenToClient(window, &point);
  long long top = static_cast<long long>(pane.firstLine);
  if (point.y < 0) --top;
  if (point.y >= pane.clientHeight) ++top;
  long long left = pane.xOffset;
  if (point.x < 0) left -= pane.charWidth;
  if (point.x >= pane.clientWidth) left += pane.charWidth;
  ScrollTo(window, top, left);
  Select(window, pane.anchor, OffsetAt(window, point.x, point.y));
}

// A double click selects the word under the mouse: a run of characters between blanks and line ends.
void OnDoubleClick(HWND window, int x, int y) {
  const size_t offset = OffsetAt(window, x, y);
  const size_t line = pane.text.LineOf(offset);
  const std::u16string_view text = pane.text.LineText(line);
  const size_t column = offset - pane.text.LineStart(line);
  size_t start = column;
  size_t end = column;
  while (start > 0 && !IsWordBreak(text[start - 1])) --start;
  while (end < text.size() && !IsWordBreak(text[end])) ++end;
  Select(window, pane.text.LineStart(line) + start, pane.text.LineStart(line) + end);
}

// The context menu, at the mouse; from the keyboard (where -1: Shift+F10 or the menu key) below the
// caret, or at the pane's top left corner when the caret is out of view. Each item shows its key.
void OnContextMenu(HWND window, LPARAM where) {
  POINT point{static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
  if (where == -1) {
    point = PointOf(window, pane.caret);
    point.y += pane.lineHeight;
    if (point.x < 0 || point.y < 0 || point.x >= pane.clientWidth || point.y > pane.clientHeight) point = POINT{0, 0};
    ClientToScreen(window, &point);
  }
  const HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  const bool nothing = SelectionStart() == SelectionEnd();
  const bool empty = pane.text.Length() == 0;
  const bool everything = SelectionStart() == 0 && SelectionEnd() == pane.text.Length();
  const auto grayed = [](bool off) { return off ? UINT{MF_GRAYED} : 0u; };
  AppendMenuW(menu, MF_STRING | grayed(nothing), CopyCommand, L"&Copy\tCtrl+C");
  AppendMenuW(menu, MF_STRING | grayed(everything), SelectAllCommand, L"Select &All\tCtrl+A");
  AppendMenuW(menu, MF_STRING | grayed(empty), FindCommand, L"&Find...\tCtrl+F");
  AppendMenuW(menu, MF_STRING, SaveCommand, L"&Save log as...\tCtrl+S");
  AppendMenuW(menu, MF_STRING | grayed(empty), ClearCommand, L"C&lear log");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | (KeepBackups ? UINT{MF_CHECKED} : UINT{MF_UNCHECKED}), BackupCommand, L"Keep a &backup of each file (name.bak)");
  const UINT command = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x, point.y, 0, window, nullptr));
  DestroyMenu(menu);
  OnCommand(window, command);
}

void OnSetFocus(HWND window) {
  pane.focused = true;
  CreateCaret(window, nullptr, 1, pane.lineHeight);
  PlaceCaret(window);
  ShowCaret(window);
}

void OnKillFocus() {
  pane.focused = false;
  DestroyCaret();
}

void OnSetFont(HWND window, HFONT font, bool redraw) {
  pane.font = font;
  MeasureFont(window);
  (void)MeasureLongestLine(window);
  if (pane.focused) {
    DestroyCaret();
    OnSetFocus(window);
  }
  pane.firstLine = pane.shownFirstLine = std::min(pane.firstLine, LastFirstLine());
  pane.xOffset = pane.shownXOffset = std::min(pane.xOffset, LastXOffset());
  UpdateScrollBars(window);
  if (redraw) (void)InvalidateRect(window, nullptr, FALSE);
}

// WM_GETTEXT: as much of the text as fits in count units with the terminating zero.
LRESULT CopyWholeText(WPARAM count, wchar_t* out) {
  if (count == 0 || out == nullptr) return 0;
  const size_t copied = pane.text.CopyText(0, std::min<size_t>(pane.text.Length(), count - 1), reinterpret_cast<char16_t*>(out));
  out[copied] = L'\0';
  return static_cast<LRESULT>(copied);
}

// EM_SETSEL: start -1 keeps the caret and drops the selection; an end past the text (-1 among them)
// is its end. The caret goes to end, and into view.
void SetSelection(HWND window, WPARAM start, LPARAM end) {
  const size_t length = pane.text.Length();
  if (static_cast<int>(start) == -1) {
    Select(window, pane.caret, pane.caret);
  } else {
    const auto clamp = [length](unsigned long long value) { return static_cast<size_t>(std::min<unsigned long long>(value, length)); };
    Select(window, clamp(static_cast<DWORD>(start)), clamp(static_cast<DWORD>(end)));
  }
  ScrollToCaret(window);
}

// EM_GETSEL: the selection's start and end through the pointers given, and in the result when both
// fit in 16 bits.
LRESULT GetSelection(WPARAM start, LPARAM end) {
  if (start != 0) *reinterpret_cast<DWORD*>(start) = static_cast<DWORD>(SelectionStart());
  if (end != 0) *reinterpret_cast<DWORD*>(end) = static_cast<DWORD>(SelectionEnd());
  if (SelectionEnd() > 0xFFFF) return -1;
  return MAKELRESULT(SelectionStart(), SelectionEnd());
}

// EM_LINELENGTH: the length of the line that holds offset; for -1, the unselected units of the lines
// the selection touches.
LRESULT LineLengthAt(WPARAM offset) {
  if (static_cast<int>(offset) == -1) {
    const size_t startLine = pane.text.LineOf(SelectionStart());
    const size_t endLine = pane.text.LineOf(SelectionEnd());
    const size_t lineEnd = pane.text.LineStart(endLine) + pane.text.LineLength(endLine);
    return static_cast<LRESULT>(SelectionStart() - pane.text.LineStart(startLine) + (lineEnd > SelectionEnd() ? lineEnd - SelectionEnd() : 0));
  }
  if (offset > pane.text.Length()) return 0;
  return static_cast<LRESULT>(pane.text.LineLength(pane.text.LineOf(offset)));
}

// EM_GETLINE: the line's text, without its break and without a terminating zero, into the buffer
// whose first WORD says how many units it holds.
LRESULT CopyLine(WPARAM line, LPARAM buffer) {
  if (buffer == 0 || line >= pane.text.LineCount()) return 0;
  auto* out = reinterpret_cast<wchar_t*>(buffer);
  const size_t room = *reinterpret_cast<WORD*>(buffer);
  const std::u16string_view text = pane.text.LineText(line);
  const size_t count = std::min(room, text.size());
  std::copy_n(text.data(), count, out);
  return static_cast<LRESULT>(count);
}

LRESULT CALLBACK LogPaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  bool passOn = false;  // whether the default handling follows
  LRESULT result = 0;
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
    case WM_KEYDOWN:
      OnKeyDown(window, wParam);
      break;
    case WM_CHAR:
      break;  // read-only: typing changes nothing
    case WM_LBUTTONDOWN:
      OnButtonDown(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), (wParam & MK_SHIFT) != 0);
      break;
    case WM_LBUTTONDBLCLK:
      OnDoubleClick(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      break;
    case WM_MOUSEMOVE:
      if (pane.dragging) Select(window, pane.anchor, OffsetAt(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
      break;
    case WM_LBUTTONUP:
      EndDrag(window);
      break;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != window) EndDrag(window);
      break;
    case WM_TIMER:
      if (wParam == DragTimer) OnDragTimer(window);
      if (wParam == FindTimer) StepFind(window);
      if (wParam == RefreshTimer) {
        KillTimer(window, RefreshTimer);
        Refresh(window);
      }
      break;
    case WM_RBUTTONDOWN:
      SetFocus(window);
      break;
    case WM_CONTEXTMENU:
      OnContextMenu(window, lParam);
      break;
    case WM_SYSKEYDOWN:  // Shift+F10: the context menu; the rest as the system does it
      passOn = !(wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0);
      if (!passOn) OnContextMenu(window, -1);
      break;
    case WM_SYSKEYUP:
    case WM_KEYUP:  // the menu's keys have opened it already
      passOn = !(wParam == VK_APPS || (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0));
      break;
    case WM_COMMAND:
      OnCommand(window, LOWORD(wParam));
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
      result = reinterpret_cast<LRESULT>(pane.font);
      break;
    case WM_GETDLGCODE:
      result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
      break;
    case WM_GETTEXT:
      result = CopyWholeText(wParam, reinterpret_cast<wchar_t*>(lParam));
      break;
    case WM_GETTEXTLENGTH:
      result = static_cast<LRESULT>(pane.text.Length());
      break;
    case WM_SETTEXT:
      result = FALSE;  // the log only grows, by AppendToLog
      break;
    case EM_GETSEL:
      result = GetSelection(wParam, lParam);
      break;
    case EM_SETSEL:
      SetSelection(window, wParam, lParam);
      break;
    case EM_GETLINECOUNT:
      result = static_cast<LRESULT>(pane.text.LineCount());
      break;
    case EM_GETFIRSTVISIBLELINE:
      result = static_cast<LRESULT>(pane.firstLine);
      break;
    case EM_LINESCROLL:
      ScrollTo(window, static_cast<long long>(pane.firstLine) + static_cast<int>(lParam), pane.xOffset + static_cast<long long>(static_cast<int>(wParam)) * pane.charWidth);
      result = TRUE;
      break;
    case EM_SCROLLCARET:
      ScrollToCaret(window);
      result = TRUE;
      break;
    case EM_LINEINDEX: {
      const size_t line = static_cast<int>(wParam) == -1 ? pane.text.LineOf(pane.caret) : wParam;
      result = line < pane.text.LineCount() ? static_cast<LRESULT>(pane.text.LineStart(line)) : -1;
      break;
    }
    case EM_LINELENGTH:
      result = LineLengthAt(wParam);
      break;
    case EM_LINEFROMCHAR:
      result = static_cast<LRESULT>(pane.text.LineOf(static_cast<int>(wParam) == -1 ? SelectionStart() : wParam));
      break;
    case EM_GETLINE:
      result = CopyLine(wParam, lParam);
      break;
    case EM_POSFROMCHAR:
      if (wParam <= pane.text.Length()) {
        const POINT point = PointOf(window, wParam);
        result = MAKELRESULT(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
      } else {
        result = -1;
      }
      break;
    case EM_CHARFROMPOS: {
      const size_t offset = OffsetAt(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      result = MAKELRESULT(static_cast<WORD>(offset), static_cast<WORD>(pane.text.LineOf(offset)));
      break;
    }
    case EM_GETRECT:
      if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = RECT{Margin, 0, pane.clientWidth, pane.clientHeight};
      break;
    case EM_GETLIMITTEXT:
      result = -1;  // no limit: the log keeps every line
      break;
    case EM_CANUNDO:
    case EM_GETMODIFY:
      result = FALSE;  // nothing is ever typed in
      break;
    case WM_GETOBJECT:
      result = static_cast<LONG>(lParam) == OBJID_CLIENT ? AccessibleObject(window, wParam) : 0;
      passOn = result == 0;
      break;
    case RefreshMessage:
      if (GetTickCount() - pane.lastRefresh >= RefreshInterval ||
          SetTimer(window, RefreshTimer, RefreshInterval - (GetTickCount() - pane.lastRefresh), nullptr) == 0) {
        Refresh(window);
      }
      break;
    case WM_DESTROY:
      EndDrag(window);
      KillTimer(window, FindTimer);
      KillTimer(window, RefreshTimer);
      if (find.window != nullptr) DestroyWindow(find.window);
      pane = Pane{};  // the text goes with the window, and so do the dialog and its search
      find.running.reset();
      find.window = nullptr;
      find.text[0] = L'\0';
      find.matchCase = false;
      find.down = true;
      break;
    default:
      if (message != 0 && message == find.message) {
        OnFindMessage(window, reinterpret_cast<const FINDREPLACEW*>(lParam));
      } else {
        passOn = true;
      }
      break;
  }
  return passOn ? DefWindowProcW(window, message, wParam, lParam) : result;
}

// Registers "TarnvelLog" for instance unless it is registered already.
bool RegisterPaneClass(HINSTANCE instance) {
  WNDCLASSEXW paneClass{};
  paneClass.cbSize = sizeof paneClass;
  if (GetClassInfoExW(instance, PaneClassName, &paneClass)) return true;
  paneClass = WNDCLASSEXW{};
  paneClass.cbSize = sizeof paneClass;
  paneClass.style = CS_DBLCLKS;  // a double click selects a word
  paneClass.lpfnWndProc = LogPaneProc;
  paneClass.hInstance = instance;
  paneClass.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  paneClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  paneClass.lpszClassName = PaneClassName;
  return RegisterClassExW(&paneClass) != 0;
}

// Text of the system's 8-bit code page as UTF-16: every byte maps to one character.
std::wstring WideOf(const char* bytes, size_t length, UINT codePage, DWORD flags) {
  if (length == 0) return std::wstring();
  const int count = MultiByteToWideChar(codePage, flags, bytes, static_cast<int>(length), nullptr, 0);
  if (count <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(count), L'\0');
  (void)MultiByteToWideChar(codePage, flags, bytes, static_cast<int>(length), wide.data(), count);  // sized above
  return wide;
}

}  // namespace

void CreateLogPane(HWND parent, HINSTANCE instance) {
  paneThread = GetCurrentThreadId();
  (void)RegisterPaneClass(instance);  // should it fail, CreateWindowExW fails and LogPane stays null
  LogPane = CreateWindowExW(0,             // extended style: no sunken edge
                            PaneClassName, // the pane's own class
                            L"",           // text
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY,  // what screen readers read: a read-only multi-line text
                            0,              // x
                            0,              // y
                            FirstPaneSize,  // width
                            FirstPaneSize,  // height
                            parent,         // parent
                            nullptr,        // child identifier 0
                            instance,       // instance
                            nullptr);       // creation data
}

void AppendToLog(const std::wstring& text) {
  if (LogPane == nullptr || !IsWindow(LogPane) || text.empty()) return;
  const size_t oldLastLine = pane.text.LineCount() - 1;
  const bool caretFollows = pane.anchor == pane.caret && pane.caret == pane.text.Length();
  const bool viewFollows = pane.firstLine >= LastFirstLine();
  pane.text.Append(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
  if (caretFollows) pane.anchor = pane.caret = pane.text.Length();
  if (viewFollows) pane.firstLine = LastFirstLine();
  pane.staleFrom = std::min(pane.staleFrom, oldLastLine);
  if (!pane.refreshPosted) {
    pane.refreshPosted = PostMessageW(LogPane, RefreshMessage, 0, 0) != FALSE;
    if (!pane.refreshPosted) Refresh(LogPane);  // no room in the queue: at once
  }
}

namespace {

// UTF-8 where the text is (names and system texts are), else the ANSI code page.
std::wstring WideOfText(const char* text, size_t length) {
  std::wstring wide = WideOf(text, length, CP_UTF8, MB_ERR_INVALID_CHARS);
  if (wide.empty() && length != 0) wide = WideOf(text, length, CP_ACP, 0);
  return wide;
}

// The line at the end of the log: at once on the pane's thread, else through the queue.
void PutLine(std::wstring line) {
  line += L"\r\n";
  if (GetCurrentThreadId() == paneThread) {
    AppendToLog(line);
  } else {
    QueueLogText(line);
  }
}

}  // namespace

std::wstring PaneLineOf(const char* message) {
  // A longer message is cut, so every line stays whole.
  return WideOfText(message, strnlen(message, MessageLimit)) + L"\r\n";
}

void LogLine(const char* message) { PutLine(WideOfText(message, strnlen(message, MessageLimit))); }

// The pane shows each event as its log line: names with their controls and line breakers made
// visible, the bytes of an excerpt as the ANSI code page shows them.
void Report(const RepairEvent& event) {
  const Message message = ComposeLogLine(event);
  const size_t length = strnlen(message.text, MessageLimit);
  if (event.kind == ReportKind::Opening) {
    std::string line = "** " + VisibleText(event.opening.name);
    if (line.size() > MessageLimit) {
      size_t cut = MessageLimit;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // a character stays whole
      line.resize(cut);
    }
    PutLine(WideOfText(line.data(), line.size()));
  } else if (event.kind == ReportKind::BadLine) {
    const size_t excerpt = event.badLine.excerpt.size() < length ? event.badLine.excerpt.size() : length;
    PutLine(WideOf(message.text, excerpt, CP_ACP, 0) + WideOfText(message.text + excerpt, length - excerpt));
  } else {
    PutLine(WideOfText(message.text, length));
  }
}

std::string SavedLogText() {
  std::wstring shown;
  shown.reserve(pane.text.Length() + pane.text.LineCount());
  for (size_t line = 0; line < pane.text.LineCount(); ++line) {
    const std::u16string_view text = pane.text.LineText(line);
    const size_t first = shown.size();
    shown.append(text.begin(), text.end());
    std::replace(shown.begin() + static_cast<std::ptrdiff_t>(first), shown.end(), L'\r', LoneCrMark);
    if (line + 1 < pane.text.LineCount()) shown += L"\r\n";
  }
  return Utf8FromWide(std::wstring_view(shown));
}

bool TakeFindDialogMessage(MSG* message) {
  if (find.window == nullptr || (message->hwnd != find.window && !IsChild(find.window, message->hwnd))) return false;
  if (message->message == WM_KEYDOWN && message->wParam == VK_F3 && LogPane != nullptr) {
    FindAgain(LogPane, GetKeyState(VK_SHIFT) >= 0);
    return true;
  }
  return IsDialogMessageW(find.window, message) != FALSE;
}

HWND FindDialog() { return find.window; }
