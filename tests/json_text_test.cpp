// The JSON strings of tarnvel-cli --json: UTF-8 validity, and each byte written so that it round-trips.
#include "cli/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

struct JsonCase {
  const char* name;
  // A view with its own length, so a zero byte inside the text counts: ZeroByte passes three
  // bytes, where a plain C string would end after "a".
  std::string_view bytes;
  bool asBytes;
  std::string_view json;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the struct;
// without it a failure shows the object's raw bytes.
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<JsonCase>& info) { return info.param.name; }

class JsonStringTest : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonStringTest, Writes) {
  std::string out = "x";  // appended to, never replaced
  AppendJsonString(out, GetParam().bytes, GetParam().asBytes);
  std::string expected = "x";
  expected += GetParam().json;
  EXPECT_EQ(out, expected);
}

// Rows expecting real UTF-8 bytes avoid raw literals, which would keep \xc3 as four characters. In
// the C1 row, U+0085 and U+009B are escaped while U+00A0, just past that range, stays.
const JsonCase JsonCases[] = {
    {"Empty", ""sv, false, R"("")"sv},
    {"Plain", "zone.dns"sv, false, R"("zone.dns")"sv},
    {"QuoteAndBackslash", "a\"b\\c"sv, false, R"("a\"b\\c")"sv},
    {"ControlsAsUnicodeEscapes", "\r\n\t\x1b\x7f"sv, false, R"("\u000d\u000a\u0009\u001b\u007f")"sv},
    {"ZeroByte", "a\0b"sv, true, R"("a\u0000b")"sv},
    {"Utf8Stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"sv, false, "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""sv},
    {"C1ControlsOfUtf8Escaped", "\xc2\x85\xc2\x9b\xc2\xa0"sv, false, "\"\\u0085\\u009b\xc2\xa0\""sv},
    {"BytesAsCodePoints", "caf\xc3\xa9\xff\x80"sv, true, R"("caf\u00c3\u00a9\u00ff\u0080")"sv},
    {"BytesQuoteAndBackslash", "\"\\"sv, true, R"("\"\\")"sv},
    {"BytesPrintableStay", "1 1.2.3.4 *"sv, true, R"("1 1.2.3.4 *")"sv},
};
INSTANTIATE_TEST_SUITE_P(Strings, JsonStringTest, testing::ValuesIn(JsonCases), CaseName);

struct Utf8Case {
  const char* name;
  std::string_view bytes;
  bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }
std::string Utf8Name(const testing::TestParamInfo<Utf8Case>& info) { return info.param.name; }

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, Decides) { EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid); }

// Several rows sit on a boundary: f4 8f bf bf is U+10FFFF and valid, f4 90 80 80 would be
// U+110000. The overlong rows all spell "/" (2f) in more bytes than it needs.
const Utf8Case Utf8Cases[] = {
    {"Ascii", "zone.dns"sv, true},
    {"TwoThreeFour", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"sv, true},
    {"HighestCodePoint", "\xf4\x8f\xbf\xbf"sv, true},
    {"LoneContinuation", "\x80"sv, false},
    {"Latin1Byte", "caf\xe9"sv, false},
    {"OverlongTwo", "\xc0\xaf"sv, false},
    {"OverlongThree", "\xe0\x80\xaf"sv, false},
    {"OverlongFour", "\xf0\x80\x80\xaf"sv, false},
    {"Surrogate", "\xed\xa0\x80"sv, false},
    {"AboveTheHighest", "\xf4\x90\x80\x80"sv, false},
    {"CutShort", "\xe2\x82"sv, false},
    {"BadContinuation", "\xe2\x28\xa1"sv, false},
    {"LeadF5", "\xf5\x80\x80\x80"sv, false},
};
INSTANTIATE_TEST_SUITE_P(Bytes, Utf8Test, testing::ValuesIn(Utf8Cases), Utf8Name);

// Every byte in byte mode: one code point of the same number, decoded back by hand.
TEST(JsonStringTest, EveryByteRoundTrips) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string out;
    AppendJsonString(out, std::string(1, static_cast<char>(byte)), true);
    // No byte equals -1, so output of an unexpected shape fails the comparison below.
    int decoded = -1;
    if (out.size() == 3) decoded = static_cast<unsigned char>(out[1]);
    if (out.size() == 4 && out[1] == '\\') decoded = static_cast<unsigned char>(out[2]);
    // Two quotes and a six-character escape make eight: for byte 27 the digits at 5 and 6 are
    // "1b", read back as 27.
    if (out.size() == 8 && out.compare(0, 5, "\"\\u00") == 0) decoded = std::stoi(out.substr(5, 2), nullptr, 16);
    EXPECT_EQ(decoded, byte) << out;
    for (const char c : out) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << byte;
  }
}

}  // namespace
