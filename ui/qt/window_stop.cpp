// The window's stop watcher on Linux: one thread in poll(2) on a signalfd(2) of the stop signals and on
// the display's socket (POLLRDHUP: the server closed it).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "repair/stop_request.h"
#include "ui/qt/window_stop.h"

namespace {

constexpr int ExitDisplayLost = 1;  // what the toolkit itself ends with when the display is gone
// The longest the watcher waits for the cut: one enormous line can delay it by its own scan.
constexpr int CutWaitMilliseconds = 10000;

std::atomic<bool> ending{false};  // the program ends on its own: nothing left to watch

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, number);
  return set;
}

[[noreturn]] void Watch(int signalFd, int displayFd) {
  pollfd waits[2] = {{signalFd, POLLIN, 0}, {displayFd, POLLRDHUP, 0}};
  int status = 0;
  while (status == 0) {
    if (poll(waits, displayFd >= 0 ? 2 : 1, -1) < 0) continue;  // EINTR: wait again
    signalfd_siginfo info{};
    if ((waits[0].revents & POLLIN) != 0 && read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      status = 128 + static_cast<int>(info.ssi_signo);
    } else if (displayFd >= 0 && (waits[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
      status = ExitDisplayLost;
    }
  }
  if (ending.load()) {
    for (;;) pause();  // the program's own exit ends this thread with it
  }
  RequestStop();
  for (int waited = 0; RepairInProgress() && waited < CutWaitMilliseconds; ++waited) usleep(1000);
  _exit(status);  // nothing else to save: the window and its log end with the process
}

}  // namespace

void BlockStopSignals() {
  const sigset_t set = StopSignals();
  (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);  // fails only for a bad argument
}

void StopWatchingForStops() { ending.store(true); }

void WatchForStops(int displayFd) {
  const sigset_t set = StopSignals();
  const int signalFd = signalfd(-1, &set, SFD_CLOEXEC);
  if (signalFd < 0) return;  // without it the signals stay blocked: a stop waits for the window's close
  std::thread(Watch, signalFd, displayFd).detach();  // lives as long as the program
}
