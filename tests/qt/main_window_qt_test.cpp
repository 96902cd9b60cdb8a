#include "ui/qt/main_window.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tarnvel/build_config.h"
#include "ui/qt/log_pane.h"
#include "ui/qt/log_view.h"
#include "ui/repair_queue.h"

namespace {

using Titles = std::vector<std::string>;

// The last start-up line names the set the build uses by default.
const QString ModeLine = StrictMode ? QStringLiteral("Running in strict mode (no punctuation except hyphens)\n")
                                    : QStringLiteral("Running in lax mode (punctuation allowed)\n");
const QString StartUpLines = QStringLiteral(
    "Drop your dns file here. I will remove any bad lines.\n"
    "(you might wish to backup the dns file first...)\n") + ModeLine;

// Records each title the main window takes, as its platform window (the one the window system sees)
// has it at that moment, and whether the event loop had run by then.
class TitleRecorder final : public QObject {
 public:
  Titles titles;
  bool loopRanDuringTitles = false;
  bool loopRan = false;
  std::function<void(const std::string&)> onTitle;  // called with each title, when set

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == MainWindow && event->type() == QEvent::WindowTitleChange) {
      titles.push_back(MainWindow->windowHandle()->title().toStdString());
      loopRanDuringTitles = loopRanDuringTitles || loopRan;
      if (onTitle) onTitle(titles.back());
    }
    return false;
  }
};

// Each test opens the real main window, shown, and closes it at the end; files live in a folder of
// their own.
class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(OpenMainWindow());
    MainWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainWindow));
    MainWindow->installEventFilter(&recorder);
  }
  void TearDown() override {
    delete MainWindow;  // the pane goes with it
    MainWindow = nullptr;
    LogPane = nullptr;
  }

  std::string Path(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)).toStdString(); }
  std::string Write(const char* name, const std::string& bytes) const {
    QFile file(QString::fromStdString(Path(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return Path(name);
  }
  std::string Read(const std::string& path) const {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
  }
  static std::unique_ptr<QMimeData> Files(const std::vector<std::string>& paths) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    mime->setUrls(urls);
    return mime;
  }
  static std::unique_ptr<QMimeData> UriList(const char* list) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QStringLiteral("text/uri-list"), QByteArray(list));
    return mime;
  }

  // A drag over the middle of the window, as Qt delivers it from the window system: enter, then drop.
  // Returns whether the window took the drop, and with which action.
  static bool Drop(const QMimeData& mime, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                   Qt::DropAction* taken = nullptr) {
    const QPoint middle = MainWindow->rect().center();
    QDragEnterEvent enter(middle, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(MainWindow, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(middle), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(MainWindow, &drop);
    if (taken != nullptr) *taken = drop.dropAction();
    // The files are repaired on a thread of their own; the event loop shows their log as it comes.
    EXPECT_TRUE(QTest::qWaitFor([] { return !RepairsPending(); }, 60000));
    QCoreApplication::processEvents();
    return drop.isAccepted();
  }

  static QString Log() { return LogPane->Text(); }
  // The main window's action of that text (with its mnemonic mark), or null.
  static QAction* Action(const char* text) {
    for (QAction* action : MainWindow->findChildren<QAction*>()) {
      if (action->text() == QString::fromUtf8(text)) return action;
    }
    return nullptr;
  }
  template <typename Widget>
  static Widget* Child(const char* name) {
    return MainWindow->findChild<Widget*>(QString::fromLatin1(name));
  }
  // Shortcuts of the window reach it only while it is the active window.
  static void Activate() {
    MainWindow->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(MainWindow));
  }
  // The log after the start-up lines, with every "Nms" of a finish line made "Nms".
  static QString LogAfterStartUp() {
    QString log = Log();
    EXPECT_TRUE(log.startsWith(StartUpLines));
    log.remove(0, StartUpLines.size());
    static const QRegularExpression milliseconds(QStringLiteral("\\d+ms$"), QRegularExpression::MultilineOption);
    return log.replace(milliseconds, QStringLiteral("Nms"));
  }

  TitleRecorder recorder;

 private:
  QTemporaryDir folder;
};

