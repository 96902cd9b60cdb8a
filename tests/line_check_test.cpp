#include "repair/line_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "repair/byte_class.h"
#include "repair/fast_scan/fast_scan.h"
#include "testing/line_cases.h"
#include "testing/model/reference_model.h"

using namespace std::literals;

namespace {

using namespace line_cases;

// GoogleTest accepts only letters, digits and underscores here, and a name may not repeat within
// one table.
std::string CaseName(const testing::TestParamInfo<LineCase>& info) { return info.param.name; }

class LineCheckTest : public testing::TestWithParam<LineCase> {};

// Each case is copied into a heap buffer of exactly its size: a literal's hidden zero would hide a read
// past the end, which AddressSanitizer sees only in such a buffer.
// The plain check and the one the pass calls, each held to the case.
TEST_P(LineCheckTest, Checks) {
  const LineCase& c = GetParam();
  auto buffer = std::make_unique<char[]>(c.bytes.size());
  std::memcpy(buffer.get(), c.bytes.data(), c.bytes.size());
  const std::string_view text(buffer.get(), c.bytes.size());
  for (const auto& [name, check] : {std::pair{"CheckRecordLine", CheckRecordLine(text, c.strict)},
                                    std::pair{"CheckLineInWindow", CheckLineInWindow(text, c.strict)}}) {
    SCOPED_TRACE(name);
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
}

// The first argument prefixes the test names, so different tables can reuse a case name.
INSTANTIATE_TEST_SUITE_P(EmptyLine, LineCheckTest, testing::ValuesIn(EmptyLineCases), CaseName);
INSTANTIATE_TEST_SUITE_P(InitialNumber, LineCheckTest, testing::ValuesIn(InitialNumberCases), CaseName);
INSTANTIATE_TEST_SUITE_P(IpNumber, LineCheckTest, testing::ValuesIn(IpNumberCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Name, LineCheckTest, testing::ValuesIn(NameCases), CaseName);
INSTANTIATE_TEST_SUITE_P(LineEnd, LineCheckTest, testing::ValuesIn(LineEndCases), CaseName);

// The class table against predicates written without it, on every byte.
TEST(ByteClassTest, EveryByteIsInExactlyItsClasses) {
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<uint8_t>(value);
    const bool digit = value >= '0' && value <= '9';
    const bool letter = (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z');
    const bool strictName = digit || letter || value == '-' || value == '.';
    // strchr also matches the string's closing zero, so without the first test byte 0 would count
    // as a name character.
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
  // An offset cut to 32 bits would become 0 here and read 'a'.
  EXPECT_EQ(ByteAt(text, uint64_t{1} << 40), 0);
}

TEST(LineCheckTest, LongRunsHaveNoLimit) {
  const std::string line = std::string(5000, '9') + " " + std::string(300, '1') + ".2.3.4 " + std::string(70000, 'x') + "\n";
  for (const LineCheck& check : {CheckRecordLine(line, true), CheckLineInWindow(line, true)}) {
    EXPECT_TRUE(check.good);
    EXPECT_EQ(check.length, line.size());
    EXPECT_EQ(check.nameStart, 5000u + 1 + 300 + 7);
  }
}

// The check of text, in a buffer of exactly its size, against the model's, in the character set strict
// names: a failure lists the text and the fields that differ.
testing::AssertionResult AgreesWithTheModel(const std::string& text, bool strict) {
  auto buffer = std::make_unique<char[]>(text.size());
  std::memcpy(buffer.get(), text.data(), text.size());
  const std::string_view view(buffer.get(), text.size());
  const LineCheck plain = CheckRecordLine(view, strict);
  const LineCheck check = CheckLineInWindow(view, strict);
  // The reasons compare as texts: each check has its own copy of them.
  const std::string_view plainReason = plain.reason == nullptr ? "" : plain.reason;
  if (plain.good != check.good || plain.length != check.length || plain.nameStart != check.nameStart ||
      plainReason != (check.reason == nullptr ? "" : check.reason)) {
    return testing::AssertionFailure() << testing::PrintToString(text) << (strict ? " strict" : "")
                                       << ": CheckLineInWindow differs from CheckRecordLine";
  }
  const model::Check expected = model::CheckLine(text, 0, strict);
  const std::string reason = check.reason == nullptr ? "" : check.reason;
  if (check.good == expected.good && check.length == expected.length && check.nameStart == expected.nameStart &&
      reason == expected.reason) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << testing::PrintToString(text) << (strict ? " strict" : "") << ": good "
                                     << check.good << " (model " << expected.good << "), length " << check.length
                                     << " (" << expected.length << "), name start " << check.nameStart << " ("
                                     << expected.nameStart << "), reason \"" << reason << "\" (\"" << expected.reason
                                     << "\")";
}

// Every byte value in every place of a line, at a short offset and near the 64th byte, against the
// model: the check classifies a line's first bytes many at a time, and must do so exactly as the class
// table reads each byte.
TEST(LineCheckTest, EveryByteInEveryPlaceAsTheModelSays) {
  const std::string places[] = {"@1 1.2.3.4 a\n", "1@ 1.2.3.4 a\n", "1 @1.2.3.4 a\n", "1 1@.2.3.4 a\n", "1 1.@2.3.4 a\n",
                                "1 1.2.3.4@ a\n", "1 1.2.3.4 @\n",  "1 1.2.3.4 a@\n", "1 1.2.3.4 a @\n", "1 1.2.3.4 *@\n",
                                "1 1.2.3.4 a\r@"};
  for (const std::string& place : places) {
    for (const std::string& padding : {std::string(), std::string(50, '9')}) {
      for (int value = 0; value < 256; ++value) {
        std::string text = padding + place;
        text[padding.size() + place.find('@')] = static_cast<char>(value);
        for (const bool strict : {false, true}) ASSERT_TRUE(AgreesWithTheModel(text, strict));
      }
    }
  }
}

// Lines whose end, or whose fault, falls on every offset around 64, each way a line can end, in buffers
// of exactly their size: the check copies a line's first 64 bytes and must read a longer one whole.
TEST(LineCheckTest, LinesEndingAroundTheSixtyFourthByteAsTheModelSays) {
  const std::string tails[] = {"\r\n", "\n", "\r", "", " \t\r\n", "\rx\n", " x\n", "\r\r\n", std::string(1, '\0') + "\n"};
  for (size_t length = 44; length <= 72; ++length) {
    const std::string lines[] = {
        "1 1.2.3.4 " + std::string(length - 10, 'a'),        // the name runs up to the offset
        std::string(length - 10, '7') + " 1.2.3.4 a",         // so does the initial number
        "1 1.2.3." + std::string(length - 8, '4'),            // the IP number
        "1 1.2.3.4" + std::string(length - 9, ' '),           // the blanks after it
        "1 1.2.3.4 *" + std::string(length - 11, '\t'),       // the blanks after the mark
    };
    for (const std::string& line : lines) {
      for (const std::string& tail : tails) {
        for (const bool strict : {false, true}) EXPECT_TRUE(AgreesWithTheModel(line + tail, strict));
      }
    }
  }
}

}  // namespace
