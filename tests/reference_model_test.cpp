// The reference model checked against the documented examples of the line check and the
// repair, so that agreement with the model means agreement with the rules.
#include "reference_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/line_cases.h"

using namespace std::string_literals;

namespace {

using namespace line_cases;

// Names each case in the test output by its own name rather than by its index. GoogleTest accepts
// only letters, digits and underscores here, and a name may not occur twice within one group
// below.
std::string CaseName(const testing::TestParamInfo<LineCase>& info) { return info.param.name; }

// The same documented cases as the line check's own test (testing/line_cases.h).
class ModelLineCheckTest : public testing::TestWithParam<LineCase> {};

TEST_P(ModelLineCheckTest, Checks) {
  const LineCase& c = GetParam();
  const model::Check check = model::CheckLine(std::string(c.bytes), 0, c.strict);
  EXPECT_EQ(check.good, c.good);
  EXPECT_EQ(check.length, c.length);
  EXPECT_EQ(check.nameStart, c.nameStart);
  // A case without a reason holds a null pointer, which must become an empty text before it is
  // compared.
  EXPECT_EQ(check.reason, c.reason == nullptr ? "" : c.reason);
}

// The group's name becomes a prefix, as in EmptyLine/ModelLineCheckTest.Checks/, so a failure
// shows which kind of line broke.
INSTANTIATE_TEST_SUITE_P(EmptyLine, ModelLineCheckTest, testing::ValuesIn(EmptyLineCases), CaseName);
INSTANTIATE_TEST_SUITE_P(InitialNumber, ModelLineCheckTest, testing::ValuesIn(InitialNumberCases), CaseName);
INSTANTIATE_TEST_SUITE_P(IpNumber, ModelLineCheckTest, testing::ValuesIn(IpNumberCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Name, ModelLineCheckTest, testing::ValuesIn(NameCases), CaseName);
INSTANTIATE_TEST_SUITE_P(LineEnd, ModelLineCheckTest, testing::ValuesIn(LineEndCases), CaseName);

// The check starts at offset 2, behind "xx". The length counts from there and includes the LF but
// nothing of "rest": 11 bytes of text and 1 of line end give 12.
TEST(ReferenceModel, ChecksALineInTheMiddleOfTheData) {
  const std::string data = "xx1 1.2.3.4 a\nrest";
  const model::Check check = model::CheckLine(data, 2, false);
  EXPECT_TRUE(check.good);
  EXPECT_EQ(check.length, 12u);
}

// The lines take 16, 20 and 13 bytes, 49 in all; the salvaged one shrinks to 13, which gives 42.
TEST(ReferenceModel, RepairsTheHostsExample) {
  const std::string input = "1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n";
  ASSERT_EQ(input.size(), 49u);
  const model::Repair repair = model::RepairText(input, false, "hosts.txt");
  EXPECT_EQ(repair.output, "1 1.2.3.4 host\r\n2 5.6.7.8 *\r\n3 9.9.9.9 *\r\n");
  EXPECT_EQ(repair.output.size(), 42u);
  // The excerpt ends with the CR; the LF behind it is left out.
  EXPECT_EQ(repair.badLines, std::vector<std::string>{"2 5.6.7.8 bad name\r -- illegal space in dns name"});
  // Tenths follow the offset in the input, rounded down: 16 of 49 is 32%, 36 of 49 is 73%, then
  // the end.
  EXPECT_EQ(repair.titles, (std::vector<std::string>{"hosts.txt - 30%", "hosts.txt - 70%", "hosts.txt - 100%"}));
  EXPECT_EQ(repair.lineCount, 3u);
  EXPECT_EQ(model::FileLog(input, false, "hosts.txt", 7),
            (std::vector<std::string>{"** hosts.txt", "2 5.6.7.8 bad name\r -- illegal space in dns name",
                                      "Finished. 3 lines, 0k, 7ms"}));
}

// The texts are std::string so that they can hold zero bytes.
struct RepairCase {
  std::string input;
  std::string output;
  uint32_t lineCount;
  std::vector<std::string> badLines;
};

// A fault before the name drops the line, while one in the name puts * in its place. LFs directly
// after a bad line go with it uncounted, so "x\n\n\n" is one line. An excerpt holds at most 100
// bytes, line end included: 99 x still show the LF, 100 do not. A zero byte ends the text. The s
// suffix keeps such bytes, and the literal is split after \0 because "\02" would be read as one
// octal escape.
const std::vector<RepairCase> RepairCases = {
    {"1 1.2.3.4 a\n2 1.1.1.1 b\n", "1 1.2.3.4 a\n2 1.1.1.1 b\n", 2, {}},
    {"1 1.2.3.4\r\n2 1.1.1.1 b\r\n", "2 1.1.1.1 b\r\n", 2, {"1 1.2.3.4\r -- missing space after ip"}},
    {"x\n\n\n1 1.2.3.4 a\n", "1 1.2.3.4 a\n", 2, {"x\n -- missing number at start"}},
    {"x\r\n\r\n1 1.2.3.4 a\r\n", "\r\n1 1.2.3.4 a\r\n", 3, {"x\r -- missing number at start"}},
    {"x\ry\n", "", 2, {"x\r -- missing number at start", "y\n -- missing number at start"}},
    {"1 1.2.3.4 host\r2 1.1.1.1 b\r", "1 1.2.3.4 *\r\n2 1.1.1.1 *\r\n", 2,
     {"1 1.2.3.4 host\r -- illegal space in dns name", "2 1.1.1.1 b\r -- illegal space in dns name"}},
    {"1 1.2.3.4 abc", "1 1.2.3.4 *\n", 1, {"1 1.2.3.4 abc -- illegal space in dns name"}},
    {std::string(150, 'x') + "\n", "", 1, {std::string(100, 'x') + " -- missing number at start"}},
    {std::string(99, 'x') + "\n", "", 1, {std::string(99, 'x') + "\n -- missing number at start"}},
    {std::string(100, 'x') + "\n", "", 1, {std::string(100, 'x') + " -- missing number at start"}},
    {"1 1.2.3.4 a\n\0" "2 1.1.1.1 b\n"s, "1 1.2.3.4 a\n", 1, {}},
    {"1 1.2.3.4 ab\0" "cd\n2 1.1.1.1 b\n"s, "1 1.2.3.4 *\n", 1, {"1 1.2.3.4 ab -- illegal space in dns name"}},
    {"%s%d bad\r\n", "", 1, {"%s%d bad\r -- missing number at start"}},
    {"1 1.2.3.4 \r\n2 1.1.1.1 b\r\n", "1 1.2.3.4 *\r\n2 1.1.1.1 b\r\n", 2, {"1 1.2.3.4 \r -- missing dns name"}},
    {"1 1.2.3.4 ", "1 1.2.3.4 *\n", 1, {"1 1.2.3.4  -- missing dns name"}},
    {"\0"s, "", 0, {}},
};

TEST(ReferenceModel, RepairsTheSpecFiles) {
  for (const RepairCase& c : RepairCases) {
    // The cases have no names, so a failure is traced by its input.
    SCOPED_TRACE(testing::PrintToString(c.input));
    const model::Repair repair = model::RepairText(c.input, false, "f");
    EXPECT_EQ(repair.output, c.output);
    EXPECT_EQ(repair.lineCount, c.lineCount);
    EXPECT_EQ(repair.badLines, c.badLines);
  }
}

// Each line is 12 of 12000 bytes, so every hundredth line completes a tenth and the lines between
// must add no title.
TEST(ReferenceModel, ShowsTenthsAtMostOnceEach) {
  std::string input;
  for (int i = 0; i < 1000; ++i) input += "1 1.2.3.4 a\n";
  const model::Repair repair = model::RepairText(input, false, "z");
  // Stops the test on a wrong count, as the loop below would otherwise index past the end.
  ASSERT_EQ(repair.titles.size(), 10u);
  for (size_t tenth = 1; tenth <= 10; ++tenth) EXPECT_EQ(repair.titles[tenth - 1], "z - " + std::to_string(tenth * 10) + "%");
}

// The first line takes 111 of 123 bytes, which is already 90%, so the titles for 10% to 80% never
// appear.
TEST(ReferenceModel, SkipsTenthsThatOneLongLineJumpsOver) {
  const std::string input = "1 1.2.3.4 " + std::string(100, 'a') + "\n1 1.2.3.4 b\n";
  const model::Repair repair = model::RepairText(input, false, "z");
  EXPECT_EQ(repair.titles, (std::vector<std::string>{"z - 90%", "z - 100%"}));
}

TEST(ReferenceModel, FinishLineRoundsKilobytesDown) {
  EXPECT_EQ(model::FinishLine(3, 2047, 12), "Finished. 3 lines, 1k, 12ms");
  // The largest 32-bit size is one byte short of 4194304k, so rounding up or to the nearest would
  // show here.
  EXPECT_EQ(model::FinishLine(0, uint64_t{4294967295u}, 0), "Finished. 0 lines, 4194303k, 0ms");
}

}  // namespace