TEST_F(MainWindowTest, OpensTitledTarnvel400By400WithTheStartUpLines) {
  EXPECT_EQ(MainWindow->windowTitle(), QStringLiteral("Tarnvel"));
  EXPECT_EQ(MainWindow->windowHandle()->title(), QStringLiteral("Tarnvel"));
  EXPECT_EQ(MainWindow->frameGeometry().size(), QSize(400, 400));
  EXPECT_TRUE(MainWindow->isWindow());
  EXPECT_TRUE(MainWindow->acceptDrops());
  EXPECT_EQ(Log(), StartUpLines);
  EXPECT_EQ(LogPane->parentWidget(), MainWindow);
  EXPECT_EQ(LogPane->geometry(), MainWindow->rect());
}

TEST_F(MainWindowTest, PaneCoversTheClientAreaAfterAnyResize) {
  for (const QSize size : {QSize(300, 200), QSize(640, 480), QSize(1, 1), QSize(400, 400)}) {
    MainWindow->resize(size);
    EXPECT_TRUE(QTest::qWaitFor([&] { return MainWindow->size() == size; }));
    EXPECT_EQ(LogPane->geometry(), QRect(QPoint(0, 0), size));
  }
  MainWindow->showMinimized();
  MainWindow->showNormal();
  QCoreApplication::processEvents();
  EXPECT_EQ(LogPane->geometry(), MainWindow->rect());
}

// The three-line hosts.txt: the log, the titles in order (each on the platform window at once) and the file.
TEST_F(MainWindowTest, RepairsADroppedFileWithItsTitleSequence) {
  const std::string hosts = Write("hosts.txt", "1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n");

  EXPECT_TRUE(Drop(*Files({hosts})));

  EXPECT_EQ(recorder.titles, (Titles{"hosts.txt - 30%", "hosts.txt - 70%", "hosts.txt - 100%", "Tarnvel"}));
  EXPECT_EQ(LogAfterStartUp(), QString::fromUtf8("** hosts.txt\n"
                                                 "2 5.6.7.8 bad name\u240D -- illegal space in dns name\n"
                                                 "Finished. 3 lines, 0k, Nms\n"));
  EXPECT_EQ(Read(hosts), "1 1.2.3.4 host\r\n2 5.6.7.8 *\r\n3 9.9.9.9 *\r\n");
  EXPECT_EQ(MainWindow->windowTitle(), QStringLiteral("Tarnvel"));
}

// The event loop runs while a drop is repaired: a timer due at once fires before the last title.
TEST_F(MainWindowTest, EventLoopRunsWhileADropIsRepaired) {
  const std::string a = Write("a.dns", "1 1.2.3.4 a\n");
  const std::string b = Write("b.dns", "1 1.2.3.4 b\n");
  QTimer::singleShot(0, [this] { recorder.loopRan = true; });

  EXPECT_TRUE(Drop(*Files({a, b})));

  EXPECT_EQ(recorder.titles, (Titles{"a.dns - 100%", "Tarnvel", "b.dns - 100%", "Tarnvel"}));
  EXPECT_TRUE(recorder.loopRanDuringTitles);
}

TEST_F(MainWindowTest, RepairsSeveralFilesInDropOrder) {
  const std::string c = Write("c.dns", "1 1.2.3.4 c\nbad\n");
  const std::string a = Write("a.dns", "bad\n1 1.2.3.4 a\n");
  const std::string b = Write("b.dns", "1 1.2.3.4 b b\n");

  EXPECT_TRUE(Drop(*Files({c, a, b})));

  EXPECT_EQ(LogAfterStartUp(), QString::fromUtf8("** c.dns\n"
                                                 "bad\u240A -- missing number at start\n"
                                                 "Finished. 2 lines, 0k, Nms\n"
                                                 "** a.dns\n"
                                                 "bad\u240A -- missing number at start\n"
                                                 "Finished. 2 lines, 0k, Nms\n"
                                                 "** b.dns\n"
                                                 "1 1.2.3.4 b b\u240A -- illegal space in dns name\n"
                                                 "Finished. 1 lines, 0k, Nms\n"));
  // Progress counts bytes: c.dns is three quarters done after its first line, a.dns a quarter.
  EXPECT_EQ(recorder.titles, (Titles{"c.dns - 70%", "c.dns - 100%", "Tarnvel", "a.dns - 20%", "a.dns - 100%",
                                      "Tarnvel", "b.dns - 100%", "Tarnvel"}));
  EXPECT_EQ(Read(c), "1 1.2.3.4 c\n");
  EXPECT_EQ(Read(a), "1 1.2.3.4 a\n");
  EXPECT_EQ(Read(b), "1 1.2.3.4 *\n");
}

