// What tarnvel-cli needs of the standard streams on Windows: _isatty, the console's mode (VT
// sequences asked for), binary standard output, and WriteConsoleW for a console, which takes UTF-16.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/streams.h"
#include "platform/utf16_win32.h"

intptr_t StandardInputHandle() { return reinterpret_cast<intptr_t>(GetStdHandle(STD_INPUT_HANDLE)); }

// Files are opened as handles here, never as C descriptors, so none can take the place of a closed
// standard stream; a closed stream is written to in vain, and the C runtime says so with an error.
void OpenMissingStandardStreams() {}

bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

bool IsDescriptorAlias(const char*) { return false; }

bool StandardErrorIsTerminal() {
  // A console, which shows a live progress line. It is asked to take VT sequences, which consoles
  // before Windows 10 refuse: those get the line erased with spaces (TerminalErasesLineEnd).
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!_isatty(_fileno(stderr)) || !GetConsoleMode(error, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
    (void)SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);  // refused: the mode stays, spaces erase
  }
  return true;
}

void UseBinaryStandardOutput() { (void)_setmode(_fileno(stdout), _O_BINARY); }  // stdout is always open

bool StandardOutputIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;  // fails for a pipe or a file
}

namespace {
std::wstring consolePending;  // what WriteConsoleText gathered for the console
constexpr size_t ConsoleBatch = 32 * 1024;  // characters a write at the most, before the next is gathered
}  // namespace

void WriteConsoleText(std::string_view text, bool codePageBytes) {
  consolePending += codePageBytes ? WideFromCodePage(text) : WideFromUtf8(text);
  if (consolePending.size() >= ConsoleBatch) (void)FlushConsoleText();  // a failure shows at the next flush too
}

bool FlushConsoleText() {
  bool taken = true;
  for (size_t at = 0; at < consolePending.size() && taken;) {
    const DWORD count = static_cast<DWORD>(std::min(consolePending.size() - at, ConsoleBatch));
    DWORD written = 0;
    taken = WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE),  // the console
                          consolePending.data() + at,       // the text
                          count,                            // its characters
                          &written,                         // how many it took
                          nullptr) != 0 && written > 0;     // reserved
    at += written;
  }
  consolePending.clear();
  return taken;
}
