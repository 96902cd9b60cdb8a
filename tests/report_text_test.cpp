// The log line of each report event, the escaping of control characters in bytes, and of what would
// break or reorder a line in a name.
#include "repair/report_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// One row of the table: the name labels the test, the event is the input, and line is the whole
// text expected for it, without an added line end.
struct LogLineCase {
  // Becomes the end of the test's name, so GoogleTest needs letters, digits or underscores here,
  // and no two rows of one table alike.
  const char* name;
  RepairEvent event;
  std::string_view line;
};

// GoogleTest finds this by the argument's type and prints the row's name on a failure instead of
// dumping the struct's bytes.
void PrintTo(const LogLineCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<LogLineCase>& info) { return info.param.name; }

class ComposeLogLineTest : public testing::TestWithParam<LogLineCase> {};

TEST_P(ComposeLogLineTest, GivesTheLogText) {
  const LogLineCase& c = GetParam();
  const Message message = ComposeLogLine(c.event);
  // Compared by length, not up to the first zero, so a wrong length fails even where the
  // characters before it match.
  EXPECT_EQ(std::string_view(message.text, message.length), c.line);
  // The terminator stands just past the counted characters, so text also works as a C string; the
  // test of the long system text reads it that way.
  EXPECT_EQ(message.text[message.length], '\0');
}

// The excerpt and the system's text come through raw: CR, LF and percent signs stand, so neither
// may be used as a format string. The last two arguments of BadLineEvent leave no trace in the
// line. Sizes are divided by 1024 and rounded down: 49 and 1023 bytes give 0k, 2048 gives 2k, and
// 4294967295 gives 4194303k.
const LogLineCase LogLineCases[] = {
    {"OpeningShowsTheName", OpeningEvent("d1/zone.dns", "zone.dns"), "** zone.dns"sv},
    {"OpeningOfAnEmptyName", OpeningEvent("", ""), "** "sv},
    {"BadLineKeepsItsCr", BadLineEvent("2 5.6.7.8 bad name\r"sv, "illegal space in dns name", "2 5.6.7.8 "sv, "*\r\n"),
     "2 5.6.7.8 bad name\r -- illegal space in dns name"sv},
    {"DroppedLineKeepsItsLf", BadLineEvent("junk\n"sv, "missing number at start", ""sv, nullptr),
     "junk\n -- missing number at start"sv},
    {"PercentSignsStand", BadLineEvent("%s%d bad\r"sv, "missing number at start", ""sv, nullptr),
     "%s%d bad\r -- missing number at start"sv},
    {"ExcerptEndsAtItsLengthNotAtAZero", BadLineEvent("1 1.2.3.4 ab\0cd"sv.substr(0, 12), "illegal space in dns name", "1 1.2.3.4 "sv, "*\n"),
     "1 1.2.3.4 ab -- illegal space in dns name"sv},
    {"NoteStopped", NoteEvent(NoteKind::Stopped, 0), "stopped, the rest is kept as it was"sv},
    {"Grew", NoteEvent(NoteKind::GrewDuringRepair, 4096), "the file grew by 4096 bytes during the repair; they are kept as they were"sv},
    {"NotText", NoteEvent(NoteKind::NotText, 0), "not a text file, left as it was"sv},
    {"NoRecord", NoteEvent(NoteKind::NoRecord, 0), "no DNS record in the file, left as it was"sv},
    {"BackupKept", NoteEvent(NoteKind::BackupKept, 0, "zone.dns.bak"), "backup kept as zone.dns.bak"sv},
    {"Finished", EndEvent(EndKind::Finished, 3, 49, 17, false), "Finished. 3 lines, 0k, 17ms"sv},
    {"FinishedSizeRoundsDown", EndEvent(EndKind::Finished, 4294967295u, 4294967295u, 4294967295u, false),
     "Finished. 4294967295 lines, 4194303k, 4294967295ms"sv},
    {"EndStopped", EndEvent(EndKind::Stopped, 52, 2048, 0, false), "Stopped. 52 lines, 2k, 0ms"sv},
    {"Checked", EndEvent(EndKind::Checked, 2, 1023, 5, false), "Checked. 2 lines, 0k, 5ms, nothing changed"sv},
    {"FailureWithSystemText", FailureEvent("couldn't open file", "No such file or directory"),
     "couldn't open file -- No such file or directory"sv},
    {"FailureWithoutSystemText", FailureEvent("superlarge files not supported", nullptr), "superlarge files not supported"sv},
    {"WindowsSystemTextKeepsItsLineEnd", FailureEvent("couldn't map file", "The volume for a file has been externally altered so that the opened file is no longer valid.\r\n"),
     "couldn't map file -- The volume for a file has been externally altered so that the opened file is no longer valid.\r\n"sv},
};
// The prefix makes this suite Events/ComposeLogLineTest, which keeps it apart from the plain TEST
// below; GoogleTest refuses two fixture classes in one suite.
INSTANTIATE_TEST_SUITE_P(Events, ComposeLogLineTest, testing::ValuesIn(LogLineCases), CaseName);