// Nothing filters the paths: a missing file or a folder goes to RepairFile, which says why it failed.
TEST_F(MainWindowTest, PathsThatNameNoDnsFileAreLoggedAsFailures) {
  const std::string missing = Path("missing.dns");
  EXPECT_TRUE(Drop(*Files({missing})));
  EXPECT_EQ(LogAfterStartUp(), QStringLiteral("** missing.dns\ncouldn't open file -- No such file or directory\n"));
  EXPECT_TRUE(recorder.titles.empty());
}

TEST_F(MainWindowTest, DropWithNoLocalFileOnlyLogsWhatItIgnored) {
  EXPECT_TRUE(Drop(*UriList("https://example.com/hosts.txt\r\nfile://far-away-host/etc/hosts\r\n")));
  EXPECT_EQ(LogAfterStartUp(), QStringLiteral("ignored, not a local file -- https://example.com/hosts.txt\n"
                                              "ignored, not a local file -- file://far-away-host/etc/hosts\n"));
  EXPECT_TRUE(recorder.titles.empty());
}

TEST_F(MainWindowTest, EmptyDropDoesNothing) {
  EXPECT_TRUE(Drop(*UriList("# nothing\r\n")));
  EXPECT_EQ(Log(), StartUpLines);
}

TEST_F(MainWindowTest, IgnoredItemsKeepTheirPlaceInTheDrop) {
  const std::string a = Write("a.dns", "1 1.2.3.4 a\n");
  const std::string list = "https://example.com/x\r\n" + QUrl::fromLocalFile(QString::fromStdString(a)).toString().toStdString() + "\r\n";
  EXPECT_TRUE(Drop(*UriList(list.c_str())));
  EXPECT_EQ(LogAfterStartUp(), QStringLiteral("ignored, not a local file -- https://example.com/x\n"
                                              "** a.dns\nFinished. 1 lines, 0k, Nms\n"));
}

// A name that is no UTF-8 reaches RepairFile as the bytes it is.
TEST_F(MainWindowTest, DecodesEscapedNamesToTheirBytes) {
  const std::string spaced = Write("zone one.dns", "x\n1 1.1.1.1 a\n");
  const std::string latin1 = Path("caf") + "\xE9.dns";
  std::ofstream(latin1, std::ios::binary) << "1 1.1.1.1 a b\n";  // by its bytes: no QString holds this name
  const std::string list = "file://" + QUrl::toPercentEncoding(QString::fromStdString(spaced), "/").toStdString() +
                           "\r\nfile://" + QByteArray(latin1.c_str()).toPercentEncoding("/").toStdString() + "\r\n";
  EXPECT_TRUE(Drop(*UriList(list.c_str())));
  EXPECT_EQ(Read(spaced), "1 1.1.1.1 a\n");
  std::ifstream repaired(latin1, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(repaired), {}), "1 1.1.1.1 *\n");
  EXPECT_EQ(recorder.titles, (Titles{"zone one.dns - 10%", "zone one.dns - 100%", "Tarnvel",
                                      "caf\uFFFD.dns - 100%", "Tarnvel"}));  // shown in the system's encoding
  EXPECT_EQ(LogAfterStartUp(), QString::fromUtf8("** zone one.dns\n"
                                                 "x\u240A -- missing number at start\n"
                                                 "Finished. 2 lines, 0k, Nms\n"
                                                 "** caf\uFFFD.dns\n"
                                                 "1 1.1.1.1 a b\u240A -- illegal space in dns name\n"
                                                 "Finished. 1 lines, 0k, Nms\n"));
  (void)std::remove(latin1.c_str());  // QTemporaryDir cannot name it to remove it
}

TEST_F(MainWindowTest, TitleShowsAPlaceholderAsItStands) {
  const std::string odd = Write("a[*]b.dns", "1 1.2.3.4 a\n");
  EXPECT_TRUE(Drop(*Files({odd})));
  EXPECT_EQ(recorder.titles, (Titles{"a[*]b.dns - 100%", "Tarnvel"}));
}

