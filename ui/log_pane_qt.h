// The log pane on Qt: a QPlainTextEdit that takes every line through LogLine and Report.
#pragma once

#include <QString>

#include <string_view>

class QPlainTextEdit;
class QWidget;

// Set once, when the main window creates the pane; never cleared. Null until then, and LogLine
// writes nowhere while it is.
extern QPlainTextEdit* LogPane;

// Creates the pane as a child of parent and returns it: read-only (selectable and copyable), no frame,
// no word wrap, no undo, both scroll bars always shown, named "Log" for assistive technology. It takes no drop of its own, so a drop on
// it is the window's. LogLine and Report write to it at once on the thread of the application, and
// through the report queue (report_queue_qt.h) on any other.
QPlainTextEdit* CreateLogPane(QWidget* parent);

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
