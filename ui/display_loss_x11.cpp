// The display going away on X11: the watcher hears the socket hang up; and where the X library meets the
// broken connection first (a title set during the repair), its handlers request the stop and return
// instead of ending the process there, in the middle of the pass.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

#include "repair/stop_request.h"
#include "ui/window_stop.h"

namespace {

std::atomic<bool> inputOutputFailed{false};

int OnInputOutputError(Display*) {
  inputOutputFailed.store(true);
  RequestStop();
  return 0;  // the value is not used
}

// Called where the X library would end the process. During a repair the failed call returns instead,
// and the pass stops at its next line boundary; the toolkit ends the process once the drop is over.
void OnInputOutputErrorExit(Display*, void*) {
  if (!RepairInProgress()) std::exit(1);
}

const QNativeInterface::QX11Application* X11() { return qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); }

}  // namespace

bool DisplayLost() {
  if (inputOutputFailed.load()) return true;
  const auto* x11 = X11();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  return connection != nullptr && xcb_connection_has_error(connection) != 0;
}

int DisplayConnectionFd() {
  const auto* x11 = X11();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  return connection != nullptr ? xcb_get_file_descriptor(connection) : -1;
}

void KeepRepairThroughDisplayLoss() {
  const auto* x11 = X11();
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  if (display == nullptr) return;  // not X11: nothing of the X library runs
  (void)XSetIOErrorHandler(OnInputOutputError);  // the toolkit's handler, which ends the process, is not kept
  XSetIOErrorExitHandler(display, OnInputOutputErrorExit, nullptr);
}
