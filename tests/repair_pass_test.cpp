#include "repair/repair_pass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reference_model.h"
#include "testing/growable_view.h"
#include "report_capture.h"

namespace {

using Lines = std::vector<std::string>;

struct RepairCase {
  std::string name;
  std::string input;
  std::string output;
  Lines log;
  Lines titles;
  uint32_t lineCount;
  bool strict = false;
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<RepairCase>& info) { return info.param.name; }

std::string Repeat(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

const Lines Full = {"hosts.txt - 100%"};

class RepairPassTest : public testing::TestWithParam<RepairCase> {};

// The input sits in a heap buffer of exactly its size, so a read past the data is a fault the
// sanitizers see; the repaired text is what the view holds up to the output length.
TEST_P(RepairPassTest, Repairs) {
  const RepairCase& c = GetParam();
  const auto size = static_cast<uint32_t>(c.input.size());
  GrowableView view(c.input);
  Reported.Clear();

  const PassResult pass = RunRepairPass(view.data.get(), size, c.strict, "hosts.txt", view.Growth());

  EXPECT_TRUE(pass.complete);
  ASSERT_EQ(pass.outputLength, c.output.size());
  EXPECT_EQ(view.Text(pass.outputLength), c.output);
  EXPECT_LE(view.grows, 1) << "the first growth makes room for the whole rest";
  EXPECT_EQ(Reported.lines, c.log);
  EXPECT_EQ(Reported.titles, c.titles);
  EXPECT_EQ(pass.lineCount, c.lineCount);
}

const RepairCase LineCases[] = {
    {"HostsFile", "1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n",
     "1 1.2.3.4 host\r\n2 5.6.7.8 *\r\n3 9.9.9.9 *\r\n", {"2 5.6.7.8 bad name\r -- illegal space in dns name"},
     {"hosts.txt - 30%", "hosts.txt - 70%", "hosts.txt - 100%"}, 3},
    {"CleanFile", "1 1.2.3.4 a\n\n2 5.6.7.8 *\n", "1 1.2.3.4 a\n\n2 5.6.7.8 *\n", {},
     {"hosts.txt - 40%", "hosts.txt - 50%", "hosts.txt - 100%"}, 3},
    {"FaultBeforeNameDrops", "1 1.2.3.4\r\n2 1.1.1.1 b\r\n", "2 1.1.1.1 b\r\n", {"1 1.2.3.4\r -- missing space after ip"},
     {"hosts.txt - 40%", "hosts.txt - 100%"}, 2},
    {"LfFileBlankLinesGoWithBadLine", "x\n\n\n1 1.2.3.4 a\n", "1 1.2.3.4 a\n", {"x\n -- missing number at start"},
     {"hosts.txt - 20%", "hosts.txt - 100%"}, 2},
    {"CrLfFileKeepsEmptyLineAfterBadLine", "x\r\n\r\n1 1.2.3.4 a\r\n", "\r\n1 1.2.3.4 a\r\n",
     {"x\r -- missing number at start"}, {"hosts.txt - 10%", "hosts.txt - 20%", "hosts.txt - 100%"}, 3},
    {"LoneCrEndsBadLine", "x\ry\n", "", {"x\r -- missing number at start", "y\n -- missing number at start"}, {"hosts.txt - 50%", "hosts.txt - 100%"}, 2},
    {"LoneCrLinesSalvagedWithCrLf", "1 1.2.3.4 host\r2 1.1.1.1 b\r", "1 1.2.3.4 *\r\n2 1.1.1.1 *\r\n",
     {"1 1.2.3.4 host\r -- illegal space in dns name", "2 1.1.1.1 b\r -- illegal space in dns name"},
     {"hosts.txt - 50%", "hosts.txt - 100%"}, 2},
    {"LastLineWithoutLineEnd", "1 1.2.3.4 abc", "1 1.2.3.4 *\n", {"1 1.2.3.4 abc -- illegal space in dns name"}, Full, 1},
    {"PercentSignsStandAsTheyAre", "%s%d bad\r\n", "", {"%s%d bad\r -- missing number at start"}, Full, 1},
    {"SalvageKeepsTabs", "1\t1.2.3.4\t\tbad name \n", "1\t1.2.3.4\t\t*\n", {"1\t1.2.3.4\t\tbad name \n -- illegal space in dns name"}, Full, 1},
    {"StrictSetSalvages", "1 1.2.3.4 a_b\n", "1 1.2.3.4 *\n", {"1 1.2.3.4 a_b\n -- illegal space in dns name"}, Full, 1, true},
    {"LaxSetKeeps", "1 1.2.3.4 a_b\n", "1 1.2.3.4 a_b\n", {}, Full, 1, false},
    {"BadLastLineSwallowsTrailingLfs", "1 1.2.3.4 a\nbad\n\n\n", "1 1.2.3.4 a\n", {"bad\n -- missing number at start"},
     {"hosts.txt - 60%", "hosts.txt - 100%"}, 2},
};
INSTANTIATE_TEST_SUITE_P(Lines, RepairPassTest, testing::ValuesIn(LineCases), CaseName);

const RepairCase ExcerptCases[] = {
    {"LongLineCutAt100", std::string(150, 'x') + "\n", "", {std::string(100, 'x') + " -- missing number at start"}, Full, 1},
    {"NinetyNineBytesEndWithTheLf", std::string(99, 'x') + "\n", "", {std::string(99, 'x') + "\n -- missing number at start"}, Full, 1},
    {"HundredBytesLeaveTheLfOut", std::string(100, 'x') + "\n", "", {std::string(100, 'x') + " -- missing number at start"}, Full, 1},
};
INSTANTIATE_TEST_SUITE_P(Excerpt, RepairPassTest, testing::ValuesIn(ExcerptCases), CaseName);

const RepairCase ZeroByteCases[] = {
    {"ZeroAtLineStartEndsTheText", std::string("1 1.2.3.4 a\n\0" "2 1.1.1.1 b\n", 24), "1 1.2.3.4 a\n", {}, {"hosts.txt - 50%"}, 1},
    {"ZeroInsideALine", std::string("1 1.2.3.4 ab\0" "cd\n2 1.1.1.1 b\n", 29), "1 1.2.3.4 *\n",
     {"1 1.2.3.4 ab -- illegal space in dns name"}, {"hosts.txt - 40%"}, 1},
    {"ZeroFirst", std::string("\0" "1 1.2.3.4 a\n", 13), "", {}, {}, 0},
    {"ZeroAfterGrowingLine", std::string("1 1.2.3.4 \0xy", 13), "1 1.2.3.4 *\n", {"1 1.2.3.4  -- missing dns name"}, {"hosts.txt - 70%"}, 1},
};
INSTANTIATE_TEST_SUITE_P(ZeroByte, RepairPassTest, testing::ValuesIn(ZeroByteCases), CaseName);

// A UTF-8 byte-order mark stays; it is no line, the first line is checked from the byte after it, and
// its three bytes count in the tenths.
const RepairCase Utf8MarkCases[] = {
    {"KeptBeforeAGoodLine", "\xEF\xBB\xBF" "1 1.2.3.4 a\n", "\xEF\xBB\xBF" "1 1.2.3.4 a\n", {}, Full, 1},
    {"BadFirstLineExcerptStartsAfterIt", "\xEF\xBB\xBF# zone\n1 1.2.3.4 a\n", "\xEF\xBB\xBF" "1 1.2.3.4 a\n",
     {"# zone\n -- missing number at start"}, {"hosts.txt - 40%", "hosts.txt - 100%"}, 2},
    {"FollowedByAnEmptyLine", "\xEF\xBB\xBF\r\n1 1.2.3.4 a\r\n", "\xEF\xBB\xBF\r\n1 1.2.3.4 a\r\n", {},
     {"hosts.txt - 20%", "hosts.txt - 100%"}, 2},
    {"BadLineAfterItMovesDownBehindIt", "\xEF\xBB\xBF" "x\n1 1.2.3.4 a\n", "\xEF\xBB\xBF" "1 1.2.3.4 a\n",
     {"x\n -- missing number at start"}, {"hosts.txt - 20%", "hosts.txt - 100%"}, 2},
    {"SalvagedFirstLineGrows", "\xEF\xBB\xBF" "1 1.2.3.4 ", "\xEF\xBB\xBF" "1 1.2.3.4 *\n", {"1 1.2.3.4  -- missing dns name"}, Full, 1},
    {"AloneIsNoLine", "\xEF\xBB\xBF", "\xEF\xBB\xBF", {}, {}, 0},
    {"OnlyAtTheStart", "1 1.2.3.4 a\n\xEF\xBB\xBF\n", "1 1.2.3.4 a\n", {"\xEF\xBB\xBF\n -- missing number at start"},
     {"hosts.txt - 70%", "hosts.txt - 100%"}, 2},
    {"PartOfAMarkIsALine", "\xEF\xBB\n", "", {"\xEF\xBB\n -- missing number at start"}, Full, 1},
};
INSTANTIATE_TEST_SUITE_P(Utf8Mark, RepairPassTest, testing::ValuesIn(Utf8MarkCases), CaseName);

// A salvaged line can be longer than the bytes it replaces; output then runs ahead of the input and
// past the former end, and must arrive whole and in order.
const RepairCase GrowthCases[] = {
    {"EmptyNameBeforeCrLf", "1 1.2.3.4 \r\n2 1.1.1.1 b\r\n", "1 1.2.3.4 *\r\n2 1.1.1.1 b\r\n", {"1 1.2.3.4 \r -- missing dns name"},
     {"hosts.txt - 40%", "hosts.txt - 100%"}, 2},
    {"EmptyNameAtEndOfData", "1 1.2.3.4 ", "1 1.2.3.4 *\n", {"1 1.2.3.4  -- missing dns name"}, Full, 1},
    {"MarkBeforeLoneCr", "1 1.2.3.4 *\r", "1 1.2.3.4 *\r\n", {"1 1.2.3.4 *\r -- illegal space in dns name"}, Full, 1},
    {"ManyEmptyNamesCrLf", Repeat("1 1.2.3.4 \r\n", 1000), Repeat("1 1.2.3.4 *\r\n", 1000),
     Lines(1000, "1 1.2.3.4 \r -- missing dns name"),
     {"hosts.txt - 10%", "hosts.txt - 20%", "hosts.txt - 30%", "hosts.txt - 40%", "hosts.txt - 50%", "hosts.txt - 60%",
      "hosts.txt - 70%", "hosts.txt - 80%", "hosts.txt - 90%", "hosts.txt - 100%"},
     1000},
    {"ManyEmptyNamesLoneCr", Repeat("1 1.2.3.4 \r", 1000), Repeat("1 1.2.3.4 *\r\n", 1000),
     Lines(1000, "1 1.2.3.4 \r -- missing dns name"),
     {"hosts.txt - 10%", "hosts.txt - 20%", "hosts.txt - 30%", "hosts.txt - 40%", "hosts.txt - 50%", "hosts.txt - 60%",
      "hosts.txt - 70%", "hosts.txt - 80%", "hosts.txt - 90%", "hosts.txt - 100%"},
     1000},
    {"GrowthThenShrinkCatchesUp", Repeat("1 1.2.3.4 \r", 3) + "junk line\n1 1.2.3.4 ok\n",
     Repeat("1 1.2.3.4 *\r\n", 3) + "1 1.2.3.4 ok\n",
     {"1 1.2.3.4 \r -- missing dns name", "1 1.2.3.4 \r -- missing dns name", "1 1.2.3.4 \r -- missing dns name",
      "junk line\n -- missing number at start"},
     {"hosts.txt - 10%", "hosts.txt - 30%", "hosts.txt - 50%", "hosts.txt - 70%", "hosts.txt - 100%"}, 5},
};
INSTANTIATE_TEST_SUITE_P(Growth, RepairPassTest, testing::ValuesIn(GrowthCases), CaseName);

// One long line jumps over tenths: the title skips them and never goes back.
TEST(RepairPassProgressTest, TitlesRiseByTenthsAndSkipWhatALineJumps) {
  std::string text = "1 1.2.3.4 " + std::string(59, 'a') + "\n";  // 70 of 100 bytes
  text += Repeat("1 1.2.3.4 *\n", 2) + "\n" + "\n" + "\n" + "\n" + "\n" + "\n";
  ASSERT_EQ(text.size(), 100u);
  Reported.Clear();
  GrowableView view(text);
  RunRepairPass(view.data.get(), 100, false, "z", view.Growth());
  EXPECT_EQ(Reported.titles, (Lines{"z - 70%", "z - 80%", "z - 90%", "z - 100%"}));
}

// Where each tenth begins, for sizes up to the largest the program accepts: the first offset whose
// tenth is above the last one, and the offset before it still at or below it.
TEST(RepairPassProgressTest, TenthsBeginWhereTheyShouldUpToTheLargestSize) {
  for (const uint32_t size : {1u, 9u, 10u, 11u, 0x80000000u, 0xFFFFF000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    for (uint64_t tenth = 0; tenth < 10; ++tenth) {
      SCOPED_TRACE(std::to_string(size) + " bytes, after tenth " + std::to_string(tenth));
      const uint64_t offset = NextTenthOffset(tenth, size);
      EXPECT_LE(offset, size);
      EXPECT_GT(offset * 10 / size, tenth);
      if (offset > 0) {
        EXPECT_LE((offset - 1) * 10 / size, tenth);
      }
    }
    EXPECT_EQ(NextTenthOffset(9, size), size) << "100% exactly at the end";
  }
}

// Growth refused: the lines from the one that needed room on stay as they stood, the pass says it is
// not complete, and no byte is lost.
TEST(RepairPassGrowthTest, RefusedGrowthKeepsTheRestAsItStood) {
  // The dropped line leaves 5 bytes of room; each salvaged line takes 2 of it; the third finds too little,
  // and no later line gives any back.
  const std::string input = "junk\n" + Repeat("1 1.2.3.4 \r", 3) + "9 9.9.9.9 xyz\n";
  GrowableView view(input);
  view.refuse = true;
  Reported.Clear();
  const PassResult pass = RunRepairPass(view.data.get(), static_cast<uint32_t>(input.size()), false, "r", view.Growth());
  EXPECT_FALSE(pass.complete);
  EXPECT_EQ(view.grows, 1);
  EXPECT_EQ(view.Text(pass.outputLength), Repeat("1 1.2.3.4 *\r\n", 2) + "1 1.2.3.4 \r9 9.9.9.9 xyz\n");
  EXPECT_EQ(Reported.lines, (Lines{"junk\n -- missing number at start", "1 1.2.3.4 \r -- missing dns name",
                                   "1 1.2.3.4 \r -- missing dns name", "1 1.2.3.4 \r -- missing dns name"}));
  EXPECT_EQ(Reported.titles, (Lines{"r - 30%", "r - 50%"})) << "no tenth beyond the line that needed room";
  EXPECT_EQ(pass.lineCount, 4u);
  EXPECT_FALSE(pass.stopped);
  EXPECT_EQ(pass.keptFrom, 27u);
  // Repaired again once there is room, it is exactly one repair of the input.
  const std::string kept = view.Text(pass.outputLength);
  GrowableView again(kept);
  const PassResult rerun = RunRepairPass(again.data.get(), static_cast<uint32_t>(kept.size()), false, "r", again.Growth());
  EXPECT_TRUE(rerun.complete);
  EXPECT_EQ(again.Text(rerun.outputLength), model::RepairText(input, false, "r").output);
}

// The room asked for is the most the output will run ahead over the whole rest, not the first line's.
TEST(RepairPassGrowthTest, OneGrowthMakesRoomForTheWholeRest) {
  const std::string input = Repeat("1 1.2.3.4 \r", 100) + "bad line\n" + Repeat("1 1.2.3.4 \r", 200);
  GrowableView view(input);
  Reported.Clear();
  const PassResult pass = RunRepairPass(view.data.get(), static_cast<uint32_t>(input.size()), false, "g", view.Growth());
  EXPECT_TRUE(pass.complete);
  EXPECT_EQ(view.grows, 1);
  EXPECT_EQ(view.size, input.size() + 2 * 300 - 9) << "each line gains 2 bytes, the bad line gives back 9";
  EXPECT_EQ(view.Text(pass.outputLength), Repeat("1 1.2.3.4 *\r\n", 300));
}

// Output that runs ahead of the input for a few lines is held back until a removed line gives the room
// back: nothing grows and the rest never moves, however long it is. Where the room comes back too far
// on, or never, the view grows once as before.
TEST(RepairPassGrowthTest, OutputThatFallsBackSoonIsHeldNotGrown) {
  const std::string rest = Repeat("1 1.2.3.4 a\r\n", 5000);
  struct Case {
    const char* name;
    std::string input;
    int grows;
  };
  const Case cases[] = {
      {"RoomFromTheNextLine", "1 1.2.3.4 \rjunk\n" + rest, 0},
      {"RoomAfterManyGrowingLines", Repeat("1 1.2.3.4 \r", 200) + std::string(500, 'x') + "\n" + rest, 0},
      {"RoomBeyondTheLookAhead", "1 1.2.3.4 \r" + rest + "junk\n", 1},  // the room comes back 70,000 bytes on
      {"RoomOnlyFarOn", Repeat("1 1.2.3.4 \r", 2000) + std::string(5000, 'x') + "\n" + rest, 1},
      {"NoRoomEver", "1 1.2.3.4 \r" + rest, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrowableView view(c.input);
    Reported.Clear();
    const PassResult pass = RunRepairPass(view.data.get(), static_cast<uint32_t>(c.input.size()), false, "h", view.Growth());
    const model::Repair expected = model::RepairText(c.input, false, "h");
    EXPECT_TRUE(pass.complete);
    EXPECT_EQ(view.grows, c.grows);
    EXPECT_EQ(view.Text(pass.outputLength), expected.output);
    EXPECT_EQ(Reported.lines, expected.badLines);
    EXPECT_EQ(Reported.titles, expected.titles);
    EXPECT_EQ(pass.lineCount, expected.lineCount);
  }
}

// A stop at every line boundary of every case above: the pass asks at each boundary (an interval of one
// byte), and the test says stop at its Nth question, for every N until the pass runs to the end.
int stopQuestions = 0;  // questions asked in this run
int stopAtQuestion = 0;  // the question answered with stop
bool StopAtQuestion() { return ++stopQuestions > stopAtQuestion; }

class StopTest : public testing::TestWithParam<RepairCase> {};

// Every stop leaves the lines before it repaired and every byte after it as it was; repairing that
// again gives exactly the bytes of one repair without a stop.
TEST_P(StopTest, StopThenRepairAgainIsOneRepair) {
  const RepairCase& c = GetParam();
  const model::Repair whole = model::RepairText(c.input, c.strict, "s");
  const auto size = static_cast<uint32_t>(c.input.size());
  for (stopAtQuestion = 0;; ++stopAtQuestion) {
    SCOPED_TRACE("stop at question " + std::to_string(stopAtQuestion));
    stopQuestions = 0;
    Reported.Clear();
    GrowableView view(c.input);
    const PassResult pass = RunRepairPass(view.data.get(), size, c.strict, "s", view.Growth(), {StopAtQuestion, 1});
    if (!pass.stopped) {
      EXPECT_TRUE(pass.complete);
      EXPECT_EQ(view.Text(pass.outputLength), whole.output);
      EXPECT_GE(stopAtQuestion, static_cast<int>(whole.lineCount)) << "a boundary was never asked at";
      break;
    }
    EXPECT_FALSE(pass.complete);
    ASSERT_LT(pass.keptFrom, c.input.size());
    const std::string before = c.input.substr(0, static_cast<size_t>(pass.keptFrom));
    const model::Repair prefix = model::RepairText(before, c.strict, "s");
    const std::string stopped = view.Text(pass.outputLength);
    EXPECT_EQ(stopped, prefix.output + c.input.substr(static_cast<size_t>(pass.keptFrom)));
    // The line whose room was being measured when the stop came is logged and counted, and kept as it was.
    const size_t extra = Reported.lines.size() - prefix.badLines.size();
    EXPECT_LE(extra, 1u);
    EXPECT_EQ(pass.lineCount, prefix.lineCount + extra);
    ASSERT_LE(Reported.lines.size(), whole.badLines.size());
    EXPECT_EQ(Reported.lines, Lines(whole.badLines.begin(), whole.badLines.begin() + static_cast<long>(Reported.lines.size())));
    ASSERT_LT(Reported.titles.size(), whole.titles.size() + 1);
    EXPECT_EQ(Reported.titles, Lines(whole.titles.begin(), whole.titles.begin() + static_cast<long>(Reported.titles.size())));
    for (const std::string& title : Reported.titles) EXPECT_EQ(title.find("100%"), std::string::npos);

    GrowableView again(stopped);
    const PassResult rerun = RunRepairPass(again.data.get(), static_cast<uint32_t>(stopped.size()), c.strict, "s", again.Growth());
    EXPECT_TRUE(rerun.complete);
    EXPECT_EQ(again.Text(rerun.outputLength), whole.output);
  }
}

const RepairCase MixedCases[] = {
    // A stop after the bad first line would leave the mark's bytes at the start of the file.
    {"MarkBytesAfterABadFirstLine", "120\n\xEF\xBB\xBF.2.3.4 a\n1 1.2.3.4 b\n", "", {}, {}, 0},
    {"GoodBadAndGrowing", "1 1.2.3.4 a\r\nbad\n\n1 1.2.3.4 \r1 1.2.3.4 b c\n\n2 2.2.2.2 *\r\n1 1.2.3.4 \r", "", {}, {}, 0},
    {"GrowthLongAfterRoom", Repeat("junk\n", 3) + Repeat("1 1.2.3.4 \r", 12) + "9 9.9.9.9 z\n", "", {}, {}, 0},
    {"ZeroAfterBadLines", std::string("x\n\n1 1.2.3.4 a b\n\0" "1 1.2.3.4 c\n", 28), "", {}, {}, 0},
};
INSTANTIATE_TEST_SUITE_P(Lines, StopTest, testing::ValuesIn(LineCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Excerpt, StopTest, testing::ValuesIn(ExcerptCases), CaseName);
INSTANTIATE_TEST_SUITE_P(ZeroByte, StopTest, testing::ValuesIn(ZeroByteCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Utf8Mark, StopTest, testing::ValuesIn(Utf8MarkCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Growth, StopTest, testing::ValuesIn(GrowthCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Mixed, StopTest, testing::ValuesIn(MixedCases), CaseName);

// With the product's interval a stop asked for before the pass starts keeps the whole file as it was.
TEST(StopTest, StopBeforeTheFirstLineKeepsEverything) {
  const std::string input = "bad\n1 1.2.3.4 a\n";
  GrowableView view(input);
  Reported.Clear();
  const PassResult pass = RunRepairPass(view.data.get(), static_cast<uint32_t>(input.size()), false, "s", view.Growth(),
                                        {[] { return true; }, 0});
  EXPECT_TRUE(pass.stopped);
  EXPECT_EQ(pass.lineCount, 0u);
  EXPECT_EQ(pass.keptFrom, 0u);
  EXPECT_EQ(view.Text(pass.outputLength), input);
  EXPECT_TRUE(Reported.lines.empty());
  EXPECT_TRUE(Reported.titles.empty());
}

// The pass against the reference model (testing/model/), which shares no code with it: bytes, line
// count, log lines and titles on random files in both character sets, and behind grown output.
void ExpectRepairsAsTheModel(const std::string& input, bool strict) {
  const model::Repair expected = model::RepairText(input, strict, "f.dns");
  GrowableView view(input);
  Reported.Clear();
  const PassResult pass = RunRepairPass(view.data.get(), static_cast<uint32_t>(input.size()), strict, "f.dns", view.Growth());
  EXPECT_TRUE(pass.complete);
  const std::string repaired = view.Text(pass.outputLength);
  ASSERT_EQ(repaired.size(), expected.output.size());
  EXPECT_TRUE(repaired == expected.output);
  EXPECT_EQ(pass.lineCount, expected.lineCount);
  EXPECT_EQ(Reported.lines, expected.badLines);
  EXPECT_EQ(Reported.titles, expected.titles);
}

// Lines of every kind, changed at random: the pieces a DNS file is made of and the faults it has.
std::string RandomLine(std::mt19937& random) {
  static const char* const Names[] = {"host", "a.b-c.example.net", "*", "_sip._udp", "x~y/z#w@v", "a*b", "-.-", "Z9"};
  static const char* const Blanks[] = {" ", "\t", "  ", " \t"};
  static const char* const Ends[] = {"\n", "\r\n", "\r", "\r\r\n", ""};
  auto pick = [&](auto& list) { return std::string(list[random() % (sizeof list / sizeof *list)]); };
  auto number = [&] { return std::to_string(random() % 100000); };
  std::string line;
  switch (random() % 10) {
    case 0: return random() % 2 ? "\n" : "\r\n";
    case 1: line = number() + pick(Blanks) + number() + "." + number() + "." + number() + "." + number() + pick(Blanks); break;
    case 2: line = number() + pick(Blanks) + "1.2.3.4" + pick(Blanks) + std::string(40 + random() % 100, 'q'); break;
    default:
      line = number() + pick(Blanks) + number() + "." + number() + "." + number() + "." + number() + pick(Blanks) + pick(Names);
      if (random() % 4 == 0) line += pick(Blanks);
  }
  if (random() % 5 == 0) {  // one byte changed, to anything at all
    line[random() % line.size()] = static_cast<char>(random() % 256);
  }
  return line + (random() % 8 == 0 ? pick(Ends) : random() % 2 ? "\n" : "\r\n");
}

TEST(RepairPassDifferentialTest, MatchesTheModelOnRandomFiles) {
  const uint32_t seed = 20261218;
  std::printf("seed %u\n", seed);
  std::mt19937 random(seed);
  for (int file = 0; file < 400; ++file) {
    std::string input;
    const size_t target = file % 50 == 0 ? 4096 * (1 + random() % 3) : random() % 3000;
    while (input.size() < target) input += RandomLine(random);
    if (file % 50 == 0) input.resize(target);  // a page-multiple size, cut anywhere
    if (random() % 40 == 0) input[random() % (input.size() + 1)] = '\0';
    for (bool strict : {false, true}) ExpectRepairsAsTheModel(input, strict);
    if (HasFailure()) {
      std::printf("file %d, %zu bytes\n", file, input.size());
      return;
    }
  }
}

// Long runs of good lines, which the fast scan checks in segments side by side once a tenth of the file
// is long enough for them, broken now and then by a line of any kind (a bad one, a lone CR, a run of
// empty lines), so that bad lines fall in every segment and anywhere near where one begins.
TEST(RepairPassDifferentialTest, RareLinesOfAnyKindInLongRunsOfGoodLines) {
  std::mt19937 random(20261219);
  static const char* const Goods[] = {"123 10.20.30.40 www.host.net\n", "7 1.2.3.4 *\r\n", "99 255.0.0.1 a-b.example\r\n",
                                      "\n", "5\t6.7.8.9\t_sip._udp \n"};
  for (int file = 0; file < 4; ++file) {
    std::string input;
    const uint32_t every = file % 2 == 0 ? 20000 : 2000;  // about one line in every so many
    while (input.size() < 2000000) {
      if (random() % every != 0) {
        input += Goods[random() % 5];
      } else if (random() % 4 == 0) {
        input += std::string(1 + random() % 3, '\n');
      } else {
        input += RandomLine(random);
      }
    }
    for (bool strict : {false, true}) ExpectRepairsAsTheModel(input, strict);
    if (HasFailure()) {
      std::printf("file %d\n", file);
      return;
    }
  }
}

// Output runs ahead of the input from the first line on, then a long run of good lines follows: the
// run moves up with the rest of the input when the view grows, and arrives whole and in order.
TEST(RepairPassDifferentialTest, LongRunBehindGrownOutput) {
  std::string input;
  for (int i = 0; i < 50; ++i) input += "1 1.2.3.4 \r";
  const std::string filler = "123 10.20.30.40 www.host.net\n";
  while (input.size() < 300000) input += filler;
  input += "2 5.6.7.8 \n" + filler;
  ExpectRepairsAsTheModel(input, false);
}

}  // namespace

// A text that would lose lines and keep no record is no DNS file. Each case against the model as well,
// in a buffer of exactly its size.
struct RecordCase {
  const char* name;
  std::string bytes;
  bool keepsNoRecord;
};

class KeepsNoRecordTest : public testing::TestWithParam<RecordCase> {};

TEST_P(KeepsNoRecordTest, AsTheModelSays) {
  const RecordCase& c = GetParam();
  const std::unique_ptr<char[]> data(new char[c.bytes.size()]);
  std::memcpy(data.get(), c.bytes.data(), c.bytes.size());
  EXPECT_EQ(KeepsNoRecord(data.get(), static_cast<uint32_t>(c.bytes.size()), false), c.keepsNoRecord);
  EXPECT_EQ(model::KeepsNoRecord(c.bytes, false), c.keepsNoRecord);
}

const RecordCase RecordCases[] = {
    {"BadLinesOnly", "[fonts]\r\n[files]\r\nMAPI=1\r\n", true},
    {"BadLinesAndEmptyLines", "\r\n[fonts]\r\n\r\n\n", true},
    {"BlankLineOnly", " \n", true},
    {"EmptyLinesOnlyLoseNothing", "\n\r\n\n", false},
    {"Nothing", "", false},
    {"ARecordLine", "# hosts\n1 1.2.3.4 a\n", false},
    {"ARecordLineFarDown", std::string(2000, 'x') + "\n" + std::string(500, '\n') + "# z\n1 1.2.3.4 a\r\n", false},
    {"ASalvagedLineIsARecord", "# hosts\n1 1.2.3.4 bad name\n", false},
    {"ARecordWithoutLineEndIsSalvaged", "x\n1 1.2.3.4 a", false},
    {"Utf8MarkThenBadLines", "\xEF\xBB\xBF[fonts]\n", true},
    {"Utf8MarkThenRecord", "\xEF\xBB\xBF" "1 1.2.3.4 a\n", false},
    {"ZeroPaddingAfterBadLines", std::string("x\ny\n\0\0", 6), true},
    {"ZeroPaddingAfterEmptyLines", std::string("\n\n\0\0", 4), false},
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }
std::string RecordCaseName(const testing::TestParamInfo<RecordCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Records, KeepsNoRecordTest, testing::ValuesIn(RecordCases), RecordCaseName);
