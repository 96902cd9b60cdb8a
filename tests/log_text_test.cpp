// The log pane's text and line index, against a plain reading of the whole text: lines end after each
// LF, a CR just before that LF belongs to the break, any other CR stays in its line.
#include "ui/log_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TextCase {
  const char* name;
  std::vector<std::u16string> appends;  // in order
  std::vector<std::u16string> lines;    // each display line without its break
};

const TextCase TextCases[] = {
    {"Nothing", {}, {u""}},
    {"OneLine", {u"abc\r\n"}, {u"abc", u""}},
    {"EmptyLines", {u"\r\n\r\n", u"\r\n"}, {u"", u"", u"", u""}},
    {"LoneLfBreaks", {u"1 a\n -- bad\r\n"}, {u"1 a", u" -- bad", u""}},
    {"LoneCrStays", {u"2 b\r -- bad\r\n"}, {u"2 b\r -- bad", u""}},
    {"CrCrLfKeepsOneCr", {u"a\r\r\nb\r\n"}, {u"a\r", u"b", u""}},
    {"CrAtTheStartOfALine", {u"\rx\r\n"}, {u"\rx", u""}},
    {"LfAtTheStartOfAnAppend", {u"a\r", u"\nb\n"}, {u"a", u"b", u""}},
    {"TextWithoutALineEnd", {u"open", u" still\r\nnext"}, {u"open still", u"next"}},
    {"SeveralLinesInOneAppend", {u"** a.dns\r\nx\n -- y\r\nFinished.\r\n"}, {u"** a.dns", u"x", u" -- y", u"Finished.", u""}},
    {"OutsideTheBasicPlane", {u"z\U0001F310\r\n\u00E9\r\n"}, {u"z\U0001F310", u"\u00E9", u""}},
};

// The whole text, for the reference reading.
std::u16string Joined(const std::vector<std::u16string>& appends) {
  std::u16string text;
  for (const std::u16string& part : appends) text += part;
  return text;
}

// Checks every line, every offset and ranges of store against the plain reading of text.
template <typename Unit>
void ExpectAgrees(const BasicLogText<Unit>& store, const std::basic_string<Unit>& text, size_t rangeStep) {
  std::vector<size_t> starts{0};
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == Unit('\n')) starts.push_back(at + 1);
  }
  ASSERT_EQ(store.Length(), text.size());
  ASSERT_EQ(store.LineCount(), starts.size());
  size_t longest = 0;
  for (size_t line = 0; line < starts.size(); ++line) {
    size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
    if (line + 1 < starts.size() && end > starts[line] && text[end - 1] == Unit('\r')) --end;
    ASSERT_EQ(store.LineStart(line), starts[line]) << line;
    ASSERT_EQ(store.LineLength(line), end - starts[line]) << line;
    ASSERT_EQ(store.LineText(line), std::basic_string_view<Unit>(text).substr(starts[line], end - starts[line])) << line;
    if (end - starts[line] > store.LineLength(longest)) longest = line;
  }
  EXPECT_EQ(store.LongestLine(), longest);
  size_t line = 0;
  for (size_t offset = 0; offset <= text.size() + 1; ++offset) {
    while (line + 1 < starts.size() && starts[line + 1] <= offset) ++line;
    ASSERT_EQ(store.LineOf(offset), line) << offset;
  }
  for (size_t start = 0; start <= text.size(); start += rangeStep) {
    for (size_t end = start; end <= text.size() + 2; end += rangeStep) {
      const std::basic_string<Unit> expected = text.substr(start, end - start);
      ASSERT_EQ(store.TextOf(start, end), expected) << start << ".." << end;
    }
  }
}

class LogTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(LogTextTest, LinesOffsetsAndRangesAgreeWithThePlainReading) {
  const TextCase& textCase = GetParam();
  LogText store;
  for (const std::u16string& part : textCase.appends) store.Append(part);
  std::vector<std::u16string> lines;
  for (size_t line = 0; line < store.LineCount(); ++line) lines.emplace_back(store.LineText(line));
  EXPECT_EQ(lines, textCase.lines);
  ExpectAgrees(store, Joined(textCase.appends), 1);
}

std::string CaseName(const testing::TestParamInfo<TextCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Appends, LogTextTest, testing::ValuesIn(TextCases), CaseName);

// Both stores: UTF-16 (Tarnvel.exe) and UTF-8 (the Linux window).
template <typename Unit>
class LogTextLarge : public testing::Test {
 protected:
  using String = std::basic_string<Unit>;
  static String Of(const char* ascii) { return String(ascii, ascii + std::char_traits<char>::length(ascii)); }
};
using Units = testing::Types<char16_t, char>;
TYPED_TEST_SUITE(LogTextLarge, Units);

// A log of megabytes goes into several pieces: lines, offsets and ranges across the pieces' ends stay
// as in one text, and a range copied across them is whole.
TYPED_TEST(LogTextLarge, ManyAppendsAcrossPiecesAgreeWithOneText) {
  BasicLogText<TypeParam> store;
  typename TestFixture::String text;
  typename TestFixture::String batch;
  for (int line = 0; line < 120000; ++line) {
    typename TestFixture::String message = TestFixture::Of("line ") + TestFixture::Of(std::to_string(line).c_str());
    if (line % 7 == 0) message += TestFixture::Of("\n -- with a lone LF");
    if (line % 11 == 0) message += TestFixture::Of("\r -- with a lone CR");
    message += TestFixture::Of("\r\n");
    batch += message;
    if (batch.size() > static_cast<size_t>(1000 + line % 5000)) {
      store.Append(batch);
      text += batch;
      batch.clear();
    }
  }
  store.Append(batch);
  text += batch;
  ASSERT_GT(text.size(), 1500000u);  // some seven pieces
  ExpectAgrees(store, text, 99991);
  typename TestFixture::String copied(text.size(), TypeParam(0));
  EXPECT_EQ(store.CopyText(0, text.size() + 5, copied.data()), text.size());
  EXPECT_EQ(copied, text);
}

// A run of text with no LF longer than a piece is kept whole, and the line after it goes on.
TYPED_TEST(LogTextLarge, RunWithoutAnLfLongerThanAPiece) {
  BasicLogText<TypeParam> store;
  typename TestFixture::String text(700000, TypeParam('x'));
  for (size_t at = 1000; at < text.size(); at += 1000) text[at] = TypeParam('\r');
  store.Append(TestFixture::Of("first\r\n"));
  store.Append(text);
  store.Append(TestFixture::Of("\r\nlast\n"));
  ExpectAgrees(store, TestFixture::Of("first\r\n") + text + TestFixture::Of("\r\nlast\n"), 65521);
}

}  // namespace
