/*
 * Drives the log pane as the program and its user do and reads back text, caret, selection and
 * scroll position. The fixture puts a fresh pane behind the global LogPane, which has to be set
 * before LogLine can show anything; LogLine and AppendToLog then fill it, and keys, mouse events
 * or SearchLog act on it. Positions are character offsets into the pane's text, where a line break
 * counts as one character. A long search runs in steps on the event loop, so the search tests turn
 * that loop until SearchRunning() is false and collect the outcomes through a callback. The text
 * conversions and FindInText are tested as plain functions, without a pane.
 */
#include "ui/qt/log_pane.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/log_line.h"
#include "ui/qt/log_view.h"

namespace {

// A pane of its own for each test, as LogPane.
class LogPaneTest : public testing::Test {
 protected:
  // The unique_ptr owns the pane and LogPane only borrows it. reset comes first, so LogPane never
  // points at an earlier pane.
  void SetUp() override {
    pane.reset(CreateLogPane(nullptr));
    LogPane = pane.get();
  }
  // Runs before the fixture's members are destroyed, so the global is null by the time the
  // unique_ptr deletes the pane and is not left dangling for a later test.
  void TearDown() override { LogPane = nullptr; }

  static QString Text() { return LogPane->Text(); }
  // The order of the arguments counts: start becomes the anchor and end the caret. Equal values
  // place the caret with nothing selected.
  static void Select(int start, int end) { LogPane->Select(start, end); }

