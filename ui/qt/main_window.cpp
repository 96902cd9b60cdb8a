// The windowed program on Qt 6 Widgets, in lifecycle order: opening the window, its event
// handlers (one small On... function each), the drop, then the title during a repair (ShowTitle).
//
// The drops go to the repair queue (ui/repair_queue.h), which repairs one file at a time on a thread of
// its own; the log lines and titles come back through the report batches (ui/report_batches.h), which
// the event loop shows in order, a batch at a time between input and painting.
#include "ui/qt/main_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QMetaObject>
#include <QSessionManager>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMimeData>
#include <QResizeEvent>
#include <QString>
#include <QSysInfo>
#include <QWidget>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvel/build_config.h"
#include "repair/report.h"
#include "ui/log_save.h"
#include "ui/repair_queue.h"
#include "ui/report_batches.h"
#include "ui/startup_lines.h"
#include "ui/visible_text.h"
#include "ui/qt/display_loss.h"
#include "ui/qt/drop_uri_list.h"
#include "ui/qt/log_pane.h"
#include "ui/qt/log_view.h"
#include "ui/qt/title_flush.h"

QWidget* MainWindow = nullptr;

namespace {

// The list of dropped files that file managers give (RFC 2483).
constexpr const char UriListType[] = "text/uri-list";

// The longest one turn of the event loop spends putting batches into the pane, in milliseconds.
constexpr qint64 ReportsTurn = 30;

void OnSize(QWidget* window);
void OnFrameKnown(QWidget* window, bool& outerSizeFitted);
void OnDragOver(QDragMoveEvent* event);
void OnDrop(QDropEvent* event);
void OnClose();
void OnContextMenu(const QPoint& viewportPosition);
void OnMenuKey();
void OnFind();
void OnFindNext();
void OnFindPrevious();
void OnCloseFindBar();
void OnSaveLogAs();
void OnClearLog();

// The find bar below the log, hidden until Ctrl+F; the log's context menu and the window's actions.
// Made by OpenMainWindow, children of the main window.
QWidget* findBar = nullptr;
QLineEdit* findField = nullptr;
QCheckBox* matchCaseBox = nullptr;
QLabel* findStatus = nullptr;
QMenu* logMenu = nullptr;
QAction* backupAction = nullptr;  // checked: each file from now on is repaired with a backup
bool findBackward = false;        // the direction of the search in progress, for its status

// The parts above go with their window; nothing reaches them once it is being destroyed.
void ForgetWindowParts() {
  findBar = nullptr;
  findField = nullptr;
  matchCaseBox = nullptr;
  findStatus = nullptr;
  logMenu = nullptr;
  backupAction = nullptr;
}

// The main window: its handlers pass straight to the On... functions below.
class TarnvelWindow final : public QWidget {
 public:
  ~TarnvelWindow() override {
    OnClose();
    ForgetWindowParts();
  }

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

void SetTitleNow(std::u16string_view title) {
  if (MainWindow == nullptr || DisplayLost()) return;
  QString text = QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size()));
  // QWidget reads "[*]" as the place of a modified mark and drops it; doubled, it stands as itself.
  text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  MainWindow->setWindowTitle(text);  // reaches the platform window before it returns
  FlushTitle();                      // and the display server at once
}

// The pane takes its batches as the toolkit's text.
void AppendBatch(std::u16string_view text) { AppendToLog(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()))); }

// The toggle as it stands when a file starts; the repair thread never reads the action itself.
bool KeepingBackups() { return backupAction != nullptr && backupAction->isChecked(); }

