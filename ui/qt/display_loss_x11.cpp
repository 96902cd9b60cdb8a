// The display going away on X11: the watcher hears the socket hang up; and where the X library meets the
// broken connection first (a title set during the repair), its handlers request the stop and return
// instead of ending the process there, in the middle of the pass. And the window destroyed from outside,
// which the X server tells as a DestroyNotify.
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

#include "repair/stop_request.h"
#include "ui/qt/display_loss.h"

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

namespace {

// Whether the display still answers a request: a round trip on the connection.
bool DisplayAnswers() {
  if (DisplayLost()) return false;
  xcb_connection_t* connection = X11()->connection();
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  const bool answers = reply != nullptr && xcb_connection_has_error(connection) == 0;
  std::free(reply);
  return answers;
}

// Hears the X server say that the window is destroyed: Qt takes no notice of it and would go on running
// with no window at all.
class OutsideDestroyFilter : public QAbstractNativeEventFilter {
 public:
  OutsideDestroyFilter(xcb_window_t window, void (*onDestroyed)()) : window_(window), onDestroyed_(onDestroyed) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || fired_) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
    if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window != window_) return false;
    fired_ = true;
    // After the event has been handled, on the application's thread: the close stops the repair first.
    // A server that ends destroys every window too; then the display is lost, and the watcher of the
    // display ends the program (exit status 1) without a word more to the dead connection.
    void (*call)() = onDestroyed_;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [call] {
      if (DisplayAnswers()) call();
    }, Qt::QueuedConnection);
    return false;
  }

 private:
  xcb_window_t window_;
  void (*onDestroyed_)();
  bool fired_ = false;
};

}  // namespace

void WatchForOutsideDestroy(unsigned long windowId, void (*onDestroyed)()) {
  if (X11() == nullptr || windowId == 0) return;  // not X11: nothing to hear
  static OutsideDestroyFilter* filter = nullptr;  // lives as long as the application
  if (filter != nullptr) return;
  filter = new OutsideDestroyFilter(static_cast<xcb_window_t>(windowId), onDestroyed);
  QCoreApplication::instance()->installNativeEventFilter(filter);
}
