// The log pane's search: the first match, the next and the previous, none, round the end, with and
// without case; and a search taken in steps of any size against a plain reading of the whole text.
#include "ui/log_find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The log of sample.dns as the pane holds it: lines end in CR LF, an excerpt's own LF breaks its line.
const std::u16string Log =
    u"** sample.dns\r\n"                          // 0
    u"3 10.0.0.5 files example net\n"             // 15
    u" -- illegal space in dns name\r\n"          // 44
    u"4 10.0.0.6\r -- missing space after ip\r\n"  // 75
    u"Finished. 6 lines, 0k, 0ms\r\n";            // 114

struct FindCase {
  const char* name;
  std::u16string needle;
  bool matchCase;
  bool down;
  size_t from;
  bool found;
  size_t start;
  bool wrapped;
};

const FindCase FindCases[] = {
    {"FirstFromTheTop", u"space", false, true, 0, true, 56, false},
    {"NextAfterTheFirst", u"space", false, true, 61, true, 98, false},
    {"NextWrapsToTheTop", u"space", false, true, 103, true, 56, true},
    {"NextFromTheEndWraps", u"space", false, true, 142, true, 56, true},
    {"PreviousBeforeTheSecond", u"space", false, false, 98, true, 56, false},
    {"PreviousWrapsToTheBottom", u"space", false, false, 56, true, 98, true},
    {"PreviousFromTheTopWraps", u"space", false, false, 0, true, 98, true},
    {"OnlyMatchFoundAgainRoundTheEnd", u"sample", false, true, 9, true, 3, true},
    {"MatchAtTheVeryStart", u"** ", false, true, 0, true, 0, false},
    {"MatchAtTheVeryEndOfALine", u"0ms", false, false, 142, true, 137, false},
    {"NoneAnywhere", u"zone", false, true, 30, false, 0, false},
    {"NoneUpwards", u"zone", false, false, 30, false, 0, false},
    {"CaseIgnoredByDefault", u"FINISHED", false, true, 0, true, 114, false},
    {"MatchCaseFindsTheSameCase", u"Finished", true, true, 0, true, 114, false},
    {"MatchCaseRefusesAnotherCase", u"FINISHED", true, true, 0, false, 0, false},
    {"MatchCaseUpwards", u"ip", true, false, 142, true, 110, false},
    {"LoneCrInsideALine", u"6\r -- m", false, true, 0, true, 84, false},
    {"NeverAcrossALineBreak", u"net -- ", false, true, 0, false, 0, false},
    {"NeedleWithALineFeed", u"net\n", false, true, 0, false, 0, false},
    {"EmptyNeedle", u"", false, true, 0, false, 0, false},
    {"LongerThanAnyLine", std::u16string(60, u'a'), false, true, 0, false, 0, false},
};

class FindTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindTest, FindsWhereExpected) {
  const FindCase& wanted = GetParam();
  LogText text;
  text.Append(Log);
  const LogMatch match = FindInLog(text, wanted.needle, wanted.matchCase, wanted.down, wanted.from);
  EXPECT_EQ(match.found, wanted.found);
  if (!wanted.found) return;
  EXPECT_EQ(match.start, wanted.start);
  EXPECT_EQ(match.wrapped, wanted.wrapped);
  EXPECT_EQ(text.TextOf(match.start, match.start + wanted.needle.size()).size(), wanted.needle.size());
}

std::string CaseName(const testing::TestParamInfo<FindCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Find, FindTest, testing::ValuesIn(FindCases), CaseName);

struct FoldCaseCase {
  const char* name;
  std::u16string capitals;
  std::u16string smalls;
};

