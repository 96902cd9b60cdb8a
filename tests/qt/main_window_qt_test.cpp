#include "ui/main_window_qt.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tarnvel/build_config.h"
#include "ui/log_pane_qt.h"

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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == MainWindow && event->type() == QEvent::WindowTitleChange) {
      titles.push_back(MainWindow->windowHandle()->title().toStdString());
      loopRanDuringTitles = loopRanDuringTitles || loopRan;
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

  static QString Log() { return LogPane->toPlainText(); }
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
  EXPECT_TRUE(LogPane->isReadOnly());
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
  QTextCursor caret = LogPane->textCursor();
  caret.setPosition(0);
  caret.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);  // the first start-up line
  LogPane->setTextCursor(caret);

  EXPECT_TRUE(Drop(*Files({a})));

  EXPECT_EQ(LogAfterStartUp(), QStringLiteral("** a.dns\nFinished. 1 lines, 0k, Nms\n"));
  EXPECT_EQ(LogPane->textCursor().selectionStart(), 0);
  EXPECT_EQ(LogPane->textCursor().selectedText(), QStringLiteral("Drop your dns file here. I will remove any bad lines."));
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