 private:
  std::unique_ptr<LogView> pane;
};

TEST_F(LogPaneTest, IsAPlainAreaWithBothScrollBarsThatNeverWraps) {
  EXPECT_EQ(LogPane->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(LogPane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(LogPane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // A scroll area and its viewport are separate widgets, and the mouse is over the viewport. Both
  // have to refuse drops for a dragged file to pass on to a parent widget.
  EXPECT_FALSE(LogPane->acceptDrops());
  EXPECT_FALSE(LogPane->viewport()->acceptDrops());
  EXPECT_TRUE(Text().isEmpty());
  // A narrow pane against 300 wide letters: wrapped text would leave nothing to scroll sideways,
  // and would put position 300, the end of the line, on a lower row than position 0.
  LogPane->resize(200, 100);
  LogPane->show();
  LogLine(std::string(300, 'w').c_str());
  EXPECT_GT(LogPane->horizontalScrollBar()->maximum(), 0);  // one line, as wide as it is
  EXPECT_EQ(LogPane->PositionRect(300).top(), LogPane->PositionRect(0).top());
}

TEST_F(LogPaneTest, ThreeLinesInCallOrderAtTheEnd) {
  LogLine("one");
  LogLine("two");
  LogLine("three");
  EXPECT_EQ(Text(), QStringLiteral("one\ntwo\nthree\n"));
  // A caret that stands at the end moves along with what is appended: here to 14, the start of the
  // empty line after the third break. A caret placed elsewhere stays, as
  // GoesAtTheEndWhereverTheCaretIs shows.
  EXPECT_EQ(LogPane->Caret(), Text().size());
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
  Select(0, 0);

  LogLine("appended");

  EXPECT_EQ(Text(), QStringLiteral("first\nlast\nappended\n"));
  EXPECT_EQ(LogPane->Caret(), 0);
}

TEST_F(LogPaneTest, GoesAtTheEndAndTheSelectionStays) {
  LogLine("keep this");
  LogLine("drop this");
  // "keep this" and its break take 0 to 9, so the second line is 10 to 19. The caret at 19 is one
  // short of the end at 20, so it does not count as standing at the end and the append leaves the
  // selection alone.
  Select(10, 19);  // "drop this"

  LogLine("new");

  EXPECT_EQ(Text(), QStringLiteral("keep this\ndrop this\nnew\n"));
  EXPECT_EQ(LogPane->SelectedText(), QStringLiteral("drop this"));
}

// Keys typed, pasted, cut or undone change nothing; a selection still copies.
TEST_F(LogPaneTest, KeysChangeNothingAndTheSelectionCopies) {
  LogLine("start");
  // The whole word is selected because typing, pasting or deleting in an editable text would
  // replace or remove it, which makes a key that gets through visible at once.
  Select(0, 5);
  QTest::keyClicks(LogPane, QStringLiteral("typed"));
  for (const QKeySequence::StandardKey key : {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Delete}) {
    QTest::keySequence(LogPane, QKeySequence(key));
  }
  QTest::keyClick(LogPane, Qt::Key_Backspace);
  QTest::keyClick(LogPane, Qt::Key_Return);
  LogLine("logged");
  EXPECT_EQ(Text(), QStringLiteral("start\nlogged\n"));
  EXPECT_EQ(LogPane->SelectedText(), QStringLiteral("start"));
  // Emptied first, so that text left by an earlier test or by the Cut above cannot pass for the
  // result of Copy.
  QGuiApplication::clipboard()->clear();
  QTest::keySequence(LogPane, QKeySequence(QKeySequence::Copy));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("start"));
}

struct KeyPress {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

// The anchor is the end of the selection that stays while Shift moves the caret; equal values mean
// no selection. The caret may lie before the anchor: ShiftPageUpSelectsToTheTop ends with anchor
// 20 and caret 3.
struct CaretCase {
  const char* name;
  int anchor, caret;              // before the keys
  std::vector<KeyPress> keys;
  int anchorAfter, caretAfter;
};

// The log "abcdef", "abcdef", "ab", "abcdef" and the empty line after the last break: lines start at
// 0, 7, 14, 17 and 24, the last. The caret keys, alone and with Shift, as in a read-only text edit.
const CaretCase CaretCases[] = {
    {"RightOneCharacter", 0, 0, {{Qt::Key_Right, Qt::NoModifier}}, 1, 1},
    {"RightOverTheBreak", 6, 6, {{Qt::Key_Right, Qt::NoModifier}}, 7, 7},
    {"LeftOverTheBreak", 7, 7, {{Qt::Key_Left, Qt::NoModifier}}, 6, 6},
    {"LeftAtTheStartStays", 0, 0, {{Qt::Key_Left, Qt::NoModifier}}, 0, 0},
    {"RightAtTheEndStays", 24, 24, {{Qt::Key_Right, Qt::NoModifier}}, 24, 24},
    {"ShiftRightSelects", 2, 2, {{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}}, 2, 4},
    {"ArrowEndsTheSelection", 2, 4, {{Qt::Key_Right, Qt::NoModifier}}, 5, 5},
    {"DownKeepsTheColumn", 3, 3, {{Qt::Key_Down, Qt::NoModifier}}, 10, 10},
    {"DownThroughAShortLineComesBack", 3, 3, {{Qt::Key_Down, Qt::NoModifier}, {Qt::Key_Down, Qt::NoModifier}, {Qt::Key_Down, Qt::NoModifier}}, 20, 20},
    {"UpOnTheFirstLineStays", 3, 3, {{Qt::Key_Up, Qt::NoModifier}}, 3, 3},
    {"ShiftDownSelectsALine", 3, 3, {{Qt::Key_Down, Qt::ShiftModifier}}, 3, 10},
    {"HomeAndEnd", 9, 9, {{Qt::Key_Home, Qt::NoModifier}}, 7, 7},
    {"ShiftEndSelectsToTheLineEnd", 9, 9, {{Qt::Key_End, Qt::ShiftModifier}}, 9, 13},
    {"CtrlHomeGoesToTheTop", 10, 10, {{Qt::Key_Home, Qt::ControlModifier}}, 0, 0},
    {"CtrlShiftEndSelectsToTheEnd", 10, 10, {{Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier}}, 10, 24},
    {"PageDownToTheLastLine", 0, 0, {{Qt::Key_PageDown, Qt::NoModifier}}, 24, 24},
    {"ShiftPageUpSelectsToTheTop", 20, 20, {{Qt::Key_PageUp, Qt::ShiftModifier}}, 20, 3},
    {"CtrlASelectsAll", 5, 5, {{Qt::Key_A, Qt::ControlModifier}}, 0, 24},
};

// Deriving from LogPaneTest gives each case of the table a new pane, so no caret, remembered
// column or text carries over from the case before.
class LogPaneCaretTest : public LogPaneTest, public testing::WithParamInterface<CaretCase> {};

TEST_P(LogPaneCaretTest, KeysMoveTheCaretAndShiftSelects) {
  const CaretCase& c = GetParam();
  // The height matters to the page keys: PageDown has to get from the first line to the last, at
  // 24, with a single press.
  LogPane->resize(300, 300);  // all five lines in view
  for (const char* line : {"abcdef", "abcdef", "ab", "abcdef"}) LogLine(line);
  Select(c.anchor, c.caret);
  // All keys of a case go to the same pane in turn, because the column is remembered between
  // presses. Three times Down from 3 passes 10 and the short line at 14, and comes back to column
  // 3 at 17 + 3 = 20.
  for (const KeyPress& press : c.keys) QTest::keyClick(LogPane, press.key, press.modifiers);
  // SelectionStart and SelectionEnd are in text order whichever way the selection was made, hence
  // min and max; only Caret tells the direction. Anchor 20 and caret 3 give start 3, end 20 and
  // caret 3.
  EXPECT_EQ(LogPane->SelectionStart(), std::min(c.anchorAfter, c.caretAfter));
  EXPECT_EQ(LogPane->SelectionEnd(), std::max(c.anchorAfter, c.caretAfter));
  EXPECT_EQ(LogPane->Caret(), c.caretAfter);
  EXPECT_EQ(Text(), QStringLiteral("abcdef\nabcdef\nab\nabcdef\n"));
}

// GoogleTest builds the test's name from this, so the names in the table must be unique and hold
// only letters and digits.
std::string CaretCaseName(const testing::TestParamInfo<CaretCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Keys, LogPaneCaretTest, testing::ValuesIn(CaretCases), CaretCaseName);

// The mouse places the caret, a drag selects, Shift+click extends; the selection copies across lines.
TEST_F(LogPaneTest, MouseSelectsAndTheSelectionCopiesAcrossLines) {
  LogPane->resize(300, 300);
  for (const char* line : {"abcdef", "abcdef", "ab"}) LogLine(line);
  // Sends a mouse event for a text position instead of a pixel, so the test does not depend on the
  // font. It goes to the viewport, which is the widget that receives the mouse in a scroll area.
  // buttons says what is held down: a move with the left button held is a drag.
  const auto send = [](QEvent::Type type, int position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    const QPointF at = LogPane->PositionRect(position).center() + QPointF(0.5, 0);
    QMouseEvent event(type, at, LogPane->viewport()->mapToGlobal(at), buttons & Qt::LeftButton ? Qt::LeftButton : Qt::NoButton,
                      buttons, modifiers);
    QCoreApplication::sendEvent(LogPane->viewport(), &event);
  };
  send(QEvent::MouseButtonPress, 3, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(LogPane->Caret(), 3);
  EXPECT_FALSE(LogPane->HasSelection());
  // With lines starting at 0, 7 and 14, the drag from 3 to 9 takes "def", the break at 6 and "ab".
  send(QEvent::MouseMove, 9, Qt::LeftButton, Qt::NoModifier);
  send(QEvent::MouseButtonRelease, 9, Qt::NoButton, Qt::NoModifier);
  EXPECT_EQ(LogPane->SelectedText(), QStringLiteral("def\nab"));
  // Shift extends from the anchor at 3, where the first press was, and not from the caret at 9: 3
  // to 15 is "def", the whole second line and the "a" at 14.
  send(QEvent::MouseButtonPress, 15, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(LogPane->SelectedText(), QStringLiteral("def\nabcdef\na"));
  QGuiApplication::clipboard()->clear();
  QTest::keySequence(LogPane, QKeySequence(QKeySequence::Copy));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("def\nabcdef\na"));
}

// New lines scroll the view along while it shows the end; scrolled up, it stays where the user put it.
TEST_F(LogPaneTest, TheViewFollowsTheEndOnlyWhileItShowsIt) {
  LogPane->resize(300, 200);
  for (int line = 0; line < 100; ++line) LogLine("1 1.2.3.4 a");
  QScrollBar* scroll = LogPane->verticalScrollBar();
  // With nothing to scroll, value and maximum would both be 0 and the comparisons below would hold
  // without proving anything.
  ASSERT_GT(scroll->maximum(), 0);
  EXPECT_EQ(scroll->value(), scroll->maximum());
  LogLine("more");
  EXPECT_EQ(scroll->value(), scroll->maximum());
  scroll->setValue(10);
  LogLine("and more");
  EXPECT_EQ(scroll->value(), 10);
}

TEST_F(LogPaneTest, IsNamedLog) { EXPECT_EQ(LogPane->accessibleName(), QStringLiteral("Log")); }

// What assistive technology gets: a read-only multi-line text it reads and selects in, and no way to
// write into the log.
TEST_F(LogPaneTest, IsAReadOnlyTextToAssistiveTechnology) {
  LogLine("first line");
  LogLine("second line");
  // Qt keeps the interface in its own cache, so the test must not delete it.
  QAccessibleInterface* log = QAccessible::queryAccessibleInterface(LogPane);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->text(QAccessible::Name), QStringLiteral("Log"));
  EXPECT_TRUE(log->state().readOnly);
  EXPECT_TRUE(log->state().multiLine);
  EXPECT_FALSE(log->state().editable);
  EXPECT_EQ(log->editableTextInterface(), nullptr);
  // The scroll bars are the only children reported; the viewport is not one of them. indexOfChild
  // has to undo child, or a client walking the tree loses its place.
  ASSERT_EQ(log->childCount(), 2);
  for (int index = 0; index < 2; ++index) {
    EXPECT_EQ(log->child(index)->role(), QAccessible::ScrollBar);
    EXPECT_EQ(log->indexOfChild(log->child(index)), index);
  }
  QAccessibleTextInterface* text = log->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(0, text->characterCount()).toStdString(), "first line\nsecond line\n");
  // Offsets are those of the pane: 6 to 10 in "first line" is "line". The cursor ends up at the
  // second offset, 10.
  text->setSelection(0, 6, 10);
  EXPECT_EQ(LogPane->SelectedText(), QStringLiteral("line"));
  EXPECT_EQ(text->selectionCount(), 1);
  EXPECT_EQ(text->cursorPosition(), 10);
  text->removeSelection(0);
  EXPECT_EQ(text->selectionCount(), 0);
  text->setCursorPosition(3);
  EXPECT_EQ(LogPane->Caret(), 3);
}

TEST_F(LogPaneTest, TextIsUsedUntrimmed) {
  LogLine("  spaced\tand tabbed  ");
  EXPECT_EQ(Text(), QStringLiteral("  spaced\tand tabbed  \n"));
}

TEST_F(LogPaneTest, PerCentSignsStandAsTheyAre) {
  // The message is text and not a format, so %s and %d ask for no arguments. The lone CR becomes
  // the visible sign U+240D.
  LogLine("%s%d bad\r -- missing number at start");
  EXPECT_EQ(Text(), QString::fromUtf8("%s%d bad\u240D -- missing number at start\n"));
}

TEST_F(LogPaneTest, MessageOfTheLimitFitsAndLongerIsCut) {
  // A message may have 997 characters, and the line break comes on top of them. The second message
  // has 998: 996 times b, then c as the last that fits, and d is dropped.
  const std::string limit(997, 'a');
  LogLine(limit.c_str());
  LogLine((std::string(996, 'b') + "cd").c_str());
  EXPECT_EQ(Text(), QString::fromStdString(limit + "\n" + std::string(996, 'b') + "c\n"));
}

TEST_F(LogPaneTest, NoPaneNoLine) {
  // Only the global is cleared; the pane itself lives on in the fixture, which still deletes it.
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
  // Read from the left: the first CR is not followed by LF and is shown, the next CR LF breaks the
  // line, and LF CR after b is no pair, so both are shown.
  EXPECT_EQ(PaneTextOf("a\r\r\nb\n\r"), QString::fromUtf8("a\u240D\nb\u240A\u240D\n"));
}

// Every byte of an excerpt is one visible sign: Windows-1252 above 0x7F, control pictures below 0x20.
TEST(ExcerptTextTest, BytesAsTheWindowsWindowShowsThem) {
  EXPECT_EQ(ExcerptText("caf\xE9"), QString::fromUtf8("caf\u00E9"));
  // Windows-1252 differs from Latin-1 between 0x80 and 0x9F, so 0x80 becomes U+20AC; from 0xA0 on,
  // byte and code point are the same.
  EXPECT_EQ(ExcerptText("\x80\x93\x94\x9F\xA0\xFF"), QString::fromUtf8("\u20AC\u201C\u201D\u0178\u00A0\u00FF"));
  EXPECT_EQ(ExcerptText("\x81\x8D"), QString(QChar(0x81)) + QChar(0x8D));  // undefined: the C1 control, as Windows maps it
  // The picture of a control byte is U+2400 plus the byte, so 0x1B gives U+241B. 0x7F lies outside
  // that run and has U+2421, and the tab passes as itself.
  EXPECT_EQ(ExcerptText("a\rb\nc\td\x1B\x7F"), QString::fromUtf8("a\u240Db\u240Ac\td\u241B\u2421"));
  EXPECT_EQ(ExcerptText("\xE2\x80\xA8"), QString::fromUtf8("\u00E2\u20AC\u00A8"));  // UTF-8 of U+2028: three signs, no break
}

TEST(PaneTextOfTest, EightBitTextInTheSystemEncoding) {
  // The two bytes C3 A9 make one character here, where ExcerptText would turn each byte into a
  // sign of its own. The expected text holds where the system encoding is UTF-8.
  EXPECT_EQ(PaneTextOf("** caf\xC3\xA9.dns"), QString::fromUtf8("** caf\u00E9.dns\n"));
}

// What "Save log as..." writes: the pane's characters in UTF-8, the marks and Windows-1252 characters as
// they show (a no-break space too, which QTextDocument::toPlainText would make a space), LF after each line.
TEST_F(LogPaneTest, FileTextIsThePaneInUtf8WithAnLfAfterEachLine) {
  // An empty log gives no bytes at all, not a single LF.
  EXPECT_EQ(LogFileText(), "");
  LogLine("** zone.dns");
  // AppendToLog adds no break of its own. ExcerptText shows even a CR LF pair as two signs, so the
  // reason from PaneTextOf follows on the same line, and its break ends it.
  AppendToLog(ExcerptText("1 1.2.3.4 caf\xE9 \x80\xA0\x93x\x94\r\n") + PaneTextOf(" -- illegal space in dns name"));
  LogLine("");
  LogLine("Finished. 2 lines, 0k, 0ms");
  EXPECT_EQ(LogFileText(), "** zone.dns\n"
                           "1 1.2.3.4 caf\xC3\xA9 \xE2\x82\xAC\xC2\xA0\xE2\x80\x9Cx\xE2\x80\x9D\xE2\x90\x8D\xE2\x90\x8A"
                           " -- illegal space in dns name\n"
                           "\n"
                           "Finished. 2 lines, 0k, 0ms\n");
  ClearLog();
  EXPECT_EQ(LogFileText(), "");
  EXPECT_TRUE(Text().isEmpty());
}

// from and to limit where a match may start, not where it ends: "cde" in "abcdef" is found at 2
// although to is 3. found is the offset of the match, or -1 for none.
struct FindCase {
  const char* name;
  const char16_t* text;
  const char16_t* needle;
  bool matchCase;
  bool backward;
  qsizetype from, to;  // to < 0: the text's size
  qsizetype found;
};

// from is included and to is not. "bad" stands at 0 and 10 in the first text: forward from 1 finds
// 10, while backward with to at 10 finds 0. Backward takes the last match in the range, forward
// the first.
const FindCase FindCases[] = {
    {"FirstFromTheStart", u"bad line, bad name", u"bad", false, false, 0, -1, 0},
    {"FirstAtOrAfterFrom", u"bad line, bad name", u"bad", false, false, 1, -1, 10},
    {"LastBeforeTo", u"bad line, bad name", u"bad", false, true, 0, -1, 10},
    {"BackwardStartsBeforeTo", u"bad line, bad name", u"bad", false, true, 0, 10, 0},
    {"AMatchMayRunPastTo", u"abcdef", u"cde", false, false, 0, 3, 2},
    {"NoneStartsInTheRange", u"abcdef", u"cde", false, false, 3, -1, -1},
    {"NotPastTheTextsEnd", u"abcd", u"cde", false, false, 0, -1, -1},
    {"NotPastTheTextsEndBackward", u"abcd", u"cde", false, true, 0, -1, -1},
    {"FoldsAsciiCase", u"Illegal SPACE", u"space", false, false, 0, -1, 8},
    {"FoldsLatin1Case", u"** CAF\u00C9.dns", u"caf\u00E9", false, false, 0, -1, 3},
    {"FoldsKelvinSignToK", u"a \u212A b", u"k", false, false, 0, -1, 2},
    {"MatchCaseKeepsCase", u"Bad bad", u"bad", true, false, 0, -1, 4},
    {"MatchCaseBackward", u"bad Bad bad", u"Bad", true, true, 0, -1, 4},
    {"MatchCaseNotInRange", u"Bad bad", u"bad", true, false, 0, 4, -1},
    {"EuroSignHasNoCase", u"\u20AC5", u"\u20AC5", false, false, 0, -1, 0},
    {"MarksMatchAsTheyStand", u"x\u240A -- missing", u"\u240A --", false, false, 0, -1, 1},
    {"EmptyNeedleNowhere", u"abc", u"", false, false, 0, -1, -1},
    {"NeedleLongerThanText", u"ab", u"abc", false, false, 0, -1, -1},
    {"RangeOutsideTheTextIsCut", u"abc", u"c", false, false, -5, 99, 2},
};

class FindInTextTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindInTextTest, FindsTheMatchThatStartsInTheRange) {
  const FindCase& c = GetParam();
  const QString text = QString::fromUtf16(c.text);
  const QString needle = QString::fromUtf16(c.needle);
  // Only a negative to is replaced here. The -5 and 99 of RangeOutsideTheTextIsCut go in as they
  // are, since cutting them to the text is FindInText's part.
  EXPECT_EQ(FindInText(text, needle, c.matchCase, c.backward, c.from, c.to < 0 ? text.size() : c.to), c.found);
}

std::string CaseName(const testing::TestParamInfo<FindCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(FindInText, FindInTextTest, testing::ValuesIn(FindCases), CaseName);

// The search of the pane: the match selected, the wrap and "not found" told to done.
class LogPaneSearchTest : public LogPaneTest {
 protected:
  // Static because Done is handed to SearchLog as a plain function, which has no fixture to write
  // to. It therefore outlives each test and is emptied in SetUp.
  static inline std::vector<FindOutcome> outcomes;
  static void Done(FindOutcome outcome) { outcomes.push_back(outcome); }
  void SetUp() override {
    LogPaneTest::SetUp();
    outcomes.clear();
  }
  // Runs a search to its end and returns its outcome.
  static FindOutcome Find(const char* needle, bool backward, bool matchCase = false) {
    // The count before the call lets the check below prove that this one search reported exactly
    // once, neither silent nor twice.
    const size_t before = outcomes.size();
    SearchLog(QString::fromUtf8(needle), matchCase, backward, &Done);
    // qWaitFor runs the event loop, on which the later steps of a search depend. A search that
    // ends in its first step is over before the wait begins.
    EXPECT_TRUE(QTest::qWaitFor([] { return !SearchRunning(); }, 10000));
    EXPECT_EQ(outcomes.size(), before + 1);
    // A failed EXPECT does not stop the function, so back() must not be reached with an empty
    // vector.
    return outcomes.empty() ? FindOutcome::NotFound : outcomes.back();
  }
  static int SelectionStart() { return static_cast<int>(LogPane->SelectionStart()); }
  static QString Selected() { return LogPane->SelectedText(); }
};

TEST_F(LogPaneSearchTest, NextAndPreviousSelectEachMatchAndWrapAround) {
  LogLine("** zone.dns");         // 0
  LogLine("1 Bad line");          // 12
  LogLine("2 bad name");          // 23
  LogLine("3 BAD and bad");       // 34: BAD at 36, bad at 44
  struct Step {
    bool backward;
    FindOutcome outcome;
    int start;
  };
  // Each step searches on from the selection the one before it left. After the match at 44 the
  // next lies beyond the end, so the search wraps to 14; backward from 14 it wraps to 44 again,
  // and then reaches 36 without a wrap.
  const Step steps[] = {{false, FindOutcome::Found, 14},        {false, FindOutcome::Found, 25},
                        {false, FindOutcome::Found, 36},        {false, FindOutcome::Found, 44},
                        {false, FindOutcome::FoundWrapped, 14}, {true, FindOutcome::FoundWrapped, 44},
                        {true, FindOutcome::Found, 36}};
  // Logging left the caret at the end, from where even the first search would have to wrap.
  Select(0, 0);
  for (const Step& step : steps) {
    EXPECT_EQ(Find("bad", step.backward), step.outcome);
    EXPECT_EQ(SelectionStart(), step.start);
    EXPECT_EQ(Selected().toLower(), QStringLiteral("bad"));
  }
  // The selection is at 36 by now and the only "Bad" at 14, so the search has to pass the end to
  // reach it.
  EXPECT_EQ(Find("Bad", false, true), FindOutcome::FoundWrapped);  // the only one, behind the selection
  EXPECT_EQ(SelectionStart(), 14);
  EXPECT_EQ(Find("Bad", false, true), FindOutcome::FoundWrapped);  // itself again
  EXPECT_EQ(SelectionStart(), 14);
}

TEST_F(LogPaneSearchTest, NotFoundLeavesTheSelectionAndTheView) {
  for (int line = 0; line < 300; ++line) LogLine("1 1.2.3.4 bad name -- illegal space in dns name");
  LogPane->resize(300, 200);
  LogPane->show();
  // Each line takes 48 characters, so this is in the second line. Scrolling to 100 moves it out of
  // view, and a failed search that brought the selection back into view would change the scroll
  // value.
  Select(60, 65);
  LogPane->verticalScrollBar()->setValue(100);
  EXPECT_EQ(Find("no such thing", false), FindOutcome::NotFound);
  // The log has the word in small letters only, so it is matchCase that makes this search fail.
  EXPECT_EQ(Find("ILLEGAL", true, true), FindOutcome::NotFound);
  EXPECT_EQ(LogPane->SelectionStart(), 60);
  EXPECT_EQ(LogPane->SelectionEnd(), 65);
  EXPECT_EQ(LogPane->verticalScrollBar()->value(), 100);
  EXPECT_EQ(Find("", false), FindOutcome::NotFound);
}

TEST_F(LogPaneSearchTest, TheMatchIsScrolledIntoView) {
  // Lines on both sides of the needle keep it far from the top and from the end, so neither
  // resting place of the view would show it by chance.
  for (int line = 0; line < 2000; ++line) LogLine("1 1.2.3.4 a");
  LogLine("9 9.9.9.9 needle");
  for (int line = 0; line < 2000; ++line) LogLine("1 1.2.3.4 a");
  LogPane->resize(300, 200);
  LogPane->show();
  LogPane->verticalScrollBar()->setValue(0);
  Select(0, 0);
  EXPECT_EQ(Find("NEEDLE", false), FindOutcome::Found);
  EXPECT_EQ(Selected(), QStringLiteral("needle"));
  // The caret goes with the selected match, so its rectangle must lie wholly inside the visible
  // area.
  EXPECT_TRUE(LogPane->viewport()->rect().contains(LogPane->CaretRect()));
}

// A log longer than a step is searched over several turns of the event loop, which runs between them;
// the last line still matches, and the wrap is still told.
TEST_F(LogPaneSearchTest, ALongSearchLetsTheEventLoopRunBetweenItsSteps) {
  const QString line = QStringLiteral("1 1.2.3.4 bad name\u240A -- illegal space in dns name\n");
  QString text = QStringLiteral("0 first line\n");
  while (text.size() < 2 * FindStepChars + 1) text += line;
  AppendToLog(text);
  LogLine("2 2.2.2.2 last one");
  // Past "0 first" at the start and far before the last line, so the forward search has more than
  // two steps of text to cross.
  Select(10, 10);
  bool timerRan = false;
  // Stores whether the search was still running when the timer fired, not merely that it fired.
  // Were the event loop held up until the search had ended, timerRan would stay false.
  QTimer::singleShot(0, [&timerRan] { timerRan = SearchRunning(); });  // due before the second step
  SearchLog(QStringLiteral("LAST ONE"), false, false, &Done);
  EXPECT_TRUE(SearchRunning());
  EXPECT_TRUE(QTest::qWaitFor([] { return !SearchRunning(); }, 10000));
  EXPECT_TRUE(timerRan);
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0], FindOutcome::Found);
  EXPECT_EQ(Selected(), QStringLiteral("last one"));

  // Behind the only "0 first", so the search must go through to the end of the log before it wraps
  // to 0.
  Select(20, 20);
  EXPECT_EQ(Find("0 FIRST", false), FindOutcome::FoundWrapped);  // after the whole log
  EXPECT_EQ(SelectionStart(), 0);
  EXPECT_EQ(Find("last ONE", true), FindOutcome::FoundWrapped);  // backward from the start: at the end
  EXPECT_EQ(Selected(), QStringLiteral("last one"));
  // The selection is now in the last line, so going back to 0 crosses every step without passing
  // an end: Found, not FoundWrapped.
  EXPECT_EQ(Find("0 first", true), FindOutcome::Found);  // backward through the whole log
  EXPECT_EQ(SelectionStart(), 0);
}

// ClearLog, or a new search, ends the search in progress: it selects nothing and its done is not called.
TEST_F(LogPaneSearchTest, ClearAndANewSearchEndTheSearchInProgress) {
  const QString line = QStringLiteral("1 1.2.3.4 bad name\u240A -- illegal space in dns name\n");
  QString text;
  while (text.size() < 2 * FindStepChars) text += line;
  AppendToLog(text + QStringLiteral("the end\n"));
  Select(5, 5);
  SearchLog(QStringLiteral("the end"), false, false, &Done);
  ASSERT_TRUE(SearchRunning());
  // Starts from the caret at 5, since the search it replaces has selected nothing, and meets its
  // match at the start of the second line, 49. It is finished when SearchLog returns, so no search
  // is running right after.
  SearchLog(QStringLiteral("1 1.2"), false, false, &Done);  // found in the first step
  EXPECT_FALSE(SearchRunning());
  SearchLog(QStringLiteral("the end"), false, false, &Done);
  ASSERT_TRUE(SearchRunning());
  ClearLog();
  EXPECT_FALSE(SearchRunning());
  // Gives the event loop time to run any step or callback left behind by the ended searches;
  // without it the count below would be taken too early to notice one.
  QTest::qWait(50);
  // Three searches were started, and only the second reports: the first was replaced and the third
  // ended by ClearLog.
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0], FindOutcome::Found);
  EXPECT_TRUE(Text().isEmpty());
  EXPECT_FALSE(LogPane->HasSelection());
}

}  // namespace
