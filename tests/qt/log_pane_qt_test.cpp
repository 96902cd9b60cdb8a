#include "ui/log_pane_qt.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/log_line.h"

namespace {

// A pane of its own for each test, as LogPane.
class LogPaneTest : public testing::Test {
 protected:
  void SetUp() override {
    pane.reset(CreateLogPane(nullptr));
    LogPane = pane.get();
  }
  void TearDown() override { LogPane = nullptr; }

  static QString Text() { return LogPane->toPlainText(); }
  static void Type(const QString& text) {  // as the user would: through the cursor, into the undo history
    QTextCursor caret = LogPane->textCursor();
    caret.insertText(text);
    LogPane->setTextCursor(caret);
  }
  static void Select(int start, int end) {
    QTextCursor caret = LogPane->textCursor();
    caret.setPosition(start);
    caret.setPosition(end, QTextCursor::KeepAnchor);
    LogPane->setTextCursor(caret);
  }

 private:
  std::unique_ptr<QPlainTextEdit> pane;
};

TEST_F(LogPaneTest, IsAnEditablePlainAreaWithBothScrollBars) {
  EXPECT_FALSE(LogPane->isReadOnly());
  EXPECT_EQ(LogPane->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(LogPane->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(LogPane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(LogPane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_FALSE(LogPane->acceptDrops());
  EXPECT_FALSE(LogPane->viewport()->acceptDrops());
  EXPECT_TRUE(Text().isEmpty());
}

TEST_F(LogPaneTest, ThreeLinesInCallOrderAtTheEnd) {
  LogLine("one");
  LogLine("two");
  LogLine("three");
  EXPECT_EQ(Text(), QStringLiteral("one\ntwo\nthree\n"));
  EXPECT_EQ(LogPane->textCursor().position(), Text().size());
}

TEST_F(LogPaneTest, EmptyMessageIsAnEmptyLine) {
  LogLine("a");
  LogLine("");
  LogLine("b");
  EXPECT_EQ(Text(), QStringLiteral("a\n\nb\n"));
}

TEST_F(LogPaneTest, GoesInAtTheCaret) {
  LogLine("first");
  LogLine("last");
  QTextCursor caret = LogPane->textCursor();
  caret.setPosition(0);
  LogPane->setTextCursor(caret);

  LogLine("inserted");

  EXPECT_EQ(Text(), QStringLiteral("inserted\nfirst\nlast\n"));
  EXPECT_EQ(LogPane->textCursor().position(), QStringLiteral("inserted\n").size());
  LogLine("next");
  EXPECT_EQ(Text(), QStringLiteral("inserted\nnext\nfirst\nlast\n"));
}

TEST_F(LogPaneTest, ReplacesTheSelectionAndLeavesNothingSelected) {
  LogLine("keep this");
  LogLine("drop this");
  Select(10, 19);  // "drop this"

  LogLine("new");

  EXPECT_EQ(Text(), QStringLiteral("keep this\nnew\n\n"));
  EXPECT_FALSE(LogPane->textCursor().hasSelection());
  EXPECT_EQ(LogPane->textCursor().position(), 14);
}

TEST_F(LogPaneTest, IsNotInTheUndoHistory) {
  LogLine("start");
  EXPECT_FALSE(LogPane->document()->isUndoAvailable());

  Type(QStringLiteral("typed"));
  ASSERT_TRUE(LogPane->document()->isUndoAvailable());
  LogLine("logged");

  // As EM_REPLACESEL without undo: nothing before the line can be undone across it either.
  EXPECT_FALSE(LogPane->document()->isUndoAvailable());
  LogPane->undo();
  EXPECT_EQ(Text(), QStringLiteral("start\ntypedlogged\n"));

  Type(QStringLiteral("x"));
  LogPane->undo();  // the user's own typing after it still undoes
  EXPECT_EQ(Text(), QStringLiteral("start\ntypedlogged\n"));
}

TEST_F(LogPaneTest, TextIsUsedUntrimmed) {
  LogLine("  spaced\tand tabbed  ");
  EXPECT_EQ(Text(), QStringLiteral("  spaced\tand tabbed  \n"));
}

TEST_F(LogPaneTest, PerCentSignsStandAsTheyAre) {
  LogLine("%s%d bad\r -- missing number at start");
  EXPECT_EQ(Text(), QString::fromUtf8("%s%d bad\u240D -- missing number at start\n"));
}

TEST_F(LogPaneTest, MessageOfTheLimitFitsAndLongerIsCut) {
  const std::string limit(997, 'a');
  LogLine(limit.c_str());
  LogLine((std::string(996, 'b') + "cd").c_str());
  EXPECT_EQ(Text(), QString::fromStdString(limit + "\n" + std::string(996, 'b') + "c\n"));
}

TEST_F(LogPaneTest, NoPaneNoLine) {
  LogPane = nullptr;
  LogLine("nowhere");  // must not crash
  SUCCEED();
}

// Only CR LF breaks a line, as in the Windows "EDIT" control; a lone CR or LF of an excerpt is shown.
TEST(PaneTextOfTest, LineEnds) {
  EXPECT_EQ(PaneTextOf("plain"), QStringLiteral("plain\n"));
  EXPECT_EQ(PaneTextOf(""), QStringLiteral("\n"));
  EXPECT_EQ(PaneTextOf("2 5.6.7.8 bad name\r -- illegal space in dns name"),
            QString::fromUtf8("2 5.6.7.8 bad name\u240D -- illegal space in dns name\n"));
  EXPECT_EQ(PaneTextOf("x\n -- missing number at start"), QString::fromUtf8("x\u240A -- missing number at start\n"));
  EXPECT_EQ(PaneTextOf("text\r\n"), QStringLiteral("text\n\n"));  // a system text's own line end: an empty line
  EXPECT_EQ(PaneTextOf("a\r\r\nb\n\r"), QString::fromUtf8("a\u240D\nb\u240A\u240D\n"));
}

TEST(PaneTextOfTest, EightBitTextInTheSystemEncoding) {
  EXPECT_EQ(PaneTextOf("** caf\xC3\xA9.dns"), QString::fromUtf8("** caf\u00E9.dns\n"));
}

}  // namespace