TEST(ComposeLogLineTest, ALongSystemTextIsCutToOneLine) {
  const std::string systemText(1200, 's');
  const Message message = ComposeLogLine(FailureEvent("couldn't open file", systemText.c_str()));
  // "couldn't open file -- " takes 22 characters, so 975 of the 1200 are left in a text of 997;
  // the other 225 are dropped with no mark of the cut.
  EXPECT_EQ(message.length, 997u);
  EXPECT_EQ(std::string(message.text), "couldn't open file -- " + std::string(975, 's'));
}

struct EscapeCase {
  const char* name;
  // A view with its own length, so a row can hold a zero byte in the middle.
  std::string_view bytes;
  std::string_view escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }
std::string EscapeCaseName(const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; }

class EscapeControlsTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlsTest, MakesControlsVisible) {
  EXPECT_EQ(EscapeControls(GetParam().bytes), GetParam().escaped);
}

// Controls with a letter in C take it, the others three octal digits: 0x1B gives \033, 0x7F gives
// \177. The fixed width keeps a digit that follows from being read as part of the escape. A
// backslash is never doubled, so the result is for reading and can't be turned back: a backslash
// before an LF gives two backslashes and an n. In the last row a name with two LFs, which would
// show as three log lines, stays on one.
const EscapeCase EscapeCases[] = {
    {"Empty", ""sv, ""sv},
    {"PlainTextStays", "zone.dns - 30%"sv, "zone.dns - 30%"sv},
    {"TabStays", "1\t1.2.3.4\thost"sv, "1\t1.2.3.4\thost"sv},
    {"CrAndLf", "bad name\r\n"sv, "bad name\\r\\n"sv},
    {"LoneCrOfAnExcerpt", "x\r"sv, "x\\r"sv},
    {"LettersOfC", "\a\b\v\f"sv, "\\a\\b\\v\\f"sv},
    {"ZeroByte", "a\0b"sv, "a\\000b"sv},
    {"EscapeSequence", "\x1b]0;owned\x07\x1b[2J"sv, "\\033]0;owned\\a\\033[2J"sv},
    {"OtherControls", "\x01\x1f\x0e"sv, "\\001\\037\\016"sv},
    {"Del", "\x7f"sv, "\\177"sv},
    {"BytesFrom0x80Stay", "caf\xc3\xa9 \x80\xff\x9b"sv, "caf\xc3\xa9 \x80\xff\x9b"sv},
    {"BackslashNeverEscaped", "C:\\dns\\zone.dns"sv, "C:\\dns\\zone.dns"sv},
    {"BackslashBeforeAnEscape", "\\\n"sv, "\\\\n"sv},
    {"ForgedLogLine", "ok.dns\nFinished. 2 lines, 0k, 0ms\n** zone.dns"sv,
     "ok.dns\\nFinished. 2 lines, 0k, 0ms\\n** zone.dns"sv},
};
INSTANTIATE_TEST_SUITE_P(Bytes, EscapeControlsTest, testing::ValuesIn(EscapeCases), EscapeCaseName);

// Every byte once: exactly the controls change, and nothing escaped holds a control.
TEST(EscapeControlsTest, EveryByte) {
  // An int, because an eight-bit counter would wrap before 256 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const std::string escaped = EscapeControls(one);
    // 32 of the 256 bytes count as controls: the 31 below 0x20 other than tab, and 0x7F. Bytes
    // from 0x80 up must come back unchanged.
    const bool control = (byte < 0x20 && byte != '\t') || byte == 0x7F;
    EXPECT_EQ(escaped != one, control) << "byte " << byte;
    if (control) {
      // Fails on an empty result too, since escaped[0] is then '\0'; the loop below would pass it
      // without a check.
      EXPECT_EQ(escaped[0], '\\') << "byte " << byte;
      // A byte from 0x80 up fails whether char is signed or not: it is either negative or above
      // 0x7F.
      for (const char c : escaped) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << byte;
    }
  }
}

