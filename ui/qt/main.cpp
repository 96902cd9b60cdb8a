// tarnvel: the windowed program on the Linux desktop (Qt 6 Widgets). It takes no command-line argument:
// whatever follows the program's name is ignored, Qt's own options included.
#include <QApplication>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "ui/qt/main_window.h"
#include "ui/qt/display_loss.h"
#include "ui/qt/window_stop.h"

namespace {

QtMessageHandler qtHandler = nullptr;

// Until the window is up, a fatal Qt message (no display to connect to, no platform plugin) would abort
// the program. It ends instead as a failed window creation does on Windows, with exit status 0, after
// Qt's own words and the box's text on standard error: with no display, no box can be shown.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (qtHandler != nullptr) qtHandler(type, context, text);
  if (type != QtFatalMsg) return;
  std::fputs("tarnvel: Error: Failed to create window\n", stderr);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace

int main(int, char** argv) {
  const char* platform = PreferredPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                           std::getenv("WAYLAND_DISPLAY"));
  if (platform != nullptr) (void)setenv("QT_QPA_PLATFORM", platform, 1);  // only fails without memory
  // Still unset or empty (no X display to prefer): Wayland, and XWayland where Qt's Wayland plugin is missing.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) (void)qputenv("QT_QPA_PLATFORM", "wayland;xcb");
  qtHandler = qInstallMessageHandler(StartupMessageHandler);
  BlockStopSignals();  // before Qt starts threads, so that only the watcher takes them

  char programName[] = "tarnvel";
  char* qtArgv[] = {argv[0] != nullptr ? argv[0] : programName, nullptr};
  int qtArgc = 1;  // Qt sees no argument, so it takes none as an option of its own
  QApplication application(qtArgc, qtArgv);
  QGuiApplication::setDesktopFileName(QStringLiteral("tarnvel"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tarnvel")));

  if (!OpenMainWindow()) {
    ShowErrorBox("Failed to create window");
    return 0;
  }
  MainWindow->show();
  // Destroyed from outside, the window is closed as a close does it: the stop at a line boundary, then
  // exit status 0.
  WatchForOutsideDestroy(static_cast<unsigned long>(MainWindow->winId()), [] { MainWindow->close(); });
  KeepRepairThroughDisplayLoss();
  WatchForStops(DisplayConnectionFd());
  (void)qInstallMessageHandler(qtHandler);
  RunEventLoop();
  StopWatchingForStops();
  return 0;
}
