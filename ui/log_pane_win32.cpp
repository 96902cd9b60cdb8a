// LogLine and Report on the log pane, the system's "EDIT" control.
#include <windows.h>

#include <cstring>
#include <string>

#include "repair/report.h"
#include "repair/report_text.h"
#include "ui/log_line.h"
#include "ui/log_pane_win32.h"
#include "repair/message.h"

HWND LogPane = nullptr;

namespace {

constexpr int FirstPaneSize = 100;  // until the first WM_SIZE fits the pane to the client area

// A log line: the message, CR, LF and the terminating zero.
constexpr size_t LineBufferSize = MessageLimit + 3;
static_assert(LineBufferSize == 1000);

// Held lines go in once they reach this many bytes. Each insertion into a visible pane costs about as
// much whatever its length (some 25 ms under Wine), so a drop with thousands of bad lines shows its log
// in a few insertions, and what is held stays small whatever the file.
constexpr size_t HeldLimit = 256 * 1024;

bool holding = false;
std::string held;

// Puts text in place of the pane's selection, or at the caret, then leaves nothing selected.
void InsertIntoPane(const char* text) {
  // Not entered in the pane's undo.
  SendMessageA(LogPane,                            // the pane
               EM_REPLACESEL,                      // message
               FALSE,                              // wParam: cannot be undone
               reinterpret_cast<LPARAM>(text));    // lParam: the text
  // The caret stays just after the new text.
  SendMessageA(LogPane,                            // the pane
               EM_SETSEL,                          // message
               static_cast<WPARAM>(-1),            // start: -1 drops the selection
               -1);                                // end
}

void PutInHeldLines() {
  if (held.empty()) return;
  InsertIntoPane(held.c_str());
  held.clear();
}

}  // namespace

void CreateLogPane(HWND parent, HINSTANCE instance) {
  LogPane = CreateWindowExA(0,       // extended style: no sunken edge
                            "EDIT",  // the system's edit control
                            "",      // text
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
  SendMessageA(LogPane, EM_SETLIMITTEXT, 0, 0);
}

void LogLine(const char* message) {
  char line[LineBufferSize];
  const size_t length = strnlen(message, MessageLimit);  // a longer message is cut, so every line stays whole
  std::memcpy(line, message, length);
  line[length] = '\r';
  line[length + 1] = '\n';
  line[length + 2] = '\0';
  if (!holding) {
    InsertIntoPane(line);
    return;
  }
  held.append(line, length + 2);
  if (held.size() >= HeldLimit) PutInHeldLines();
}

void HoldLogLines(bool hold) {
  if (!hold) PutInHeldLines();
  holding = hold;
}

// The pane shows each event as its log line.
void Report(const RepairEvent& event) { LogLine(ComposeLogLine(event).text); }
