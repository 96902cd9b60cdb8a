#include "repair/line_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "repair/byte_class.h"

using namespace std::literals;

namespace {

struct LineCase {
  const char* name;
  std::string_view bytes;
  bool strict, good;
  uint32_t length, nameStart;
  const char* reason;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const testing::TestParamInfo<LineCase>& info) { return info.param.name; }

class LineCheckTest : public testing::TestWithParam<LineCase> {};

// Each case is copied into a heap buffer of exactly its size: a literal's hidden zero would hide a read
// past the end, which AddressSanitizer sees only in such a buffer.
TEST_P(LineCheckTest, Checks) {
  const LineCase& c = GetParam();
  auto buffer = std::make_unique<char[]>(c.bytes.size());
  std::memcpy(buffer.get(), c.bytes.data(), c.bytes.size());
  const LineCheck check = CheckRecordLine(std::string_view(buffer.get(), c.bytes.size()), c.strict);
  EXPECT_EQ(check.good, c.good);
  EXPECT_EQ(check.length, c.length);
  EXPECT_EQ(check.nameStart, c.nameStart);
  if (c.reason == nullptr) {
    EXPECT_EQ(check.reason, nullptr);
  } else {
    ASSERT_NE(check.reason, nullptr);
    EXPECT_STREQ(check.reason, c.reason);
  }
}

const LineCase EmptyLineCases[] = {
    {"CrLf", "\r\n"sv, false, true, 2, 0, nullptr},
    {"Lf", "\n"sv, false, true, 1, 0, nullptr},
    {"CrLfBeforeMore", "\r\n1 1.2.3.4 a\n"sv, false, true, 2, 0, nullptr},
    {"LoneCr", "\rX"sv, false, false, 0, 0, "missing number at start"},
    {"CrAtEndOfData", "\r"sv, false, false, 0, 0, "missing number at start"},
    {"BlanksThenLf", "   \n"sv, false, false, 0, 0, "missing number at start"},
    {"NoData", ""sv, false, false, 0, 0, "missing number at start"},
};
INSTANTIATE_TEST_SUITE_P(EmptyLine, LineCheckTest, testing::ValuesIn(EmptyLineCases), CaseName);

const LineCase InitialNumberCases[] = {
    {"Hash", "# comment\n"sv, false, false, 0, 0, "missing number at start"},
    {"Letter", "a 1.2.3.4 a\n"sv, false, false, 0, 0, "missing number at start"},
    {"NumberAlone", "12\n"sv, false, false, 0, 0, "missing space after initial number"},
    {"LetterAfterNumber", "1x 1.2.3.4 a\n"sv, false, false, 0, 0, "missing space after initial number"},
    {"VerticalTab", "1\v1.2.3.4 a\n"sv, false, false, 0, 0, "missing space after initial number"},
    {"FormFeed", "1\f1.2.3.4 a\n"sv, false, false, 0, 0, "missing space after initial number"},
    {"LeadingZerosAnyMagnitude", "000123 300.0004.1.2 x\n"sv, false, true, 22, 20, nullptr},
};
INSTANTIATE_TEST_SUITE_P(InitialNumber, LineCheckTest, testing::ValuesIn(InitialNumberCases), CaseName);

const LineCase IpNumberCases[] = {
    {"EmptyRun", "1 1..2.3 a\n"sv, false, false, 0, 0, "misformed ip number, missing digit"},
    {"NoFirstRun", "1 .1.2.3 a\n"sv, false, false, 0, 0, "misformed ip number, missing digit"},
    {"EmptyLastRun", "1 1.2.3. a\n"sv, false, false, 0, 0, "misformed ip number, missing digit"},
    {"ThreeRuns", "1 1.2.3 a\n"sv, false, false, 0, 0, "misformed ip number, missing dot"},
    {"CommaForDot", "1 1,2.3.4 a\n"sv, false, false, 0, 0, "misformed ip number, missing dot"},
    {"FifthRun", "1 1.2.3.4.5 a\n"sv, false, false, 0, 0, "missing space after ip"},
    {"NoName", "1 1.2.3.4\r\n"sv, false, false, 0, 0, "missing space after ip"},
    {"EndsInsideIp", "1 1.2"sv, false, false, 0, 0, "misformed ip number, missing dot"},
    {"VerticalTabAfterIp", "1 1.2.3.4\va\n"sv, false, false, 0, 0, "missing space after ip"},
};
INSTANTIATE_TEST_SUITE_P(IpNumber, LineCheckTest, testing::ValuesIn(IpNumberCases), CaseName);

const LineCase NameCases[] = {
    {"BlankThenNothing", "1 1.2.3.4 \r\n"sv, false, false, 0, 10, "missing dns name"},
    {"SecondWord", "1 1.2.3.4 a b\n"sv, false, false, 0, 10, "illegal space in dns name"},
    {"BangInName", "1 1.2.3.4 a!\n"sv, false, false, 0, 10, "illegal space in dns name"},
    {"Mark", "1 1.2.3.4 *\r\n"sv, false, true, 13, 10, nullptr},
    {"MarkThenTab", "1 1.2.3.4 *\t\n"sv, false, true, 13, 10, nullptr},
    {"MarkThenLetters", "1 1.2.3.4 *abc\n"sv, false, false, 0, 10, "illegal space in dns name"},
    {"TwoMarks", "1 1.2.3.4 **\n"sv, false, false, 0, 10, "illegal space in dns name"},
    {"MarkInsideLaxName", "1 1.2.3.4 a*b\n"sv, false, true, 14, 10, nullptr},
    {"LaxPunctuation", "1 1.2.3.4 a#b@c_d~e/f*g-h.i\n"sv, false, true, 28, 10, nullptr},
    {"StrictPunctuation", "1 1.2.3.4 a#b@c_d~e/f*g-h.i\n"sv, true, false, 0, 10, "illegal space in dns name"},
    {"LaxTilde", "1 1.2.3.4 ~\n"sv, false, true, 12, 10, nullptr},
    {"StrictTilde", "1 1.2.3.4 ~\n"sv, true, false, 0, 10, "missing dns name"},
    {"StrictMark", "1 1.2.3.4 *\n"sv, true, true, 12, 10, nullptr},
    {"DotsAndHyphensLax", "1 1.2.3.4 -.-\n"sv, false, true, 14, 10, nullptr},
    {"DotsAndHyphensStrict", "1 1.2.3.4 -.-\n"sv, true, true, 14, 10, nullptr},
    {"LoneDotStrict", "1 1.2.3.4 .\n"sv, true, true, 12, 10, nullptr},
    {"HighByteInName", "1 1.2.3.4 a\xE9" "b\n"sv, false, false, 0, 10, "illegal space in dns name"},
    {"HighByteAtNameStart", "1 1.2.3.4 \xE9\n"sv, false, false, 0, 10, "missing dns name"},
    {"MixedBlanks", "1\t1.2.3.4 \t a \t\r\n"sv, false, true, 17, 12, nullptr},
    {"WideSeparators", "7  \t 10.0.0.1\t\t  host  \n"sv, false, true, 24, 17, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Name, LineCheckTest, testing::ValuesIn(NameCases), CaseName);

const LineCase LineEndCases[] = {
    {"NameAtEndOfData", "1 1.2.3.4 abc"sv, false, false, 0, 10, "illegal space in dns name"},
    {"MarkAtEndOfData", "1 1.2.3.4 *"sv, false, false, 0, 10, "illegal space in dns name"},
    {"BlankAtEndOfData", "1 1.2.3.4 a "sv, false, false, 0, 10, "illegal space in dns name"},
    {"CrCr", "1 1.2.3.4 a\r\r"sv, false, false, 0, 10, "illegal space in dns name"},
    {"CrAtEndOfData", "1 1.2.3.4 a\r"sv, false, false, 0, 10, "illegal space in dns name"},
    {"CrThenLetter", "1 1.2.3.4 a\rb\n"sv, false, false, 0, 10, "illegal space in dns name"},
    {"ZeroAfterName", "1 1.2.3.4 ab\0cd\n"sv, false, false, 0, 10, "illegal space in dns name"},
    {"ZeroBeforeName", "1 1.2.3.4 \0\n"sv, false, false, 0, 10, "missing dns name"},
    {"ZeroInIp", "1 1.2\0.3.4 a\n"sv, false, false, 0, 0, "misformed ip number, missing dot"},
    {"LfEndsOnlyTheFirstLine", "1 1.2.3.4 a\nrest"sv, false, true, 12, 10, nullptr},
};
INSTANTIATE_TEST_SUITE_P(LineEnd, LineCheckTest, testing::ValuesIn(LineEndCases), CaseName);

// The class table against predicates written without it, on every byte.
TEST(ByteClassTest, EveryByteIsInExactlyItsClasses) {
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<uint8_t>(value);
    const bool digit = value >= '0' && value <= '9';
    const bool letter = (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z');
    const bool strictName = digit || letter || value == '-' || value == '.';
    const bool laxName = strictName || (value != 0 && std::strchr("#@_~/*", value) != nullptr);
    SCOPED_TRACE(value);
    EXPECT_EQ(IsInClass(byte, DigitBit), digit);
    EXPECT_EQ(IsInClass(byte, BlankBit), value == ' ' || value == '\t');
    EXPECT_EQ(IsInClass(byte, StrictNameBit), strictName);
    EXPECT_EQ(IsInClass(byte, LaxNameBit), laxName);
  }
}

TEST(ByteClassTest, ByteAtReadsZeroAtAndPastTheEnd) {
  const std::string_view text = "ab"sv;
  EXPECT_EQ(ByteAt(text, 1), 'b');
  EXPECT_EQ(ByteAt(text, 2), 0);
  EXPECT_EQ(ByteAt(text, uint64_t{1} << 40), 0);
}

TEST(LineCheckTest, LongRunsHaveNoLimit) {
  const std::string line = std::string(5000, '9') + " " + std::string(300, '1') + ".2.3.4 " + std::string(70000, 'x') + "\n";
  const LineCheck check = CheckRecordLine(line, true);
  EXPECT_TRUE(check.good);
  EXPECT_EQ(check.length, line.size());
  EXPECT_EQ(check.nameStart, 5000u + 1 + 300 + 7);
}

}  // namespace