const FoldCaseCase FoldCases[] = {
    {"Ascii", u"AZ@[`{", u"az@[`{"},
    {"LatinOne", u"\u00C0\u00C9\u00D6\u00D7\u00D8\u00DE\u00DF", u"\u00E0\u00E9\u00F6\u00D7\u00F8\u00FE\u00DF"},
    {"LatinExtendedA", u"\u0100\u0130\u0139\u0141\u0152\u0160\u0178\u017D\u0138", u"\u0101i\u013A\u0142\u0153\u0161\u00FF\u017E\u0138"},
    {"Greek", u"\u0391\u03A3\u03A9\u0386\u038C\u038F\u03C2", u"\u03B1\u03C3\u03C9\u03AC\u03CC\u03CE\u03C3"},
    {"Cyrillic", u"\u0400\u0401\u0410\u042F", u"\u0450\u0451\u0430\u044F"},
    {"OthersAsTheyAre", u"\u20AC\u21B5\U0001F310", u"\u20AC\u21B5\U0001F310"},
};

class FoldTest : public testing::TestWithParam<FoldCaseCase> {};

TEST_P(FoldTest, CapitalsFoldToTheirSmallLetters) {
  const FoldCaseCase& wanted = GetParam();
  ASSERT_EQ(wanted.capitals.size(), wanted.smalls.size());
  for (size_t at = 0; at < wanted.capitals.size(); ++at) {
    EXPECT_EQ(FoldCase(wanted.capitals[at]), wanted.smalls[at]) << at;
    EXPECT_EQ(FoldCase(wanted.smalls[at]), wanted.smalls[at]) << at;  // a small letter stays
  }
}

std::string FoldName(const testing::TestParamInfo<FoldCaseCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Fold, FoldTest, testing::ValuesIn(FoldCases), FoldName);

// The plain reading: every place where the needle stands inside one display line.
std::vector<size_t> AllMatches(const std::u16string& text, const std::u16string& needle) {
  std::vector<size_t> starts;
  for (size_t at = text.find(needle); at != std::u16string::npos; at = text.find(needle, at + 1)) {
    if (text.substr(at, needle.size()).find(u'\n') == std::u16string::npos) starts.push_back(at);
  }
  return starts;
}

// Every start place, both ways, in steps of 1 to 9 places and at once, over a text of several pieces'
// worth of lines: the match is the nearest one round the end, found whatever the step.
TEST(FindSteps, AnyStepGivesTheNearestMatchRoundTheEnd) {
  std::u16string whole;
  for (int line = 0; line < 40; ++line) whole += line % 7 == 3 ? u"x ab\rab\r\n" : u"ab-a\n -- b\r\n";
  const std::u16string needle = u"ab";
  LogText text;
  text.Append(whole);
  const std::vector<size_t> all = AllMatches(whole, needle);
  ASSERT_FALSE(all.empty());
  for (bool down : {true, false}) {
    for (size_t from = 0; from <= whole.size(); ++from) {
      size_t expected = down ? all.front() : all.back();
      bool wrapped = true;
      for (size_t at : all) {
        if (down && at >= from) {
          expected = at;
          wrapped = false;
          break;
        }
        if (!down && at < from) {
          expected = at;
          wrapped = false;
        }
      }
      for (size_t units : {size_t{1}, size_t{2}, size_t{9}, whole.size() * 3}) {
        LogFind search(needle, true, down, from, text);
        while (!search.Step(text, units)) {
        }
        ASSERT_TRUE(search.Match().found);
        ASSERT_EQ(search.Match().start, expected) << "down " << down << " from " << from << " units " << units;
        ASSERT_EQ(search.Match().wrapped, wrapped) << "down " << down << " from " << from;
      }
    }
  }
}

// Lines appended during a stepped search are not searched: the search covers the text it began on.
TEST(FindSteps, LinesAppendedMeanwhileAreNotSearched) {
  LogText text;
  text.Append(u"one\r\ntwo\r\n");
  LogFind search(u"three", false, true, 0, text);
  EXPECT_FALSE(search.Step(text, 3));
  text.Append(u"three\r\n");
  while (!search.Step(text, 3)) {
  }
  EXPECT_FALSE(search.Match().found);
}

}  // namespace
