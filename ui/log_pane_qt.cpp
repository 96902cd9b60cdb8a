// LogLine and Report on the log pane, a QPlainTextEdit.
#include "ui/log_pane_qt.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <cstring>
#include <string>

#include "repair/message.h"
#include "repair/report.h"
#include "repair/report_text.h"
#include "ui/log_line.h"
#include "ui/report_queue_qt.h"
#include "ui/visible_text.h"

QPlainTextEdit* LogPane = nullptr;

namespace {

constexpr char16_t CarriageReturnMark = u'\u240D';  // SYMBOL FOR CARRIAGE RETURN
constexpr char16_t LineFeedMark = u'\u240A';        // SYMBOL FOR LINE FEED

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined map to the C1 control of the same
// number, as Windows itself maps them.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool OnPaneThread() { return QCoreApplication::instance() == nullptr || QThread::currentThread() == QCoreApplication::instance()->thread(); }

// The line at the end of the log: at once on the application's thread, else through the queue.
void PutLine(const QString& line) {
  if (OnPaneThread()) {
    AppendToLog(line);
  } else {
    QueueLogText(line);
  }
}

}  // namespace

QPlainTextEdit* CreateLogPane(QWidget* parent) {
  auto* pane = new QPlainTextEdit(parent);
  pane->setFrameShape(QFrame::NoFrame);
  pane->setLineWrapMode(QPlainTextEdit::NoWrap);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setAccessibleName(QStringLiteral("Log"));
  // Read-only, as the Windows pane is: typing into the log lost log text. The user still selects with
  // the mouse and the keys and copies.
  pane->setReadOnly(true);
  pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  pane->setUndoRedoEnabled(false);
  // Dropped text would go into the log; files dropped anywhere on the window go to the window.
  pane->setAcceptDrops(false);
  pane->viewport()->setAcceptDrops(false);
  return pane;
}

void AppendToLog(const QString& text) {
  if (LogPane == nullptr || text.isEmpty()) return;
  QTextDocument* document = LogPane->document();
  QScrollBar* scroll = LogPane->verticalScrollBar();
  const bool followEnd = scroll->value() == scroll->maximum();
  const int shown = scroll->value();
  QTextCursor end(document);
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  // The user's cursor stays where it was, as QTextDocument keeps it; one at the end moved with it.
  scroll->setValue(followEnd ? scroll->maximum() : shown);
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

QString ExcerptText(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value == '\r') {
      text += CarriageReturnMark;
    } else if (value == '\n') {
      text += LineFeedMark;
    } else if (value == '\t') {
      text += u'\t';
    } else if (value < 0x20) {
      text += QChar(static_cast<char16_t>(0x2400 + value));  // control pictures
    } else if (value == 0x7F) {
      text += QChar(u'\u2421');  // SYMBOL FOR DELETE
    } else if (value >= 0x80 && value < 0xA0) {
      text += QChar(Windows1252High[value - 0x80]);
    } else {
      text += QChar(static_cast<char16_t>(value));  // ASCII, and 0xA0 to 0xFF as Latin-1
    }
  }
  return text;
}

void LogLine(const char* message) { PutLine(PaneTextOf(message)); }

// The pane shows each event as its log line: names with their controls and line breakers made
// visible, an excerpt's bytes as the Windows window shows them.
void Report(const RepairEvent& event) {
  const Message message = ComposeLogLine(event);
  const size_t length = strnlen(message.text, MessageLimit);
  if (event.kind == ReportKind::Opening) {
    const std::string name = VisibleText(event.opening.name);
    PutLine(QStringLiteral("** ") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).left(MessageLimit - 3) +
            u'\n');
  } else if (event.kind == ReportKind::BadLine) {
    const size_t excerpt = event.badLine.excerpt.size() < length ? event.badLine.excerpt.size() : length;
    const std::string rest(message.text + excerpt, length - excerpt);
    PutLine(ExcerptText(std::string_view(message.text, excerpt)) + PaneTextOf(rest.c_str()));
  } else {
    PutLine(PaneTextOf(message.text));
  }
}
