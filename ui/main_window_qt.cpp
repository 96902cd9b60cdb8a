// The windowed program on Qt 6 Widgets, in lifecycle order: opening the window, its event
// handlers (one small On... function each), the drop, then the title during a repair (ShowTitle).
#include "ui/main_window_qt.h"

#include <QApplication>
#include <QByteArray>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QString>
#include <QSysInfo>
#include <QWidget>
#include <QWindow>

#include <string_view>
#include <vector>

#include "tarnvel/build_config.h"
#include "repair/repair_file.h"
#include "repair/report.h"
#include "ui/log_line.h"
#include "ui/drop_uri_list.h"
#include "ui/log_pane_qt.h"
#include "ui/startup_lines.h"
#include "repair/message.h"
#include "ui/title_flush.h"
#include "ui/window_stop.h"

QWidget* MainWindow = nullptr;

namespace {

// The list of dropped files that file managers give (RFC 2483).
constexpr const char UriListType[] = "text/uri-list";

// Logged for an item of a drop that is no local file (a web address, a file on another host); the
// item is left alone and the next one follows.
constexpr const char NotLocalFileFormat[] = "ignored, not a local file -- %s";

void OnSize(QWidget* window);
void OnFrameKnown(QWidget* window, bool& outerSizeFitted);
void OnDragOver(QDragMoveEvent* event);
void OnDrop(QDropEvent* event);

// The main window: its handlers pass straight to the On... functions below.
class TarnvelWindow final : public QWidget {
 protected:
  bool event(QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) OnFrameKnown(this, outerSizeFitted);
    return QWidget::event(event);
  }
  void resizeEvent(QResizeEvent*) override { OnSize(this); }
  void dragEnterEvent(QDragEnterEvent* event) override { OnDragOver(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { OnDragOver(event); }
  void dropEvent(QDropEvent* event) override { OnDrop(event); }

 private:
  bool outerSizeFitted = false;
};

}  // namespace

bool OpenMainWindow() {
  auto* window = new TarnvelWindow;  // lives as long as the program, like the Windows window
  window->setWindowTitle(QString::fromLatin1(ProgramName));
  window->resize(MainWindowSize, MainWindowSize);  // the client area, until the frame is known
  (void)window->winId();  // the window system's window, created now so that a failure shows first
  if (window->windowHandle() == nullptr || window->windowHandle()->handle() == nullptr) {
    delete window;
    return false;
  }
  MainWindow = window;

  LogPane = CreateLogPane(window);
  OnSize(window);
  LogStartupLines();
  window->setAcceptDrops(true);
  return true;
}

void RunEventLoop() {
  // The last window closed ends the loop (QApplication's default); its result is not the exit status.
  (void)QApplication::exec();
}

QMessageBox* MakeErrorBox(const char* text) {
  return new QMessageBox(QMessageBox::NoIcon,      // no icon
                         QStringLiteral("Error"),  // caption
                         QString::fromLocal8Bit(text),
                         QMessageBox::Ok,          // the OK button alone
                         nullptr);                 // no owner window
}

void ShowErrorBox(const char* text) {
  QMessageBox* box = MakeErrorBox(text);
  (void)box->exec();  // OK is its only answer
  delete box;
}

const char* PreferredPlatform(const char* qpaPlatform, const char* display, const char* waylandDisplay) {
  if (qpaPlatform != nullptr && qpaPlatform[0] != '\0') return nullptr;  // the user's choice stands
  if (display == nullptr || display[0] == '\0') return nullptr;         // no X display: Qt's choice
  return waylandDisplay != nullptr && waylandDisplay[0] != '\0' ? "xcb;wayland" : "xcb";
}

void ShowTitle(const char* title) {
  // A lost display takes no more requests: the X library would end the process in the middle of the pass.
  if (MainWindow == nullptr || DisplayLost()) return;
  QString text = QString::fromLocal8Bit(title);
  // QWidget reads "[*]" as the place of a modified mark and drops it; doubled, it stands as itself.
  text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  MainWindow->setWindowTitle(text);  // reaches the platform window before it returns
  FlushTitle();                      // and the display server, though the event loop is not running
}

namespace {

// The pane covers the client area exactly, whatever the kind of resize.
void OnSize(QWidget* window) {
  if (LogPane != nullptr) LogPane->setGeometry(0, 0, window->width(), window->height());
}

// The 400 by 400 are the outer size, frame included, as on Windows. Qt sizes the client area, and the
// frame is known only once the window manager has framed the window: the first time a frame shows, the
// client area gives up the frame's room, unless the user has resized the window already.
void OnFrameKnown(QWidget* window, bool& outerSizeFitted) {
  if (outerSizeFitted || window->windowHandle() == nullptr) return;
  const QMargins frame = window->windowHandle()->frameMargins();
  if (frame.isNull()) return;  // no frame yet, or none at all (no window manager)
  outerSizeFitted = true;
  if (window->size() != QSize(MainWindowSize, MainWindowSize)) return;
  window->resize(MainWindowSize - frame.left() - frame.right(), MainWindowSize - frame.top() - frame.bottom());
}

// Takes a drag or a drop of files as a copy, or as a link where the source offers no copy; never as a
// move, which would have the file manager delete what it dropped. Anything else (dragged text, say) is
// refused. Returns whether the event was taken.
bool TakeFiles(QDropEvent* event) {
  Qt::DropAction action = Qt::IgnoreAction;
  if (event->mimeData()->hasFormat(QString::fromLatin1(UriListType))) {
    if (event->possibleActions() & Qt::CopyAction) {
      action = Qt::CopyAction;
    } else if (event->possibleActions() & Qt::LinkAction) {
      action = Qt::LinkAction;
    }
  }
  if (action == Qt::IgnoreAction) {
    event->ignore();
    return false;
  }
  event->setDropAction(action);
  event->accept();
  return true;
}

// Files are welcome anywhere on the window.
void OnDragOver(QDragMoveEvent* event) { (void)TakeFiles(event); }  // Qt reads the answer off the event

// Every dropped file goes to RepairFile, in the order of the drop, each to its end before the next;
// the event loop does not run meanwhile. The list is fetched from the source first, before any repair.
void OnDrop(QDropEvent* event) {
  if (!TakeFiles(event)) return;
  const QByteArray list = event->mimeData()->data(QString::fromLatin1(UriListType));
  const QByteArray hostName = QSysInfo::machineHostName().toLocal8Bit();
  const std::vector<DropItem> items = ParseUriList(std::string_view(list.constData(), static_cast<size_t>(list.size())),
                                                   std::string_view(hostName.constData(), static_cast<size_t>(hostName.size())));
  for (const DropItem& item : items) {
    if (item.localFile) {
      (void)RepairFile(item.text.c_str(), StrictMode);  // the log has said everything about the file
    } else {
      LogLine(ComposeMessage(NotLocalFileFormat, {item.text.c_str()}).text);
    }
  }
}

}  // namespace