TEST_F(MainWindowTest, TakesFilesAsACopyNeverAMove) {
  const std::string a = Write("a.dns", "1 1.2.3.4 a\n");
  Qt::DropAction taken = Qt::IgnoreAction;
  EXPECT_TRUE(Drop(*Files({a}), Qt::CopyAction | Qt::MoveAction, &taken));
  EXPECT_EQ(taken, Qt::CopyAction);
  EXPECT_TRUE(Drop(*Files({a}), Qt::MoveAction | Qt::LinkAction, &taken));
  EXPECT_EQ(taken, Qt::LinkAction);
  EXPECT_FALSE(Drop(*Files({a}), Qt::MoveAction));
}

TEST_F(MainWindowTest, RefusesADragOfText) {
  QMimeData text;
  text.setText(QStringLiteral("1 1.2.3.4 host"));
  EXPECT_FALSE(Drop(text));
  const QPoint middle = MainWindow->rect().center();
  QDropEvent drop(QPointF(middle), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(MainWindow, &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_EQ(Log(), StartUpLines);
}

// The log of a drop goes at the end of the log whatever the user selected, and the selection stays.
TEST_F(MainWindowTest, DropAfterTheUserSelectedTextLogsAtTheEndAndKeepsTheSelection) {
  const std::string a = Write("a.dns", "1 1.2.3.4 a\n");
  LogPane->Select(0, StartUpLines.indexOf(u'\n'));  // the first start-up line

  EXPECT_TRUE(Drop(*Files({a})));

  EXPECT_EQ(LogAfterStartUp(), QStringLiteral("** a.dns\nFinished. 1 lines, 0k, Nms\n"));
  EXPECT_EQ(LogPane->SelectionStart(), 0);
  EXPECT_EQ(LogPane->SelectedText(), QStringLiteral("Drop your dns file here. I will remove any bad lines."));
}

// A hostile name cannot fake a line or turn what follows it around: the separators and bidirectional
// controls show as escapes, in the log, in the title, and as assistive technology reads the log.
TEST_F(MainWindowTest, HostileNameShowsItsLineBreakersAndBidiControlsVisibly) {
  const std::string hostile = Write("a\u2029Finished. 1 lines, 0k, 0ms\u2029** rtl\u202Egnp.exe.dns", "1 1.2.3.4 a\n");
  EXPECT_TRUE(Drop(*Files({hostile})));
  const QString expected = QStringLiteral("** a\\u2029Finished. 1 lines, 0k, 0ms\\u2029** rtl\\u202Egnp.exe.dns\n"
                                          "Finished. 1 lines, 0k, Nms\n");
  EXPECT_EQ(LogAfterStartUp(), expected);
  EXPECT_EQ(recorder.titles.front(), "a\\u2029Finished. 1 lines, 0k, 0ms\\u2029** rtl\\u202Egnp.exe.dns - 100%");
  // Over Qt's accessibility interface, as a screen reader (AT-SPI) gets it.
  QAccessibleInterface* log = QAccessible::queryAccessibleInterface(LogPane);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->text(QAccessible::Name), QStringLiteral("Log"));
  ASSERT_NE(log->textInterface(), nullptr);
  const QString text = log->textInterface()->text(0, log->textInterface()->characterCount());
  EXPECT_FALSE(text.contains(QChar(0x2029)));
  EXPECT_FALSE(text.contains(QChar(0x202E)));
  EXPECT_TRUE(text.contains(QStringLiteral("rtl\\u202Egnp.exe.dns")));
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(MainWindow);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
}

// An excerpt's bytes show as the Windows window shows them: Windows-1252, one mark per CR and LF.
TEST_F(MainWindowTest, ExcerptShowsAsWindows1252WithItsLineEndMarks) {
  const std::string latin = Write("latin.dns", "1 1.2.3.4 caf\xE9 \x80\r\n");  // the excerpt ends at the CR
  EXPECT_TRUE(Drop(*Files({latin})));
  EXPECT_EQ(LogAfterStartUp(), QString::fromUtf8("** latin.dns\n"
                                                 "1 1.2.3.4 caf\u00E9 \u20AC\u240D -- illegal space in dns name\n"
                                                 "Finished. 1 lines, 0k, Nms\n"));
}

// The find bar: hidden at the start, opened by Ctrl+F with the focus in its field and the log above it,
// closed by Esc, which gives the focus back to the log.
TEST_F(MainWindowTest, FindBarOpensWithCtrlFAndClosesWithEscape) {
  Activate();
  auto* bar = Child<QWidget>("findBar");
  auto* field = Child<QLineEdit>("findField");
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(bar->isVisible());
  LogPane->setFocus();
  QTest::keyClick(LogPane, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_EQ(LogPane->geometry(), QRect(0, 0, MainWindow->width(), MainWindow->height() - bar->height()));
  EXPECT_EQ(bar->geometry().bottom(), MainWindow->rect().bottom());
  EXPECT_EQ(bar->geometry().top(), LogPane->geometry().bottom() + 1);
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), LogPane);
  EXPECT_EQ(LogPane->geometry(), MainWindow->rect());
  // F3 with nothing to look for opens the bar for it.
  QTest::keyClick(LogPane, Qt::Key_F3);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), field);
}

