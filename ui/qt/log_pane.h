// The log pane on Qt: a LogView (ui/qt/log_view.h) that takes every line through LogLine and Report.
#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

class LogView;
class QWidget;

// Set once, when the main window creates the pane; never cleared. Null until then, and LogLine
// writes nowhere while it is.
extern LogView* LogPane;

// Creates the pane as a child of parent and returns it: read-only (selectable and copyable), no frame,
// no word wrap, both scroll bars always shown, named "Log" for assistive technology, to which it is a
// read-only multi-line text. It takes no drop of its own, so a drop on it is the window's. LogLine and
// Report write to it at once on the thread of the application, and through the report batches
// (ui/report_batches.h) on any other.
LogView* CreateLogPane(QWidget* parent);

// Puts text (whole lines, each ending in a line break) at the end of the log in one insertion,
// whatever the user has clicked or selected. The user's selection stays where it was; a caret at the end follows.
void AppendToLog(const QString& text);

// What LogLine puts in the pane for message: the message (cut to MessageLimit characters) in the
// system's 8-bit encoding, then the line break. Only CR LF breaks a line; a lone CR or LF is kept as a visible mark (U+240D, U+240A), so one message stays one line.
QString PaneTextOf(const char* message);

// An excerpt's bytes as the Windows window shows them: decoded as Windows-1252 (the ANSI code page of
// Western Windows, whatever this system's locale), CR and LF as the marks U+240D and U+240A and the other
// control bytes as their control pictures (U+2400 to U+241F, U+2421), one visible sign per byte.
QString ExcerptText(std::string_view bytes);

// The log as "Save log as..." writes it: the pane's text as it holds it (the CR and LF marks, the
// Windows-1252 characters, no-break spaces), in UTF-8 without a byte-order mark, each log line ended by
// one LF. Empty for an empty log or no pane.
std::string LogFileText();

// Empties the log and ends a search in progress; lines logged from now on start at the top.
void ClearLog();

// Where in text a match of needle starts: the first start in [from, to) (forward) or the last (backward)
// whose whole match lies within text, or -1. Without matchCase each UTF-16 unit is compared case-folded,
// as QString compares case-insensitively. An empty needle matches nowhere.
qsizetype FindInText(QStringView text, QStringView needle, bool matchCase, bool backward, qsizetype from, qsizetype to);

enum class FindOutcome {
  Found,         // the match is selected and in view
  FoundWrapped,  // the same, after the search passed the end (forward) or the start (backward) of the log
  NotFound,      // the selection and the view are as they were
};

// The most text one step of a search looks through; a longer search goes on in later turns of the
// event loop, so the window answers meanwhile.
inline constexpr qsizetype FindStepChars = qsizetype{1} << 22;

// Searches the log for needle from the selection (forward: matches starting after the selection's start,
// or at the caret; backward: before it), wrapping around once, and calls done with the outcome on the
// application's thread, at once or from a later turn of the event loop. The log is searched as it stood
// when the search began. A new search, or ClearLog, ends one in progress without calling its done.
void SearchLog(const QString& needle, bool matchCase, bool backward, void (*done)(FindOutcome));

// Whether a search has begun and not ended.
bool SearchRunning();
