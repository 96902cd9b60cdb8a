// The log pane's view: its text, the caret and the selection, the lines in view drawn, the scroll bars.
// The pane (log_pane.cpp) owns the window and its commands and hands the view the messages of drawing,
// the mouse, the focus and the font; the edit control's reading messages (log_view_edit.cpp) and the
// accessible object (log_view_access.cpp) read it. All on the pane's thread.
#pragma once

#include <windows.h>

#include <string_view>

#include "ui/log_text.h"

// The one view of the program.
struct LogView {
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
extern LogView View;

inline constexpr int Margin = 2;  // pixels left of the text
// The view's timers in the pane; the pane's own (its search) take other numbers.
inline constexpr UINT_PTR DragTimer = 1;     // scrolls while a selection is dragged past an edge
inline constexpr UINT_PTR RefreshTimer = 3;  // shows appended lines once RefreshInterval has passed
// Posted to the pane by AppendToView: the lines appended in this turn of the message loop are drawn and
// the scroll bars set once, however many appends came.
inline constexpr UINT RefreshMessage = WM_APP + 1;

// Answers the view's messages: creation and destruction (the view starts again), size, painting,
// scrolling, the wheel, the left button and dragging, its timers, focus, WM_COPY, the font, and
// RefreshMessage. Returns whether message was one of them; result is its answer.
bool AnswerViewMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Puts text at the end, as AppendToLog (log_pane.h) says; posts RefreshMessage to window once a turn.
void AppendToView(HWND window, std::u16string_view text);
// Empties the view: the text, the selection, the view and the extent start again.
void ClearView(HWND window);

size_t PageLines();
size_t LastFirstLine();
size_t SelectionStart();
size_t SelectionEnd();
// Where the caret place offset is drawn, in client coordinates (the top left of its cell).
POINT PointOf(HWND window, size_t offset);
// The caret place nearest to a point in client coordinates; above or below the text, its first or last
// line.
size_t OffsetAt(HWND window, int x, int y);
// Shows the view from line at the top and x pixels scrolled, both clamped.
void ScrollTo(HWND window, long long line, long long x);
// Scrolls so that the caret is in view.
void ScrollToCaret(HWND window);
// Selects from anchor to caret (clamped to the text) and draws the lines whose selection changed.
void Select(HWND window, size_t anchor, size_t caret);
// The keys that move the caret (arrows, Page Up and Down, Home, End), Shift extending the selection.
// Returns whether key was one of them.
bool MoveCaretByKey(HWND window, WPARAM key, bool shift, bool control);
// Puts the selection on the clipboard as text; nothing when nothing is selected.
void CopySelection(HWND window);
