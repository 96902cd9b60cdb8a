#include "ui/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VisibleCase {
  const char* name;
  std::string text;
  std::string visible;
};

// Names as both windows show them: controls and line breakers escaped as a name is in the log, bytes
// that are no UTF-8 kept for the window's own conversion to mark.
const VisibleCase VisibleCases[] = {
    {"Plain", "zone.dns", "zone.dns"},
    {"NonAscii", "z\xC3\xB6ne.dns", "z\xC3\xB6ne.dns"},
    {"LineFeed", "a\nb", "a\\nb"},
    {"ParagraphSeparator", "a\xE2\x80\xA9" "b", "a\\u2029b"},
    {"RightToLeftOverride", "a\xE2\x80\xAE" "b", "a\\u202Eb"},
    {"InvalidByteKept", std::string("a\xFF" "b"), std::string("a\xFF" "b")},
};

class VisibleTextTest : public testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleTextTest, EscapesAsTheLogDoes) { EXPECT_EQ(VisibleText(GetParam().text), GetParam().visible); }

std::string CaseName(const testing::TestParamInfo<VisibleCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Names, VisibleTextTest, testing::ValuesIn(VisibleCases), CaseName);

}  // namespace