// "dns" stands twice in the start-up lines. Enter, F3 and Shift+F3 from the bar and from the log step
// through them case-insensitively, wrap around with the bar saying so, and "Match case" finds none.
TEST_F(MainWindowTest, FindStepsThroughTheMatchesFromTheBarAndTheLog) {
  Activate();
  auto* field = Child<QLineEdit>("findField");
  auto* status = Child<QLabel>("findStatus");
  auto* matchCase = Child<QCheckBox>("matchCase");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(matchCase, nullptr);
  EXPECT_FALSE(matchCase->isChecked());
  const int first = static_cast<int>(Log().indexOf(QStringLiteral("dns")));
  const int second = static_cast<int>(Log().indexOf(QStringLiteral("dns"), first + 1));
  ASSERT_GT(second, first);
  const QString wrappedAtTheEnd = QStringLiteral("Continued from the start");
  const QString wrappedAtTheStart = QStringLiteral("Continued from the end");
  struct Step {
    const char* name;
    bool fromLog;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int start;
    QString status;
  };
  const Step steps[] = {
      {"Enter, from the caret at the end", false, Qt::Key_Return, Qt::NoModifier, first, wrappedAtTheEnd},
      {"F3 in the bar", false, Qt::Key_F3, Qt::NoModifier, second, QString()},
      {"F3 in the log", true, Qt::Key_F3, Qt::NoModifier, first, wrappedAtTheEnd},
      {"Shift+F3 in the log", true, Qt::Key_F3, Qt::ShiftModifier, second, wrappedAtTheStart},
      {"Shift+F3 in the bar", false, Qt::Key_F3, Qt::ShiftModifier, first, QString()},
  };
  QTest::keyClick(LogPane, Qt::Key_F, Qt::ControlModifier);
  QTest::keyClicks(field, QStringLiteral("DNS"));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    QWidget* target = step.fromLog ? static_cast<QWidget*>(LogPane) : field;
    target->setFocus();
    QTest::keyClick(target, step.key, step.modifiers);
    EXPECT_TRUE(QTest::qWaitFor([] { return !SearchRunning(); }));
    EXPECT_EQ(LogPane->SelectionStart(), step.start);
    EXPECT_EQ(LogPane->SelectedText(), QStringLiteral("dns"));
    EXPECT_EQ(status->text(), step.status);
    EXPECT_EQ(QApplication::focusWidget(), target);
  }
  matchCase->setChecked(true);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([] { return !SearchRunning(); }));
  EXPECT_EQ(status->text(), QStringLiteral("Not found"));
  EXPECT_EQ(LogPane->SelectionStart(), first);
  EXPECT_EQ(LogPane->SelectedText(), QStringLiteral("dns"));
}

