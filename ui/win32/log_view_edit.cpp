// The edit control's reading messages, answered from the view, so that whatever reads a read-only
// edit control (a screen reader, a test, a program that copies the text) reads the log.
#include "ui/win32/log_view_edit.h"

#include <algorithm>

#include "ui/win32/log_view.h"

namespace {

// WM_GETTEXT: as much of the text as fits in count units with the terminating zero.
LRESULT CopyWholeText(WPARAM count, wchar_t* out) {
  if (count == 0 || out == nullptr) return 0;
  const size_t copied = View.text.CopyText(0, std::min<size_t>(View.text.Length(), count - 1), reinterpret_cast<char16_t*>(out));
  out[copied] = L'\0';
  return static_cast<LRESULT>(copied);
}

// EM_SETSEL: start -1 keeps the caret and drops the selection; an end past the text (-1 among them)
// is its end. The caret goes to end, and into view.
void SetSelection(HWND window, WPARAM start, LPARAM end) {
  const size_t length = View.text.Length();
  if (static_cast<int>(start) == -1) {
    Select(window, View.caret, View.caret);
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
    const size_t startLine = View.text.LineOf(SelectionStart());
    const size_t endLine = View.text.LineOf(SelectionEnd());
    const size_t lineEnd = View.text.LineStart(endLine) + View.text.LineLength(endLine);
    return static_cast<LRESULT>(SelectionStart() - View.text.LineStart(startLine) + (lineEnd > SelectionEnd() ? lineEnd - SelectionEnd() : 0));
  }
  if (offset > View.text.Length()) return 0;
  return static_cast<LRESULT>(View.text.LineLength(View.text.LineOf(offset)));
}

// EM_GETLINE: the line's text, without its break and without a terminating zero, into the buffer
// whose first WORD says how many units it holds.
LRESULT CopyLine(WPARAM line, LPARAM buffer) {
  if (buffer == 0 || line >= View.text.LineCount()) return 0;
  auto* out = reinterpret_cast<wchar_t*>(buffer);
  const size_t room = *reinterpret_cast<WORD*>(buffer);
  const std::u16string_view text = View.text.LineText(line);
  const size_t count = std::min(room, text.size());
  std::copy_n(text.data(), count, out);
  return static_cast<LRESULT>(count);
}

}  // namespace

bool AnswerEditMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_GETTEXT:
      result = CopyWholeText(wParam, reinterpret_cast<wchar_t*>(lParam));
      break;
    case WM_GETTEXTLENGTH:
      result = static_cast<LRESULT>(View.text.Length());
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
      result = static_cast<LRESULT>(View.text.LineCount());
      break;
    case EM_GETFIRSTVISIBLELINE:
      result = static_cast<LRESULT>(View.firstLine);
      break;
    case EM_LINESCROLL:
      ScrollTo(window, static_cast<long long>(View.firstLine) + static_cast<int>(lParam), View.xOffset + static_cast<long long>(static_cast<int>(wParam)) * View.charWidth);
      result = TRUE;
      break;
    case EM_SCROLLCARET:
      ScrollToCaret(window);
      result = TRUE;
      break;
    case EM_LINEINDEX: {
      const size_t line = static_cast<int>(wParam) == -1 ? View.text.LineOf(View.caret) : wParam;
      result = line < View.text.LineCount() ? static_cast<LRESULT>(View.text.LineStart(line)) : -1;
      break;
    }
    case EM_LINELENGTH:
      result = LineLengthAt(wParam);
      break;
    case EM_LINEFROMCHAR:
      result = static_cast<LRESULT>(View.text.LineOf(static_cast<int>(wParam) == -1 ? SelectionStart() : wParam));
      break;
    case EM_GETLINE:
      result = CopyLine(wParam, lParam);
      break;
    case EM_POSFROMCHAR:
      if (wParam <= View.text.Length()) {
        const POINT point = PointOf(window, wParam);
        result = MAKELRESULT(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
      } else {
        result = -1;
      }
      break;
    case EM_CHARFROMPOS: {
      const size_t offset = OffsetAt(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      result = MAKELRESULT(static_cast<WORD>(offset), static_cast<WORD>(View.text.LineOf(offset)));
      break;
    }
    case EM_GETRECT:
      if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = RECT{Margin, 0, View.clientWidth, View.clientHeight};
      break;
    case EM_GETLIMITTEXT:
      result = -1;  // no limit: the log keeps every line
      break;
    case EM_CANUNDO:
    case EM_GETMODIFY:
      result = FALSE;  // nothing is ever typed in
      break;
    default:
      return false;
  }
  return true;
}
