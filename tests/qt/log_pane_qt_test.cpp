/*
 * Checks how log messages become text in a real Qt pane. LogLine writes through the global
 * LogPane, which the fixture points at a new widget before each test, so messages and assertions
 * meet in that one document. The later tests call PaneTextOf and ExcerptText directly, without a
 * pane, to pin down line ends and the decoding of bytes.
 */
#include "ui/log_pane_qt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTest>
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
  // Runs before the fixture's members are destroyed, so LogPane is cleared before the widget it
  // points to is deleted.
  void TearDown() override { LogPane = nullptr; }

  static QString Text() { return LogPane->toPlainText(); }
  // The first setPosition moves anchor and caret together, the second only the caret, so the range
  // is [start, end). textCursor returns a copy, hence the final setTextCursor.
  static void Select(int start, int end) {
    QTextCursor caret = LogPane->textCursor();
    caret.setPosition(start);
    caret.setPosition(end, QTextCursor::KeepAnchor);
    LogPane->setTextCursor(caret);
  }

 private:
  std::unique_ptr<QPlainTextEdit> pane;
};

TEST_F(LogPaneTest, IsAReadOnlyPlainAreaWithBothScrollBars) {
  EXPECT_TRUE(LogPane->isReadOnly());
  EXPECT_EQ(LogPane->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  EXPECT_EQ(LogPane->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(LogPane->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(LogPane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(LogPane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_FALSE(LogPane->acceptDrops());
  // The viewport is a widget of its own and receives the drags over the text, so it must refuse
  // them too for a drop to reach the parent.
  EXPECT_FALSE(LogPane->viewport()->acceptDrops());
  EXPECT_TRUE(Text().isEmpty());
}

TEST_F(LogPaneTest, ThreeLinesInCallOrderAtTheEnd) {
  LogLine("one");
  LogLine("two");
  LogLine("three");
  EXPECT_EQ(Text(), QStringLiteral("one\ntwo\nthree\n"));
  // The caret began at the end and follows the text: 4 + 4 + 6 = 14 characters, line ends
  // included.
  EXPECT_EQ(LogPane->textCursor().position(), Text().size());
}

TEST_F(LogPaneTest, EmptyMessageIsAnEmptyLine) {
  LogLine("a");
  LogLine("");
  LogLine("b");
  EXPECT_EQ(Text(), QStringLiteral("a\n\nb\n"));
}

TEST_F(LogPaneTest, GoesAtTheEndWhereverTheCaretIs) {
  LogLine("first");
  LogLine("last");
  QTextCursor caret = LogPane->textCursor();
  caret.setPosition(0);
  LogPane->setTextCursor(caret);

  LogLine("appended");

  EXPECT_EQ(Text(), QStringLiteral("first\nlast\nappended\n"));
  EXPECT_EQ(LogPane->textCursor().position(), 0);
}

TEST_F(LogPaneTest, GoesAtTheEndAndTheSelectionStays) {
  LogLine("keep this");
  LogLine("drop this");
  // "keep this" fills 0 to 8 and its line end is 9, so the second line starts at 10 and its own
  // line end, at 19, stays unselected.
  Select(10, 19);  // "drop this"

  LogLine("new");

  EXPECT_EQ(Text(), QStringLiteral("keep this\ndrop this\nnew\n"));
  EXPECT_EQ(LogPane->textCursor().selectedText(), QStringLiteral("drop this"));
}

// Keys typed, pasted, cut or undone change nothing; a selection still copies.
TEST_F(LogPaneTest, KeysChangeNothingAndTheSelectionCopies) {
  LogLine("start");
  // With text selected, typing, Cut, Delete or Backspace would each remove "start" if the pane
  // were editable.
  Select(0, 5);
  QTest::keyClicks(LogPane, QStringLiteral("typed"));
  for (const QKeySequence::StandardKey key : {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Delete}) {
    QTest::keySequence(LogPane, QKeySequence(key));
  }
  QTest::keyClick(LogPane, Qt::Key_Backspace);
  QTest::keyClick(LogPane, Qt::Key_Return);
  LogLine("logged");
  EXPECT_EQ(Text(), QStringLiteral("start\nlogged\n"));
  EXPECT_EQ(LogPane->textCursor().selectedText(), QStringLiteral("start"));
  // Emptied first, so that text left from before cannot make the copy check pass.
  QGuiApplication::clipboard()->clear();
  QTest::keySequence(LogPane, QKeySequence(QKeySequence::Copy));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("start"));
}

TEST_F(LogPaneTest, IsNamedLog) { EXPECT_EQ(LogPane->accessibleName(), QStringLiteral("Log")); }

TEST_F(LogPaneTest, IsNotInTheUndoHistory) {
  LogLine("start");
  LogLine("logged");
  EXPECT_FALSE(LogPane->document()->isUndoAvailable());
  LogPane->undo();
  EXPECT_EQ(Text(), QStringLiteral("start\nlogged\n"));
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
  // 998 characters, one over the limit: the "d" is dropped, and the line end is still added after
  // the cut.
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
  // The first CR has no LF next to it and is shown; the following CR LF breaks the line. LF CR is
  // no pair, so both are shown before the closing line end.
  EXPECT_EQ(PaneTextOf("a\r\r\nb\n\r"), QString::fromUtf8("a\u240D\nb\u240A\u240D\n"));
}

// Every byte of an excerpt is one visible sign: Windows-1252 above 0x7F, control pictures below 0x20.
TEST(ExcerptTextTest, BytesAsTheWindowsWindowShowsThem) {
  EXPECT_EQ(ExcerptText("caf\xE9"), QString::fromUtf8("caf\u00E9"));
  // Bytes 0x80 to 0x9F are where Windows-1252 departs from Latin-1, as 0x80 gives the euro sign;
  // from 0xA0 up, byte and code point are equal.
  EXPECT_EQ(ExcerptText("\x80\x93\x94\x9F\xA0\xFF"), QString::fromUtf8("\u20AC\u201C\u201D\u0178\u00A0\u00FF"));
  EXPECT_EQ(ExcerptText("\x81\x8D"), QString(QChar(0x81)) + QChar(0x8D));  // undefined: the C1 control, as Windows maps it
  // Tab is the exception among the control bytes and stays a tab; 0x7F gets a picture as well.
  EXPECT_EQ(ExcerptText("a\rb\nc\td\x1B\x7F"), QString::fromUtf8("a\u240Db\u240Ac\td\u241B\u2421"));
  EXPECT_EQ(ExcerptText("\xE2\x80\xA8"), QString::fromUtf8("\u00E2\u20AC\u00A8"));  // UTF-8 of U+2028: three signs, no break
}

TEST(PaneTextOfTest, EightBitTextInTheSystemEncoding) {
  // Expects UTF-8 as the system encoding: C3 A9 becomes one letter here, where ExcerptText would
  // give two signs.
  EXPECT_EQ(PaneTextOf("** caf\xC3\xA9.dns"), QString::fromUtf8("** caf\u00E9.dns\n"));
}

}  // namespace