// The find bar: its label, the field, "Match case" and the status of the last search. Esc in any of it
// closes it; Enter in the field finds the next match.
void CreateFindBar(QWidget* window) {
  findBar = new QWidget(window);
  findBar->setObjectName(QStringLiteral("findBar"));
  auto* label = new QLabel(QStringLiteral("Fi&nd:"), findBar);
  findField = new QLineEdit(findBar);
  findField->setObjectName(QStringLiteral("findField"));
  findField->setAccessibleName(QStringLiteral("Find"));
  label->setBuddy(findField);
  matchCaseBox = new QCheckBox(QStringLiteral("Match &case"), findBar);
  matchCaseBox->setObjectName(QStringLiteral("matchCase"));
  findStatus = new QLabel(findBar);
  findStatus->setObjectName(QStringLiteral("findStatus"));
  // The status takes what room is left and never squeezes the field; a narrow window cuts it short.
  findStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  findField->setMinimumWidth(findField->fontMetrics().averageCharWidth() * 12);
  auto* layout = new QHBoxLayout(findBar);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->addWidget(label);
  layout->addWidget(findField, 2);
  layout->addWidget(matchCaseBox);
  layout->addWidget(findStatus, 3);
  QObject::connect(findField, &QLineEdit::returnPressed, [] { OnFindNext(); });
  QObject::connect(findField, &QLineEdit::textEdited, [] { findStatus->clear(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), findBar);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(escape, &QShortcut::activated, [] { OnCloseFindBar(); });
  findBar->hide();
}

QAction* AddAction(QWidget* window, const char* text, const QKeySequence& keys, void (*triggered)()) {
  auto* action = new QAction(QString::fromUtf8(text), window);
  action->setShortcut(keys);
  action->setShortcutVisibleInContextMenu(true);
  QObject::connect(action, &QAction::triggered, [triggered] { triggered(); });
  window->addAction(action);  // its shortcut works wherever the focus is in the window
  return action;
}

// The window's commands, each a QAction with its text (what a screen reader reads) and its shortcut, and
// the log's context menu, which holds them in this order. The menu key and Shift+F10 open the menu.
void CreateActions(QWidget* window) {
  QAction* copy = AddAction(window, "&Copy", QKeySequence::Copy, [] { LogPane->Copy(); });
  QAction* selectAll = AddAction(window, "Select &All", QKeySequence::SelectAll, [] { LogPane->SelectAll(); });
  QAction* find = AddAction(window, "&Find...", QKeySequence::Find, &OnFind);
  QAction* save = AddAction(window, "&Save log as...", QKeySequence::Save, &OnSaveLogAs);
  QAction* clear = AddAction(window, "C&lear log", QKeySequence(), &OnClearLog);
  (void)AddAction(window, "Find next", QKeySequence(Qt::Key_F3), &OnFindNext);  // not in the menu
  (void)AddAction(window, "Find previous", QKeySequence(Qt::SHIFT | Qt::Key_F3), &OnFindPrevious);
  backupAction = new QAction(QStringLiteral("Keep a &backup of each file (name.bak)"), window);
  backupAction->setCheckable(true);
  backupAction->setChecked(false);  // the window keeps no settings: off at every start

  logMenu = new QMenu(window);
  logMenu->addActions({copy, selectAll, find, save, clear});
  logMenu->addSeparator();
  logMenu->addAction(backupAction);

  LogPane->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(LogPane, &QWidget::customContextMenuRequested, [](const QPoint& at) { OnContextMenu(at); });
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
    auto* shortcut = new QShortcut(keys, LogPane);
    shortcut->setContext(Qt::WidgetShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [] { OnMenuKey(); });
  }
}

}  // namespace

namespace {

// Whatever ends the process through exit() (the toolkit does when its display connection breaks) waits
// first, as a close does, for the repair's stop at a line boundary and its cut. Only on the window's
// thread, which owns the queue; an exit elsewhere has waited for the cut itself (window_stop.h).
void StopRepairsAtExit() {
  const QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || QThread::currentThread() == application->thread()) StopRepairs();
}

}  // namespace

void ShowReports() {
  QElapsedTimer turn;
  turn.start();
  bool more = true;
  while (more && (turn.elapsed() < ReportsTurn)) more = DeliverReportBatch();
  if (more) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &ShowReports, Qt::QueuedConnection);  // input and painting go first
  } else {
    StartNextRepair();
  }
}

bool OpenMainWindow() {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(&MainWindowAccessible);
    (void)std::atexit(&StopRepairsAtExit);
    // The session manager's quit (log-out, shutdown) waits, as a close does, for the file to be safe.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      // The session manager's save (a log-out, or a checkpoint: QSessionManager does not say which) is
      // answered only once the repair has stopped at a line boundary and cut its file. Should the session
      // go on after all, so does the window, ready for the next drop.
      QObject::connect(application, &QGuiApplication::commitDataRequest, [](QSessionManager&) { StopRepairsShowingTheirEnd(); });
      QObject::connect(application, &QCoreApplication::aboutToQuit, [] { StopRepairs(); });
    }
    return true;
  }();
  (void)factoryInstalled;  // once per program
  OpenReportBatches(&AppendBatch, &SetTitleNow, 0);  // every title: setting one costs little here
  OpenRepairQueue(&KeepingBackups, nullptr);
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
  CreateFindBar(window);
  CreateActions(window);
  OnSize(window);
  LogStartupLines();
  window->setAcceptDrops(true);
  return true;
}

