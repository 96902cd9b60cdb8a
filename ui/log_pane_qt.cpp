// LogLine and Report on the log pane, a QPlainTextEdit.
#include "ui/log_pane_qt.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <cstring>

#include "repair/report.h"
#include "repair/report_text.h"
#include "ui/log_line.h"
#include "repair/message.h"

QPlainTextEdit* LogPane = nullptr;

namespace {

constexpr char16_t CarriageReturnMark = u'\u240D';  // SYMBOL FOR CARRIAGE RETURN
constexpr char16_t LineFeedMark = u'\u240A';        // SYMBOL FOR LINE FEED

}  // namespace

QPlainTextEdit* CreateLogPane(QWidget* parent) {
  auto* pane = new QPlainTextEdit(parent);
  pane->setFrameShape(QFrame::NoFrame);
  pane->setLineWrapMode(QPlainTextEdit::NoWrap);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Dropped text would go into the log; files dropped anywhere on the window go to the window.
  pane->setAcceptDrops(false);
  pane->viewport()->setAcceptDrops(false);
  return pane;
}

QString PaneTextOf(const char* message) {
  const QString text = QString::fromLocal8Bit(message, static_cast<qsizetype>(strnlen(message, MessageLimit)));
  QString line;
  line.reserve(text.size() + 1);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      line += u'\n';
      ++i;
    } else if (c == u'\r') {
      line += CarriageReturnMark;
    } else if (c == u'\n') {
      line += LineFeedMark;
    } else {
      line += c;
    }
  }
  line += u'\n';  // the CR LF that ends every log line; the pane keeps it as a paragraph break
  return line;
}

void LogLine(const char* message) {
  if (LogPane == nullptr) return;  // no pane: the line goes nowhere
  QTextDocument* document = LogPane->document();
  QTextCursor caret = LogPane->textCursor();
  // In place of the selection, or at the caret, and not entered in the undo history. Like EM_REPLACESEL
  // with FALSE, a change that cannot be undone empties the history before it: undoing the user's
  // earlier typing across the inserted line would no longer land where it was typed.
  document->setUndoRedoEnabled(false);
  caret.insertText(PaneTextOf(message));
  document->setUndoRedoEnabled(true);
  // Nothing selected afterwards; the caret stands just after the new line.
  LogPane->setTextCursor(caret);
}

// The pane shows each event as its log line.
void Report(const RepairEvent& event) { LogLine(ComposeLogLine(event).text); }
