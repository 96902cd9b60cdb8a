// The log pane on Qt: a QPlainTextEdit that takes every line through LogLine.
#pragma once

#include <QString>

class QPlainTextEdit;
class QWidget;

// Set once, when the main window creates the pane; never cleared. Null until then, and LogLine
// writes nowhere while it is.
extern QPlainTextEdit* LogPane;

// Creates the pane as a child of parent and returns it: editable, no frame, no word wrap, both scroll
// bars always shown. It takes no drop of its own, so a drop on it is the window's.
QPlainTextEdit* CreateLogPane(QWidget* parent);

// What LogLine puts in the pane for message: the message (cut to MessageLimit characters) in the
// system's 8-bit encoding, then the line break. As in the Windows "EDIT" control only CR LF breaks a
// line; a lone CR or LF of an excerpt is kept as a visible mark (U+240D, U+240A), so one message
// stays one line.
QString PaneTextOf(const char* message);
