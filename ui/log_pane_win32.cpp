// LogLine and Report on the log pane, the system's "EDIT" control.
#include <windows.h>

#include <cstring>
#include <string>

#include "repair/report.h"
#include "repair/report_text.h"
#include "ui/log_line.h"
#include "ui/log_pane_win32.h"
#include "ui/report_queue_win32.h"
#include "ui/visible_text.h"
#include "repair/message.h"

HWND LogPane = nullptr;

namespace {

constexpr int FirstPaneSize = 100;  // until the first WM_SIZE fits the pane to the client area

DWORD paneThread = 0;  // the thread that owns the pane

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
  LogPane = CreateWindowExW(0,        // extended style: no sunken edge
                            L"EDIT",  // the system's edit control
                            L"",      // text
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_LEFT,  // editable, no border, no auto-scroll
                            0,              // x
                            0,              // y
                            FirstPaneSize,  // width
                            FirstPaneSize,  // height
                            parent,         // parent
                            nullptr,        // child identifier 0
                            instance,       // instance
                            nullptr);       // creation data
  // The control's default of about 30,000 characters would cut later lines off without a word; 0 raises
  // the limit as far as the control allows.
  SendMessageW(LogPane, EM_SETLIMITTEXT, 0, 0);
}

void AppendToLog(const std::wstring& text) {
  if (LogPane == nullptr || text.empty()) return;
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(LogPane, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const DWORD length = static_cast<DWORD>(GetWindowTextLengthW(LogPane));  // the length only, never the text
  const bool atEnd = start == end && end == length;  // the caret where the log left it: it follows the log
  const LRESULT firstVisible = SendMessageW(LogPane, EM_GETFIRSTVISIBLELINE, 0, 0);
  // Whether the last line holds text: the user typed after the last line end.
  const LRESULT lastLine = SendMessageW(LogPane, EM_GETLINECOUNT, 0, 0) - 1;
  const bool lastLineOpen = static_cast<DWORD>(SendMessageW(LogPane, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0)) < length;

  SendMessageW(LogPane, WM_SETREDRAW, FALSE, 0);
  SendMessageW(LogPane, EM_SETSEL, length, static_cast<LPARAM>(length));
  const std::wstring inserted = lastLineOpen ? L"\r\n" + text : text;
  // Not entered in the pane's undo.
  SendMessageW(LogPane,                                      // the pane
               EM_REPLACESEL,                                // message
               FALSE,                                        // wParam: cannot be undone
               reinterpret_cast<LPARAM>(inserted.c_str()));  // lParam: the text
  if (!atEnd) {
    SendMessageW(LogPane, EM_SETSEL, start, static_cast<LPARAM>(end));  // the user's selection, as it was
    const LRESULT nowVisible = SendMessageW(LogPane, EM_GETFIRSTVISIBLELINE, 0, 0);
    SendMessageW(LogPane, EM_LINESCROLL, 0, firstVisible - nowVisible);  // and the lines the user looked at
  }
  SendMessageW(LogPane, WM_SETREDRAW, TRUE, 0);
  (void)InvalidateRect(LogPane, nullptr, TRUE);  // drawn once, at the next turn of the message loop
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
