// The log pane: the window of the log view (log_view.h), its class and creation, its commands (the
// context menu and its keys: copy, select, find, save, clear, the backup toggle), and LogLine and Report
// onto it.
#include "ui/win32/log_pane.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf16_win32.h"
#include "repair/message.h"
#include "repair/report.h"
#include "repair/report_text.h"
#include "ui/log_find.h"
#include "ui/log_line.h"
#include "ui/log_save.h"
#include "ui/report_batches.h"
#include "ui/visible_text.h"
#include "ui/win32/log_view.h"
#include "ui/win32/log_view_access.h"
#include "ui/win32/log_view_edit.h"
#include "ui/win32/main_window.h"

HWND LogPane = nullptr;

namespace {

constexpr const wchar_t PaneClassName[] = L"TarnvelLog";
constexpr int FirstPaneSize = 100;  // until the first WM_SIZE fits the pane to the client area
constexpr UINT_PTR FindTimer = 2;   // takes the next steps of a long search, once input has had its turn
constexpr DWORD FindTurn = 30;      // the longest a search runs in one turn of the message loop, in ms
constexpr size_t FindStepUnits = 256 * 1024;  // places looked at between two looks at the clock
constexpr wchar_t LoneCrMark = 0x21B5;        // the return arrow drawn for a lone CR, as saved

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

// The top-level window the pane's boxes and dialogs belong to.
HWND OwnerOf(HWND window) {
  const HWND root = GetAncestor(window, GA_ROOT);
  return root != nullptr ? root : window;
}

// Empties the log: the text, the selection, the view and the extent start again; a search that was
// taking steps ends, and whatever is appended next stands at the top.

// Empties the log: the text, the selection, the view and the extent start again; a search that was
// taking steps ends, and whatever is appended next stands at the top.
void ClearLog(HWND window) {
  KillTimer(window, FindTimer);
  find.running.reset();
  ClearView(window);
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
  while (!find.running->Step(View.text, FindStepUnits)) {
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
  find.running.emplace(needle, find.matchCase, down, down ? SelectionEnd() : SelectionStart(), View.text);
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
  if (start < end && end - start < std::size(find.text) && View.text.LineOf(start) == View.text.LineOf(end)) {
    find.text[View.text.CopyText(start, end, reinterpret_cast<char16_t*>(find.text))] = L'\0';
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
      Select(window, 0, View.text.Length());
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

// The keys of a read-only text: moving the caret, with Shift extending the selection; Ctrl+A selects
// everything, Ctrl+C and Ctrl+Insert copy; Ctrl+F finds, F3 and Shift+F3 find again, Ctrl+S saves;
// the menu key opens the context menu. Every other key changes nothing.
void OnKeyDown(HWND window, WPARAM key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  if (MoveCaretByKey(window, key, shift, control)) return;
  switch (key) {
    case 'A':
      if (control) Select(window, 0, View.text.Length());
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

// The context menu, at the mouse; from the keyboard (where -1: Shift+F10 or the menu key) below the
// caret, or at the pane's top left corner when the caret is out of view. Each item shows its key.
void OnContextMenu(HWND window, LPARAM where) {
  POINT point{static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
  if (where == -1) {
    point = PointOf(window, View.caret);
    point.y += View.lineHeight;
    if (point.x < 0 || point.y < 0 || point.x >= View.clientWidth || point.y > View.clientHeight) point = POINT{0, 0};
    ClientToScreen(window, &point);
  }
  const HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  const bool nothing = SelectionStart() == SelectionEnd();
  const bool empty = View.text.Length() == 0;
  const bool everything = SelectionStart() == 0 && SelectionEnd() == View.text.Length();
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

LRESULT CALLBACK LogPaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  bool passOn = false;  // whether the default handling follows
  LRESULT result = 0;
  if (AnswerEditMessage(window, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_KEYDOWN:
      OnKeyDown(window, wParam);
      break;
    case WM_CHAR:
      break;  // read-only: typing changes nothing
    case WM_TIMER:
      if (wParam == FindTimer) {
        StepFind(window);
      } else {
        (void)AnswerViewMessage(window, message, wParam, lParam, result);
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
    case WM_GETDLGCODE:
      result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
      break;
    case WM_GETOBJECT:
      result = static_cast<LONG>(lParam) == OBJID_CLIENT ? AccessibleObject(window, wParam) : 0;
      passOn = result == 0;
      break;
    case WM_DESTROY:
      KillTimer(window, FindTimer);
      if (find.window != nullptr) DestroyWindow(find.window);
      find.running.reset();  // the dialog and its search go with the window
      find.window = nullptr;
      find.text[0] = L'\0';
      find.matchCase = false;
      find.down = true;
      (void)AnswerViewMessage(window, message, wParam, lParam, result);
      break;
    default:
      if (message != 0 && message == find.message) {
        OnFindMessage(window, reinterpret_cast<const FINDREPLACEW*>(lParam));
      } else {
        passOn = !AnswerViewMessage(window, message, wParam, lParam, result);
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
  AppendToView(LogPane, std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

namespace {

// The line at the end of the log: at once on the pane's thread, else through the report batches.
void PutLine(std::wstring line) {
  line += L"\r\n";
  if (GetCurrentThreadId() == paneThread) {
    AppendToLog(line);
  } else {
    QueueLogText(std::u16string_view(reinterpret_cast<const char16_t*>(line.data()), line.size()));
  }
}

}  // namespace

std::wstring PaneLineOf(const char* message) {
  // A longer message is cut, so every line stays whole.
  return WideFromText(std::string_view(message, strnlen(message, MessageLimit))) + L"\r\n";
}

void LogLine(const char* message) { PutLine(WideFromText(std::string_view(message, strnlen(message, MessageLimit)))); }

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
    PutLine(WideFromText(line));
  } else if (event.kind == ReportKind::BadLine) {
    const size_t excerpt = event.badLine.excerpt.size() < length ? event.badLine.excerpt.size() : length;
    PutLine(WideFromCodePage(std::string_view(message.text, excerpt)) + WideFromText(std::string_view(message.text + excerpt, length - excerpt)));
  } else {
    PutLine(WideFromText(std::string_view(message.text, length)));
  }
}


std::string SavedLogText() {
  std::wstring shown;
  shown.reserve(View.text.Length() + View.text.LineCount());
  for (size_t line = 0; line < View.text.LineCount(); ++line) {
    const std::u16string_view text = View.text.LineText(line);
    const size_t first = shown.size();
    shown.append(text.begin(), text.end());
    std::replace(shown.begin() + static_cast<std::ptrdiff_t>(first), shown.end(), L'\r', LoneCrMark);
    if (line + 1 < View.text.LineCount()) shown += L"\r\n";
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
