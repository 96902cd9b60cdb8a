// The stop on POSIX: SIGINT, SIGTERM and SIGHUP set the stop request, without SA_RESTART, so that a
// blocked read or write returns at once; SIGPIPE and SIGXFSZ are ignored, so that a closed log pipe
// and the file size limit become errors of the call that met them.
#include <signal.h>

#include <initializer_list>

#include "cli/stop_signals.h"
#include "repair/stop_request.h"

namespace {

volatile sig_atomic_t stopSignal = 0;  // the first stop signal taken; 0 for none

void OnStopSignal(int number) {
  if (stopSignal == 0) stopSignal = number;
  RequestStop();
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  for (int number : {SIGINT, SIGTERM, SIGHUP}) (void)sigaction(number, &action, nullptr);  // fails only for a bad number
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int number : {SIGPIPE, SIGXFSZ}) (void)sigaction(number, &ignore, nullptr);
}

int StopExitStatus() { return stopSignal != 0 ? 128 + stopSignal : 0; }

void ReleaseStopHandlers() {}  // the process ends when main returns, not when a handler does
