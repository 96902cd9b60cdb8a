// The windowed program on Qt 6 Widgets, in lifecycle order: opening the window, its event
// handlers (one small On... function each), the drop, then the title during a repair (ShowTitle).
//
// A repair runs on a thread of its own, one file at a time, so that the window repaints, shows each
// tenth in its title and takes a close while a large file is repaired. The repair thread queues its log
// lines and titles (report_queue_qt.h), which the event loop shows in order; when the file is done the
// window starts the next item of its queue of drops.
#include "ui/main_window_qt.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QMetaObject>
#include <QSessionManager>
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
#include <QThread>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <thread>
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
#include "repair/stop_request.h"
#include "ui/report_queue_qt.h"
#include "ui/visible_text.h"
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
void OnClose();

// The items of the drops not yet started, in the order they came.
std::deque<DropItem> queuedItems;
std::thread repairThread;  // repairing repairPath, or not joinable
unsigned repairSerial = 0; // which repair thread it is, as its done call names it
std::string repairPath;    // read by the repair thread while it runs
bool stopped = false;      // a close or the session's end stopped the repairs: none starts again

// The main window: its handlers pass straight to the On... functions below.
class TarnvelWindow final : public QWidget {
 public:
  ~TarnvelWindow() override { OnClose(); }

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
  void closeEvent(QCloseEvent* event) override {
    OnClose();
    event->accept();
  }

 private:
  bool outerSizeFitted = false;
};

}  // namespace

namespace {

// Assistive technology sees the main window as a window (a plain QWidget would be a "filler").
QAccessibleInterface* MainWindowAccessible(const QString&, QObject* object) {
  auto* window = dynamic_cast<TarnvelWindow*>(object);
  return window != nullptr ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

void SetTitleNow(const QString& title) {
  if (MainWindow == nullptr || DisplayLost()) return;
  QString text = title;
  // QWidget reads "[*]" as the place of a modified mark and drops it; doubled, it stands as itself.
  text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  MainWindow->setWindowTitle(text);  // reaches the platform window before it returns
  FlushTitle();                      // and the display server at once
}

void StartNextRepair();

// On the application's thread, after the repair thread's last act.
void OnRepairDone(unsigned serial) {
  if (!repairThread.joinable() || serial != repairSerial) return;  // a stop has waited for it already
  repairThread.join();
  StartNextRepair();
}

// Starts the next queued item when no repair runs and the log so far is shown; an item that is no
// local file is logged in its turn.
void StartNextRepair() {
  while (!repairThread.joinable() && !stopped && !queuedItems.empty() && !ReportsWaiting()) {
    const DropItem item = queuedItems.front();
    queuedItems.pop_front();
    if (!item.localFile) {
      LogLine(ComposeMessage(NotLocalFileFormat, {VisibleText(item.text).c_str()}).text);
      continue;
    }
    repairPath = item.text;
    const unsigned serial = ++repairSerial;
    repairThread = std::thread([serial] {
      (void)RepairFile(repairPath.c_str(), StrictMode);  // the log has said everything about the file
      PostQueuedReports();
      QMetaObject::invokeMethod(QCoreApplication::instance(), [serial] { OnRepairDone(serial); }, Qt::QueuedConnection);
    });
  }
}

// Waits until the repair thread has stopped at a line boundary and cut its file, showing nothing more,
// then abandons the queued items.
void StopRepairs() {
  stopped = true;
  if (repairThread.joinable()) {
    RequestStop();
    DiscardReports();  // nobody reads them now, and the repair thread never waits for room
    repairThread.join();
  }
  queuedItems.clear();
}

// The session manager's save (a log-out, or a checkpoint: QSessionManager does not say which) is
// answered only once the repair has stopped at a line boundary and cut its file. Should the session go on
// after all, so does the window: its log and title show the stopped file's end as after any stop, and the
// next drop is taken; the queued items are abandoned, as a close abandons them.
void StopRepairsForSession() {
  if (repairThread.joinable()) {
    RequestStop();
    ShowReportsUntilEnded(repairSerial);  // the repair thread may be waiting for room in the queue
    repairThread.join();
    WithdrawStopRequest();
  }
  queuedItems.clear();
}

// Whatever ends the process through exit() (the toolkit does when its display connection breaks) waits
// first, as a close does, for the repair thread's stop at a line boundary and its cut.
void StopRepairAtExit() {
  if (!repairThread.joinable()) return;
  RequestStop();
  DiscardReports();
  repairThread.join();
}

}  // namespace

bool RepairsPending() { return repairThread.joinable() || !queuedItems.empty() || ReportsWaiting(); }

bool OpenMainWindow() {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(&MainWindowAccessible);
    (void)std::atexit(&StopRepairAtExit);  // registered after repairThread was made, so it runs before that ends
    // The session manager's quit (log-out, shutdown) waits, as a close does, for the file to be safe.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QObject::connect(application, &QGuiApplication::commitDataRequest, [](QSessionManager&) { StopRepairsForSession(); });
      QObject::connect(application, &QCoreApplication::aboutToQuit, [] { StopRepairs(); });
    }
    return true;
  }();
  (void)factoryInstalled;  // once per program
  stopped = false;
  OpenReportQueue(&AppendToLog, &SetTitleNow);
  OnReportsShown(&StartNextRepair);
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

// On the repair thread a progress title goes to the window before the log that waits, so it shows
// how far the repair is now; the program's name, which ends a file, comes back with the file's last log
// line. On the application's thread the title is set at once.
void ShowTitle(const char* title) {
  // A lost display takes no more requests: the X library would end the process in the middle of the pass.
  if (MainWindow == nullptr || DisplayLost()) return;
  const std::string visible = VisibleText(title);
  const QString text = QString::fromUtf8(visible.data(), static_cast<qsizetype>(visible.size()));
  if (QCoreApplication::instance() != nullptr && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    QueueTitle(text, std::strcmp(title, ProgramName) == 0);
  } else {
    SetTitleNow(text);
  }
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

// The items of a drop go behind any still being repaired, in the order of the drop; the list is
// fetched from the source at once.
void OnDrop(QDropEvent* event) {
  if (!TakeFiles(event)) return;
  const QByteArray list = event->mimeData()->data(QString::fromLatin1(UriListType));
  const QByteArray hostName = QSysInfo::machineHostName().toLocal8Bit();
  const std::vector<DropItem> items = ParseUriList(std::string_view(list.constData(), static_cast<size_t>(list.size())),
                                                   std::string_view(hostName.constData(), static_cast<size_t>(hostName.size())));
  if (stopped) return;
  queuedItems.insert(queuedItems.end(), items.begin(), items.end());
  StartNextRepair();
}

// A close during a repair waits for the line-boundary stop and the cut; queued items are not started.
void OnClose() { StopRepairs(); }

}  // namespace
