// LogLine on the log pane, the system's "EDIT" control.
#include <windows.h>

#include <cstring>
#include <string>

#include "repair/report.h"
#include "ui/log_pane_win32.h"
#include "ui/log_text.h"
#include "ui/main_window_win32.h"

namespace {

// A log line: the message, CR, LF and the terminating zero.
constexpr size_t LineBufferSize = MessageLimit + 3;
static_assert(LineBufferSize == 1000);

// Held lines go in once they reach this many bytes. Each insertion into a visible pane costs about as
// much whatever its length (some 25 ms under Wine), so a drop with thousands of bad lines shows its log
// in a few insertions, and what is held stays small whatever the file.
constexpr size_t HeldLimit = 256 * 1024;

bool Holding = false;
std::string Held;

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
  if (Held.empty()) return;
  InsertIntoPane(Held.c_str());
  Held.clear();
}

}  // namespace

void LogLine(const char* message) {
  char line[LineBufferSize];
  const size_t length = strnlen(message, MessageLimit);  // a longer message is cut, so every line stays whole
  std::memcpy(line, message, length);
  line[length] = '\r';
  line[length + 1] = '\n';
  line[length + 2] = '\0';
  if (!Holding) {
    InsertIntoPane(line);
    return;
  }
  Held.append(line, length + 2);
  if (Held.size() >= HeldLimit) PutInHeldLines();
}

void HoldLogLines(bool hold) {
  if (!hold) PutInHeldLines();
  Holding = hold;
}
