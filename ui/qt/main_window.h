// The main window on Qt 6 Widgets: a top-level window filled by the log pane, on which
// files dropped from the file manager are repaired one after another, on a thread of their own.
#pragma once

class QMessageBox;
class QString;
class QWidget;

// Set once, by OpenMainWindow; never cleared. RepairFile's titles (ShowTitle) go to it.
extern QWidget* MainWindow;

// The outer width and height of the main window, frame included, before the user resizes it.
inline constexpr int MainWindowSize = 400;

// Creates the main window, hidden, into MainWindow: titled "Tarnvel", 400 by 400 at a place the system
// chooses, the log pane (LogPane) filling it, the three start-up lines written, drops of files accepted.
// Needs the QApplication. Returns false, with nothing shown, when the window system gave no window.
bool OpenMainWindow();

// On the application's thread, when the window port says reports are ready: puts batches of them into
// the pane for a bounded time, then leaves the rest to a later turn of the event loop; once all are
// shown, the next dropped item starts (StartNextRepair, ui/repair_queue.h).
void ShowReports();

// Runs the event loop until the main window is closed. The loop's own result is not the program's:
// the exit status is 0 in every case, so nothing is returned.
void RunEventLoop();

// The box of a failed start: caption "Error", text, the OK button alone, no icon and no owner window.
// The caller owns it; ShowErrorBox shows one modally and returns when the user closes it.
QMessageBox* MakeErrorBox(const char* text);
void ShowErrorBox(const char* text);

// Which Qt platform the program asks for, given the environment variables QT_QPA_PLATFORM, DISPLAY and
// WAYLAND_DISPLAY (null when unset): null to leave Qt's choice alone (the user made one, or there is no
// X display), else the X11 platform first, falling back to Wayland when there is one. On X11 a title
// set while the event loop is stopped reaches the server at once (ShowTitle flushes the connection).
const char* PreferredPlatform(const char* qpaPlatform, const char* display, const char* waylandDisplay);

// Writes the log, as LogFileText gives it, to path (a name of the file system, in its encoding), whole
// or not at all (SaveLogText). A failure is shown in a box modal to the window, "Couldn't save the log
// -- " and the reason, which is not waited for. Returns whether the log was saved.
bool SaveLogTo(const QString& path);
