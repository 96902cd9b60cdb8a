/*
 * Checks which bytes count as text and where text begins after a UTF-8 mark. Two tables, one for
 * each answer, feed one parameterized test that copies a row's bytes to the heap and compares the
 * result of IsTextFile with the row's flag. TextStart is called directly, with the length given
 * beside each literal.
 */
#include "repair/text_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;

struct TextCase {
  const char* name;
  // Rows with a zero byte need the s suffix, as a plain literal is copied only up to its first
  // zero.
  std::string bytes;
  bool text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<TextCase>& info) { return info.param.name; }

class TextFileTest : public testing::TestWithParam<TextCase> {};

// In a heap buffer of exactly its size, so a read past the data is a fault the sanitizers see.
TEST_P(TextFileTest, Judges) {
  const TextCase& c = GetParam();
  std::unique_ptr<char[]> data(new char[c.bytes.size() + 1]);  // never empty, for new[]
  std::memcpy(data.get(), c.bytes.data(), c.bytes.size());
  EXPECT_EQ(IsTextFile(data.get(), static_cast<uint32_t>(c.bytes.size())), c.text);
}

// Zeros are accepted as a tail of any length shown here, even as the whole file.
const TextCase TextCases[] = {
    {"Empty", "", true},
    {"Lines", "1 1.2.3.4 a\r\n2 5.6.7.8 *\r\n", true},
    {"HighBytes", "1 1.2.3.4 \xE9\xFF\xFE\n", true},
    {"Utf8Mark", "\xEF\xBB\xBF" "1 1.2.3.4 a\n", true},
    {"OneZero", "\0"s, true},
    {"ZeroPadding", "1 1.2.3.4 a\n"s + std::string(1000, '\0'), true},
    {"ZeroLast", "1 1.2.3.4 a\n\0"s, true},
    {"LoneFf", "\xFF", true},
    {"FfFeLater", "1\xFF\xFE\n", true},
};
INSTANTIATE_TEST_SUITE_P(Text, TextFileTest, testing::ValuesIn(TextCases), CaseName);

// Either a two-byte UTF-16 mark at the start or a nonzero byte after a zero is enough. In
// ByteAfterPaddingOfWholeBlocks 512 zeros stand between the a and the LF.
const TextCase NotTextCases[] = {
    {"Utf16LittleEndMark", "\xFF\xFE", false},
    {"Utf16BigEndMark", "\xFE\xFF", false},
    {"Utf16WithoutZero", "\xFF\xFE\x16\x04\x28\x20", false},
    {"Utf16WithoutMark", "1\0 \0"s, false},
    {"ZeroThenLine", "1 1.2.3.4 a\n\0" "2 1.1.1.1 b\n"s, false},
    {"ZeroFirst", "\0x"s, false},
    {"ByteAfterLongPadding", "1 1.2.3.4 a\n"s + std::string(1000, '\0') + "x", false},
    {"ByteAfterPaddingOfWholeBlocks", "a\0"s + std::string(511, '\0') + "\n", false},
    {"Executable", "MZ\x90\0\x03\0\0\0"s, false},
    {"Archive", "PK\x03\x04\x0a\0\0\0\0\0\x21\0"s, false},
};
INSTANTIATE_TEST_SUITE_P(NotText, TextFileTest, testing::ValuesIn(NotTextCases), CaseName);

// The result is 3 after a whole mark at offset 0, otherwise 0. The literals are split because \xBF
// would take the 1 as another hex digit.
TEST(TextStartTest, AfterAUtf8MarkOnly) {
  EXPECT_EQ(TextStart("\xEF\xBB\xBF" "1", 4), 3u);
  EXPECT_EQ(TextStart("\xEF\xBB\xBF", 3), 3u);
  EXPECT_EQ(TextStart("\xEF\xBB", 2), 0u);
  EXPECT_EQ(TextStart("\xEF\xBB\xBE" "1", 4), 0u);
  EXPECT_EQ(TextStart("1\xEF\xBB\xBF", 4), 0u);
  EXPECT_EQ(TextStart("", 0), 0u);
}

}  // namespace