// A name: each case with what a terminal or a pipe gets (invalid bytes as \xNN) and what a window gets
// (invalid bytes kept, for its own conversion to mark).
struct NameCase {
  const char* name;
  std::string_view bytes;
  std::string_view escaped;
  // Differs from escaped only in the rows with malformed UTF-8; the hidden characters are escaped
  // in both modes.
  std::string_view kept;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
std::string NameCaseName(const testing::TestParamInfo<NameCase>& info) { return info.param.name; }

class EscapeNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(EscapeNameTest, ShowsWhatWouldBreakOrTurnALine) {
  // The call without a mode must give the same as InvalidUtf8::Escaped, which holds the default
  // argument in place.
  EXPECT_EQ(EscapeName(GetParam().bytes), GetParam().escaped);
  EXPECT_EQ(EscapeName(GetParam().bytes, InvalidUtf8::Escaped), GetParam().escaped);
  EXPECT_EQ(EscapeName(GetParam().bytes, InvalidUtf8::Kept), GetParam().kept);
}

// Apart from the controls, these names must pass unchanged. The neighbours lie right beside the
// escaped ranges, U+200D before U+200E or U+202F after U+202E, so a bound that is off by one fails
// here.
const NameCase TextCases[] = {
    {"Empty", ""sv, ""sv, ""sv},
    {"PlainAndTab", "zone\t1.dns"sv, "zone\t1.dns"sv, "zone\t1.dns"sv},
    {"ControlsAsInBytes", "a\r\n\x1b]0;x\a\x7f\0"sv, "a\\r\\n\\033]0;x\\a\\177\\000"sv, "a\\r\\n\\033]0;x\\a\\177\\000"sv},
    {"BackslashNeverEscaped", "C:\\dns\\xFF.dns"sv, "C:\\dns\\xFF.dns"sv, "C:\\dns\\xFF.dns"sv},
    {"LettersOfAnyScriptStay", "caf\xc3\xa9 \xd0\x96\xe6\x97\xa5 \xf0\x9f\x93\x84 \xef\xbf\xbd"sv,
     "caf\xc3\xa9 \xd0\x96\xe6\x97\xa5 \xf0\x9f\x93\x84 \xef\xbf\xbd"sv, "caf\xc3\xa9 \xd0\x96\xe6\x97\xa5 \xf0\x9f\x93\x84 \xef\xbf\xbd"sv},
    {"NeighboursOfTheHiddenStay", "\xc2\xa0\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"sv,
     "\xc2\xa0\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"sv,
     "\xc2\xa0\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"sv},  // U+00A0 U+200D U+2027 U+202F U+2065 U+206A
};
INSTANTIATE_TEST_SUITE_P(Text, EscapeNameTest, testing::ValuesIn(TextCases), NameCaseName);

const NameCase HiddenCases[] = {
    {"C1Controls", "a\xc2\x80\xc2\x85\xc2\x9b[2J\xc2\x9f"sv, "a\\u0080\\u0085\\u009B[2J\\u009F"sv, "a\\u0080\\u0085\\u009B[2J\\u009F"sv},
    {"LineAndParagraphSeparators", "ok\xe2\x80\xa8" "Finished.\xe2\x80\xa9"sv, "ok\\u2028Finished.\\u2029"sv,
     "ok\\u2028Finished.\\u2029"sv},
    {"MarksOfDirection", "\xe2\x80\x8e\xe2\x80\x8f"sv, "\\u200E\\u200F"sv, "\\u200E\\u200F"sv},
    {"EmbeddingsAndOverrides", "rtl\xe2\x80\xaagnp\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae" "exe.dns"sv,
     "rtl\\u202Agnp\\u202B\\u202C\\u202D\\u202Eexe.dns"sv, "rtl\\u202Agnp\\u202B\\u202C\\u202D\\u202Eexe.dns"sv},
    {"Isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9"sv, "\\u2066\\u2067\\u2068\\u2069"sv, "\\u2066\\u2067\\u2068\\u2069"sv},
};
INSTANTIATE_TEST_SUITE_P(Hidden, EscapeNameTest, testing::ValuesIn(HiddenCases), NameCaseName);

// Each byte of a malformed sequence is escaped by itself, and reading goes on at the next byte
// that can start a character. So in E2 80 E2 80 A8 the first two bytes become \xE2\x80 and the
// rest is still seen as U+2028. Bytes that a lax decoder would accept count as malformed: E0 82 85
// would give 0x85, ED A0 80 the surrogate 0xD800, and F4 90 80 80 gives 0x110000, one past the
// last code point.
const NameCase InvalidCases[] = {
    {"Latin1Byte", "caf\xe9.dns"sv, "caf\\xE9.dns"sv, "caf\xe9.dns"sv},
    {"LoneC1Byte", "a\x85z"sv, "a\\x85z"sv, "a\x85z"sv},  // a code page's byte, not U+0085: no control on a UTF-8 terminal
    {"ContinuationAlone", "\x80\xbf"sv, "\\x80\\xBF"sv, "\x80\xbf"sv},
    {"NeverALead", "\xc0\xc1\xf5\xff"sv, "\\xC0\\xC1\\xF5\\xFF"sv, "\xc0\xc1\xf5\xff"sv},
    {"Overlong", "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf"sv, "\\xC0\\xAF\\xE0\\x80\\xAF\\xF0\\x80\\x80\\xAF"sv,
     "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf"sv},
    {"OverlongOfANextLine", "\xe0\x82\x85"sv, "\\xE0\\x82\\x85"sv, "\xe0\x82\x85"sv},
    {"Surrogate", "\xed\xa0\x80"sv, "\\xED\\xA0\\x80"sv, "\xed\xa0\x80"sv},
    {"AboveTheLastCodePoint", "\xf4\x90\x80\x80"sv, "\\xF4\\x90\\x80\\x80"sv, "\xf4\x90\x80\x80"sv},
    {"CutShortAtTheEnd", "a\xe2\x80"sv, "a\\xE2\\x80"sv, "a\xe2\x80"sv},
    {"CutShortBeforeASeparator", "\xe2\x80\xe2\x80\xa8"sv, "\\xE2\\x80\\u2028"sv, "\xe2\x80\\u2028"sv},
    {"CutShortBeforeAControl", "\xc2\n"sv, "\\xC2\\n"sv, "\xc2\\n"sv},
};
INSTANTIATE_TEST_SUITE_P(Invalid, EscapeNameTest, testing::ValuesIn(InvalidCases), NameCaseName);

// Every code point of one to three bytes, and a sample of four: an escaped name is printable ASCII or
// well-formed UTF-8 with no hidden character left, and what stays unescaped is the input's own bytes.
TEST(EscapeNameTest, NothingHiddenSurvives) {
  // The expected set, written out apart from EscapeName. Tab falls under code < 0x20 here, so the
  // loop has to except it.
  const auto hidden = [](char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x200E || code == 0x200F || code == 0x2028 ||
           code == 0x2029 || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
  };
  // Plain UTF-8 encoding, with no check for surrogates; the caller leaves them out. U+2028 gives
  // E2 80 A8: 0x2028 >> 12 is 2, the middle six bits are 0 and the low six are 0x28.
  const auto encode = [](char32_t code) {
    std::string out;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
  };
  // Steps by one up to U+10000, then by 1023. The rest of the range is 1048575, or 1025 steps of
  // 1023, so the last sample is exactly U+10FFFF. A step just short of 1024 also changes the low
  // bits from sample to sample.
  for (char32_t code = 0; code <= 0x10FFFF; code += code < 0x10000 ? 1 : 0x3FF) {
    // Surrogates have no valid UTF-8 form. Their bytes would be escaped as malformed, while the
    // check below would expect them unchanged.
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    const std::string bytes = encode(code);
    const std::string escaped = EscapeName(bytes);
    if (code == '\t' || !hidden(code)) {
      // Also catches a well-formed character taken for a malformed one, since the default mode
      // would turn its bytes into \xNN. The cast makes the stream write the code as a number.
      EXPECT_EQ(escaped, bytes) << "U+" << std::hex << static_cast<uint32_t>(code);
    } else {
      EXPECT_EQ(escaped[0], '\\') << "U+" << std::hex << static_cast<uint32_t>(code);
      for (const char c : escaped) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "U+" << std::hex << static_cast<uint32_t>(code);
    }
  }
}

}  // namespace