bool SaveLogTo(const QString& path) {
  const QByteArray name = QFile::encodeName(path);  // the file system's bytes, as a drop's names are
  const char* failure = SaveLogText(name.constData(), LogFileText());
  if (failure == nullptr) return true;
  auto* box = new QMessageBox(QMessageBox::Warning,  // icon
                              QStringLiteral("Error"),  // caption
                              QStringLiteral("Couldn't save the log -- ") + QString::fromLocal8Bit(failure),
                              QMessageBox::Ok,          // the OK button alone
                              MainWindow);              // modal to the window, which goes on meanwhile
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  return false;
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
  const std::u16string_view units(QStringView(text).utf16(), static_cast<size_t>(text.size()));
  if (QCoreApplication::instance() != nullptr && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    QueueTitle(units, std::strcmp(title, ProgramName) == 0);
  } else {
    SetTitleNow(units);
  }
}

namespace {

// The pane covers the client area exactly, whatever the kind of resize, but for the find bar below it
// while that is open.
void OnSize(QWidget* window) {
  int paneHeight = window->height();
  if (findBar != nullptr && !findBar->isHidden()) {
    const int barHeight = std::min(findBar->sizeHint().height(), window->height());
    paneHeight -= barHeight;
    findBar->setGeometry(0, paneHeight, window->width(), barHeight);
  }
  if (LogPane != nullptr) LogPane->setGeometry(0, 0, window->width(), paneHeight);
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
  std::vector<DroppedItem> dropped;
  for (const DropItem& item : items) dropped.push_back(DroppedItem{item.text, item.localFile});
  QueueDrop(std::move(dropped), nullptr);
}

// A close during a repair waits for the line-boundary stop and the cut; queued items are not started.
void OnClose() { StopRepairs(); }

// The log's context menu, at the mouse (viewportPosition is the pane's viewport's).
void OnContextMenu(const QPoint& viewportPosition) { logMenu->popup(LogPane->viewport()->mapToGlobal(viewportPosition)); }

// From the keyboard the menu opens at the caret, or at the top of the log when the caret is out of view.
void OnMenuKey() {
  const QRect caret = LogPane->CaretRect();
  const QRect view = LogPane->viewport()->rect();
  OnContextMenu(view.contains(caret.bottomLeft()) ? caret.bottomLeft() : view.topLeft());
}

void ShowFindBar() {
  if (!findBar->isHidden()) return;
  findBar->show();
  OnSize(MainWindow);
}

// Ctrl+F: the bar opens (or stays), its field takes the focus with its text selected.
void OnFind() {
  ShowFindBar();
  findField->setFocus(Qt::ShortcutFocusReason);
  findField->selectAll();
}

// Esc: the bar closes and the log takes the focus back; a search in progress goes on to its end.
void OnCloseFindBar() {
  findBar->hide();
  OnSize(MainWindow);
  LogPane->setFocus(Qt::OtherFocusReason);
}

void OnFindDone(FindOutcome outcome) {
  if (findStatus == nullptr) return;
  switch (outcome) {
    case FindOutcome::Found:
      findStatus->clear();
      break;
    case FindOutcome::FoundWrapped:
      findStatus->setText(findBackward ? QStringLiteral("Continued from the end") : QStringLiteral("Continued from the start"));
      break;
    case FindOutcome::NotFound:
      findStatus->setText(QStringLiteral("Not found"));
      break;
  }
}

// F3, Shift+F3 and Enter: the next or previous match of the field's text. With nothing to look for, the
// bar opens for it; else the bar shows (the focus stays where it is) to tell how the search went.
void FindInDirection(bool backward) {
  if (findField->text().isEmpty()) {
    OnFind();
    return;
  }
  ShowFindBar();
  findBackward = backward;
  findStatus->setText(QStringLiteral("Searching..."));  // replaced at once when the search takes one step
  SearchLog(findField->text(), matchCaseBox->isChecked(), backward, &OnFindDone);
}

void OnFindNext() { FindInDirection(false); }
void OnFindPrevious() { FindInDirection(true); }

// The file dialog, modal to the window and not waited for: the log is saved when the user picks a name.
void OnSaveLogAs() {
  auto* dialog = new QFileDialog(MainWindow, QStringLiteral("Save log as"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(QStringLiteral("tarnvel-log.txt"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::fileSelected, [](const QString& path) { (void)SaveLogTo(path); });  // its box says why it failed
  dialog->open();
}

// The lines of a repair that runs go on at the top of the emptied log.
void OnClearLog() {
  ClearLog();
  if (findStatus != nullptr) findStatus->clear();
}

}  // namespace
