// The stop on Windows: a console control handler. The system calls it on a thread of its own and, for
// closing the console, log-off and shutdown, ends the process as soon as it returns (or after a few
// seconds at most): so it requests the stop and waits, bounded, until the main thread has stopped at a
// line boundary and cut the file.
#include <windows.h>

#include "cli/stop_signals.h"
#include "repair/stop_request.h"

namespace {

// Below the five seconds the system grants a handler for closing the console, log-off and shutdown.
// Ctrl+C and Ctrl+Break end nothing by themselves: their handler waits as long as the cut takes.
constexpr DWORD CutWaitMilliseconds = 4000;

constexpr int ExitInterrupted = 130;  // Ctrl+C, Ctrl+Break: 128 + SIGINT's number
constexpr int ExitHungUp = 129;       // console closed, log-off, shutdown: 128 + SIGHUP's number

volatile LONG stopStatus = 0;  // the exit status of the first event taken; 0 for none
HANDLE filesSafe = nullptr;    // set once no file is open any more

// Once the files are safe (or the wait ran out) the handler ends the process itself, with the stop's
// status: when it returned, the system would end the process with a status of its own.
BOOL WINAPI OnConsoleControl(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  (void)InterlockedCompareExchange(&stopStatus, interrupt ? ExitInterrupted : ExitHungUp, 0);  // the first one counts
  RequestStop();
  if (filesSafe != nullptr) {
    (void)WaitForSingleObject(filesSafe, interrupt ? INFINITE : CutWaitMilliseconds);  // a timeout ends the wait too
  }
  ExitProcess(static_cast<UINT>(stopStatus));
}

}  // namespace

void InstallStopHandlers() {
  filesSafe = CreateEventW(nullptr,   // security attributes
                           TRUE,      // manual reset: every waiting handler sees it
                           FALSE,     // not set yet
                           nullptr);  // no name
  (void)SetConsoleCtrlHandler(OnConsoleControl, TRUE);  // without a console there is nothing to handle
}

int StopExitStatus() { return static_cast<int>(stopStatus); }

void ReleaseStopHandlers() {
  if (filesSafe != nullptr) (void)SetEvent(filesSafe);  // a handler waits for it at most a few seconds anyway
}