// The log's context menu, from the menu key or Shift+F10 in the log: its items in order, each a QAction
// with its text and its shortcut shown, the backup toggle off.
TEST_F(MainWindowTest, ContextMenuHoldsTheCommandsInOrderFromTheKeyboard) {
  Activate();
  for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)}) {
    SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
    LogPane->setFocus();
    QTest::keyClick(LogPane, keys.key(), keys.keyboardModifiers());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (const QAction* action : menu->actions()) {
      QString item = action->isSeparator() ? QStringLiteral("--") : action->text();
      if (!action->shortcut().isEmpty()) item += u' ' + action->shortcut().toString();
      if (action->isCheckable()) item += action->isChecked() ? QStringLiteral(" [on]") : QStringLiteral(" [off]");
      items.push_back(item);
      EXPECT_TRUE(action->isSeparator() || action->isShortcutVisibleInContextMenu() || action->shortcut().isEmpty());
    }
    EXPECT_EQ(items.join(u'|').toStdString(), "&Copy Ctrl+C|Select &All Ctrl+A|&Find... Ctrl+F|&Save log as... Ctrl+S|"
                                              "C&lear log|--|Keep a &backup of each file (name.bak) [off]");
    // As a screen reader gets the menu from Qt's accessibility interface: menu items by their names.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::PopupMenu);
    QStringList read;
    for (int i = 0; i < access->childCount(); ++i) {
      QAccessibleInterface* item = access->child(i);
      QString entry = item->role() == QAccessible::Separator ? QStringLiteral("--") : item->text(QAccessible::Name);
      if (item->state().checkable) entry += item->state().checked ? QStringLiteral(" [on]") : QStringLiteral(" [off]");
      read.push_back(entry);
      EXPECT_TRUE(item->role() == QAccessible::MenuItem || item->role() == QAccessible::Separator) << entry.toStdString();
    }
    EXPECT_EQ(read.join(u'|').toStdString(), "Copy|Select All|Find...|Save log as...|Clear log|--|Keep a backup of each file (name.bak) [off]");
    menu->close();
  }
}

// Ctrl+C and Ctrl+A with the focus in the log work through the window's actions.
TEST_F(MainWindowTest, SelectAllAndCopyFromTheKeyboard) {
  Activate();
  LogPane->setFocus();
  QTest::keyClick(LogPane, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(LogPane->SelectedText().size(), StartUpLines.size());
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(LogPane, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), StartUpLines);
}

// Ctrl+S asks for a name (tarnvel-log.txt by default) and saves the log there: the start-up lines and a
// drop's lines, the excerpt's Windows-1252 characters and CR mark in UTF-8, an LF after each line.
TEST_F(MainWindowTest, SaveLogAsWritesTheLogInUtf8) {
  Activate();
  const std::string latin = Write("latin.dns", "1 1.2.3.4 caf\xE9 \x80\r\n");
  EXPECT_TRUE(Drop(*Files({latin})));
  QTest::keyClick(LogPane, Qt::Key_S, Qt::ControlModifier);
  auto* dialog = MainWindow->findChild<QFileDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  ASSERT_FALSE(dialog->selectedFiles().isEmpty());
  EXPECT_EQ(QFileInfo(dialog->selectedFiles().front()).fileName(), QStringLiteral("tarnvel-log.txt"));
  const std::string saved = Path("saved log.txt");
  dialog->selectFile(QString::fromStdString(saved));
  static_cast<QDialog*>(dialog)->accept();  // as the Save button does
  std::string bytes = Read(saved);
  static const std::regex milliseconds("\\d+ms\n");
  bytes = std::regex_replace(bytes, milliseconds, "Nms\n");
  EXPECT_EQ(bytes, StartUpLines.toStdString() + "** latin.dns\n"
                   "1 1.2.3.4 caf\xC3\xA9 \xE2\x82\xAC\xE2\x90\x8D -- illegal space in dns name\n"
                   "Finished. 1 lines, 0k, Nms\n");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no error box
}

struct SaveFailure {
  const char* name;
  const char* path;  // under the test's folder
  const char* message;
};

