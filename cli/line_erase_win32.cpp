// Windows: TERM is not how a console says what it takes. StandardErrorIsTerminal has asked the console
// to take VT sequences; whether it did is in its mode now.
#include <windows.h>

#include "cli/line_erase.h"

bool TerminalErasesLineEnd() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}
