#include "platform/record_index.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Paths = std::vector<std::string>;

// Paths that a line-per-entry text could split or merge: each comes back whole, and alone.
TEST(RecordIndexTest, OddPathsComeBackAsTheyWent) {
  const Paths paths = {"/zones/a.dns", "/zones/two\nlines.dns", "/zones/back\\slash", "\\n", "\\", "C:\\zones\\b.dns",
                       "/zones/ends in\\", "/zones/\n/etc/passwd\n"};
  EXPECT_EQ(IndexPaths(IndexText(paths)), paths);
}

TEST(RecordIndexTest, TextIsOneEscapedPathALine) {
  EXPECT_EQ(IndexText({"/a\nb", "C:\\x"}), "/a\\nb\nC:\\\\x\n");
  EXPECT_EQ(IndexText({}), "");
}

struct ReadCase {
  const char* name;
  const char* text;
  Paths paths;
};

// Texts IndexText never writes, as a hand edit or another version might leave them.
const ReadCase ReadCases[] = {
    {"Empty", "", {}},
    {"EmptyLinesSkipped", "\n/a\n\n\n/b\n", {"/a", "/b"}},
    {"LastLineWithoutLf", "/a\n/b", {"/a", "/b"}},
    {"OtherEscapeKept", "/a\\tb\n", {"/a\\tb"}},
    {"BackslashAtTheEnd", "/a\\", {"/a\\"}},
    {"BackslashBeforeLf", "/a\\\n/b\n", {"/a\\", "/b"}},
};

class RecordIndexReadTest : public testing::TestWithParam<ReadCase> {};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<ReadCase>& info) { return info.param.name; }

TEST_P(RecordIndexReadTest, GivesThePathsOfEachLine) { EXPECT_EQ(IndexPaths(GetParam().text), GetParam().paths); }

INSTANTIATE_TEST_SUITE_P(Texts, RecordIndexReadTest, testing::ValuesIn(ReadCases), CaseName);

}  // namespace
