// LogLine on the log pane, the system's "EDIT" control (Part 2.1).
#include <windows.h>

#include <cstring>

#include "repair/report.h"
#include "ui/log_text.h"
#include "ui/main_window_win32.h"

namespace {

// A log line: the message, CR, LF and the terminating zero.
constexpr size_t LineBufferSize = MessageLimit + 3;
static_assert(LineBufferSize == 1000);

}  // namespace

void LogLine(const char* message) {
  char line[LineBufferSize];
  const size_t length = strnlen(message, MessageLimit);  // a longer message is cut, so every line stays whole
  std::memcpy(line, message, length);
  line[length] = '\r';
  line[length + 1] = '\n';
  line[length + 2] = '\0';
  // In place of the selection, or at the caret; not entered in the pane's undo.
  SendMessageA(LogPane,                            // the pane
               EM_REPLACESEL,                      // message
               FALSE,                              // wParam: cannot be undone
               reinterpret_cast<LPARAM>(line));    // lParam: the line
  // Nothing selected afterwards; the caret stays just after the new line.
  SendMessageA(LogPane,                            // the pane
               EM_SETSEL,                          // message
               static_cast<WPARAM>(-1),            // start: -1 drops the selection
               -1);                                // end
}
