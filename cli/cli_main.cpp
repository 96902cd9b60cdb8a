// tarnvel-cli: repairs DNS files named on the command line, exactly as the window does for dropped files.
// The log goes to standard output, one LF after each line; progress titles go to standard error.
#include <cstdio>
#include <cstring>

#include <cerrno>

#include "tarnvel/build_config.h"
#include "cli/stop_signals.h"
#include "platform/os.h"
#include "repair/repair_file.h"
#include "repair/report.h"
#include "repair/report_text.h"
#include "repair/stop_request.h"

namespace {

constexpr int ExitRepaired = 0;    // every file repaired to the end
constexpr int ExitFileFailed = 1;  // some file could not be opened, sized, mapped or cut
constexpr int ExitUsage = 2;       // no file, or an unknown option

enum class TitleMode { None, LiveLine, Lines };
TitleMode titleMode = TitleMode::None;
bool progressShown = false;  // a live progress line stands on the terminal

// Log lines wait here and go out a buffer at a time, and at the end of each file: a call into the C
// runtime per line would cost more than the repair of a file with many bad lines (under Wine above all).
char pending[64 * 1024];
size_t pendingLength = 0;

bool logWriteFailed = false;

// Writes what waits, unbuffered; a write that a stop signal interrupted goes on where it was.
void FlushLog() {
  const char* next = pending;
  size_t left = logWriteFailed ? 0 : pendingLength;
  while (left > 0) {
    const size_t written = std::fwrite(next, 1, left, stdout);
    next += written;
    left -= written;
    if (left == 0) break;
    if (errno != EINTR) {
      logWriteFailed = true;
      break;
    }
    std::clearerr(stdout);
  }
  pendingLength = 0;
}

void EraseProgress() {
  if (!progressShown) return;
  std::fputs("\r\033[K", stderr);
  progressShown = false;
}

void Usage(FILE* stream) {
  std::fputs("usage: tarnvel-cli [--strict] [--titles] FILE...\n"
             "Repairs each DNS file in place: good lines kept, bad lines dropped, a bad DNS name replaced by '*'.\n"
             "  --strict   DNS names of letters, digits, '-' and '.' only\n"
             "  --titles   write every progress title to standard error as a line\n"
             "  --help     show this text\n"
             "  --version  show the version\n",
             stream);
}

}  // namespace

void Report(const RepairEvent& event) {
  if (progressShown) {
    FlushLog();
    EraseProgress();
  }
  const Message line = ComposeLogLine(event);  // at most 997 characters: it always fits once the buffer is empty
  if (pendingLength + line.length + 1 > sizeof pending) FlushLog();
  std::memcpy(pending + pendingLength, line.text, line.length);
  pending[pendingLength + line.length] = '\n';
  pendingLength += line.length + 1;
}

void ShowTitle(const char* title) {
  if (titleMode == TitleMode::Lines) {
    FlushLog();  // the two streams keep their order when they go to the same place
    std::fprintf(stderr, "%s\n", title);
  } else if (titleMode == TitleMode::LiveLine) {
    if (std::strcmp(title, ProgramName) == 0) {  // the reset after a file: clear the line
      EraseProgress();
      return;
    }
    FlushLog();
    std::fprintf(stderr, "\r%s\033[K", title);
    progressShown = true;
  }
}

int main(int argc, char** argv) {
  UseBinaryStandardOutput();
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // the log gathers in pending: a count written is a count on its way
  InstallStopHandlers();
  bool strict = StrictMode;
  bool titleLines = false;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    const char* option = argv[first];
    if (std::strcmp(option, "--") == 0) {
      ++first;
      break;
    } else if (std::strcmp(option, "--strict") == 0) {
      strict = true;
    } else if (std::strcmp(option, "--titles") == 0) {
      titleLines = true;
    } else if (std::strcmp(option, "--help") == 0) {
      Usage(stdout);
      return ExitRepaired;
    } else if (std::strcmp(option, "--version") == 0) {
      std::printf("tarnvel-cli %s\n", TarnvelVersion);
      return ExitRepaired;
    } else {
      std::fprintf(stderr, "tarnvel-cli: unknown option '%s'\n", option);
      Usage(stderr);
      return ExitUsage;
    }
  }
  if (first == argc) {
    Usage(stderr);
    return ExitUsage;
  }

  titleMode = titleLines ? TitleMode::Lines : StandardErrorIsTerminal() ? TitleMode::LiveLine : TitleMode::None;
  int status = ExitRepaired;
  for (int i = first; i < argc && !StopRequested(); ++i) {  // after a stop no file is started
    if (!RepairFile(argv[i], strict)) status = ExitFileFailed;
    FlushLog();
  }
  EraseProgress();
  ReleaseStopHandlers();
  if (StopExitStatus() != 0) return StopExitStatus();
  return logWriteFailed || std::ferror(stdout) != 0 ? ExitFileFailed : status;
}