// A log that cannot be saved says why in a box modal to the window, and nothing is left of the write.
TEST_F(MainWindowTest, SaveThatFailsSaysWhyInABox) {
  const SaveFailure failures[] = {
      {"a folder", "", "Couldn't save the log -- is a folder"},
      {"a missing folder", "no such folder/log.txt", "Couldn't save the log -- No such file or directory"},
  };
  for (const SaveFailure& failure : failures) {
    SCOPED_TRACE(failure.name);
    EXPECT_FALSE(SaveLogTo(QString::fromStdString(Path(failure.path))));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8(failure.message));
    EXPECT_EQ(box->parentWidget(), MainWindow);
    box->close();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(QDir(QString::fromStdString(Path(""))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
}

// "Clear log" empties the log; the next drop's lines start at its top.
TEST_F(MainWindowTest, ClearLogEmptiesItAndTheNextLinesStartAtTheTop) {
  const std::string a = Write("a.dns", "1 1.2.3.4 a\nbad\n");
  Action("C&lear log")->trigger();
  EXPECT_EQ(Log(), QString());
  EXPECT_TRUE(Drop(*Files({a})));
  static const QRegularExpression milliseconds(QStringLiteral("\\d+ms$"), QRegularExpression::MultilineOption);
  EXPECT_EQ(Log().replace(milliseconds, QStringLiteral("Nms")),
            QString::fromUtf8("** a.dns\nbad\u240A -- missing number at start\nFinished. 2 lines, 0k, Nms\n"));
}

// Cleared while a file's log is going in (its 3 million characters take the pane several turns of the
// event loop), the log goes on with that repair's next lines at the top, each whole.
TEST_F(MainWindowTest, ClearDuringARepairLetsItsLinesGoOnAtTheTop) {
  constexpr int Lines = 60000;
  std::string text;
  for (int line = 0; line < Lines; ++line) text += "1 1.2.3.4 bad name\n";
  const std::string big = Write("big.dns", text);
  bool cleared = false;
  QTimer watch;  // looks at the log at every turn of the event loop, between the turns that fill it
  QObject::connect(&watch, &QTimer::timeout, [&cleared, &watch] {
    if (!LogPane->TextOf(0, StartUpLines.size() + 40).contains(QStringLiteral("** big.dns\n1 1.2.3.4"))) return;
    cleared = true;
    watch.stop();
    Action("C&lear log")->trigger();  // from the event loop, as a click is
  });
  watch.start(0);
  EXPECT_TRUE(Drop(*Files({big})));
  EXPECT_TRUE(cleared);
  QStringList lines = Log().split(u'\n');
  EXPECT_EQ(lines.takeLast(), QString());
  ASSERT_GT(lines.size(), 1);
  EXPECT_TRUE(lines.takeLast().startsWith(QStringLiteral("Finished. 60000 lines, 1113k, ")));
  EXPECT_LT(lines.size(), Lines);
  EXPECT_EQ(lines.count(QString::fromUtf8("1 1.2.3.4 bad name\u240A -- illegal space in dns name")), lines.size());
  std::string repaired;
  for (int line = 0; line < Lines; ++line) repaired += "1 1.2.3.4 *\n";
  EXPECT_EQ(Read(big), repaired);
}

// With the toggle on, a dropped file and its backup are what tarnvel-cli --backup makes of the same file
// (bytes, permission bits, times), and the log says where the backup went; off, no backup is made.
TEST_F(MainWindowTest, BackupToggleKeepsTheBackupTarnvelCliKeeps) {
  const std::string original = "1 1.2.3.4 a\nbad\n2 5.6.7.8 b b\r\n";
  const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
  QDir(QString::fromStdString(Path(""))).mkdir(QStringLiteral("cli"));
  for (const char* name : {"zone.dns", "cli/zone.dns", "plain.dns"}) {
    Write(name, original);
    std::filesystem::permissions(Path(name), std::filesystem::perms(0640));
    std::filesystem::last_write_time(Path(name), when);
  }
  QProcess cli;
  cli.setStandardOutputFile(QProcess::nullDevice());  // its log
  cli.start(QStringLiteral(TARNVEL_CLI), {QStringLiteral("--backup"), QString::fromStdString(Path("cli/zone.dns"))});
  ASSERT_TRUE(cli.waitForFinished());
  ASSERT_EQ(cli.exitCode(), 0);

  EXPECT_TRUE(Drop(*Files({Path("plain.dns")})));  // off at the start
  QAction* backup = Action("Keep a &backup of each file (name.bak)");
  ASSERT_NE(backup, nullptr);
  backup->trigger();
  EXPECT_TRUE(backup->isChecked());
  EXPECT_TRUE(Drop(*Files({Path("zone.dns")})));

  EXPECT_FALSE(std::filesystem::exists(Path("plain.dns.bak")));
  EXPECT_EQ(Read(Path("plain.dns")), Read(Path("cli/zone.dns")));
  EXPECT_EQ(Read(Path("zone.dns")), Read(Path("cli/zone.dns")));
  EXPECT_EQ(Read(Path("zone.dns.bak")), original);
  EXPECT_EQ(Read(Path("zone.dns.bak")), Read(Path("cli/zone.dns.bak")));
  EXPECT_EQ(std::filesystem::status(Path("zone.dns.bak")).permissions(), std::filesystem::status(Path("cli/zone.dns.bak")).permissions());
  EXPECT_EQ(std::filesystem::last_write_time(Path("zone.dns.bak")), std::filesystem::last_write_time(Path("cli/zone.dns.bak")));
  EXPECT_EQ(std::filesystem::last_write_time(Path("zone.dns.bak")), when);
  const QString badLines = QString::fromUtf8("bad\u240A -- missing number at start\n"
                                             "2 5.6.7.8 b b\u240D -- illegal space in dns name\n"
                                             "Finished. 3 lines, 0k, Nms\n");
  EXPECT_EQ(LogAfterStartUp(), QStringLiteral("** plain.dns\n") + badLines + QStringLiteral("** zone.dns\nbackup kept as zone.dns.bak\n") + badLines);
}

// The toggle is read when each file's repair starts: turned off during the first file of a drop, the
// first keeps its backup and the second gets none. A clean file needs no backup.
TEST_F(MainWindowTest, BackupToggleIsReadWhenEachFileStarts) {
  const std::string a = Write("a.dns", "bad\n1 1.2.3.4 a\n");
  const std::string b = Write("b.dns", "bad\n1 1.2.3.4 b\n");
  const std::string clean = Write("clean.dns", "1 1.2.3.4 c\n");
  QAction* backup = Action("Keep a &backup of each file (name.bak)");
  ASSERT_NE(backup, nullptr);
  backup->setChecked(true);
  EXPECT_TRUE(Drop(*Files({clean})));
  recorder.onTitle = [backup](const std::string& title) {
    if (title.rfind("a.dns", 0) == 0) backup->setChecked(false);
  };
  EXPECT_TRUE(Drop(*Files({a, b})));
  EXPECT_FALSE(std::filesystem::exists(clean + ".bak"));
  EXPECT_EQ(Read(a + ".bak"), "bad\n1 1.2.3.4 a\n");
  EXPECT_FALSE(std::filesystem::exists(b + ".bak"));
  EXPECT_EQ(Read(b), "1 1.2.3.4 b\n");
  EXPECT_TRUE(LogAfterStartUp().contains(QStringLiteral("** a.dns\nbackup kept as a.dns.bak\n")));
  EXPECT_TRUE(LogAfterStartUp().contains(QString::fromUtf8("** b.dns\nbad\u240A")));
}

// A backup that cannot be made leaves the file as it was, and the log says why.
TEST_F(MainWindowTest, FailedBackupLeavesTheFileAsItWas) {
  const std::string zone = Write("zone.dns", "bad\n1 1.2.3.4 a\n");
  std::filesystem::create_hard_link(zone, zone + ".bak");  // the backup's name is the file itself
  Action("Keep a &backup of each file (name.bak)")->setChecked(true);
  EXPECT_TRUE(Drop(*Files({zone})));
  EXPECT_EQ(LogAfterStartUp(), QStringLiteral("** zone.dns\ncouldn't back up file -- the backup name is the file itself\n"));
  EXPECT_EQ(Read(zone), "bad\n1 1.2.3.4 a\n");
}

TEST(ErrorBoxTest, CaptionErrorTheTextAndOkAloneWithoutIcon) {
  std::unique_ptr<QMessageBox> box(MakeErrorBox("Failed to create window"));
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
  EXPECT_EQ(box->text(), QStringLiteral("Failed to create window"));
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
  EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
  EXPECT_EQ(box->parentWidget(), nullptr);
}

TEST(PreferredPlatformTest, X11FirstWhenThereIsAnXDisplay) {
  EXPECT_STREQ(PreferredPlatform(nullptr, ":0", nullptr), "xcb");
  EXPECT_STREQ(PreferredPlatform(nullptr, ":0", "wayland-0"), "xcb;wayland");
  EXPECT_STREQ(PreferredPlatform("", ":0", "wayland-0"), "xcb;wayland");
}

TEST(PreferredPlatformTest, LeavesQtsChoiceOtherwise) {
  EXPECT_EQ(PreferredPlatform("wayland", ":0", "wayland-0"), nullptr);  // the user's choice
  EXPECT_EQ(PreferredPlatform("offscreen", nullptr, nullptr), nullptr);
  EXPECT_EQ(PreferredPlatform(nullptr, nullptr, "wayland-0"), nullptr);  // Wayland alone
  EXPECT_EQ(PreferredPlatform(nullptr, "", nullptr), nullptr);
  EXPECT_EQ(PreferredPlatform(nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
