// The log line of each report event, and the escaping of control characters.
#include "repair/report_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

struct LogLineCase {
  const char* name;
  RepairEvent event;
  std::string_view line;
};

void PrintTo(const LogLineCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<LogLineCase>& info) { return info.param.name; }

class ComposeLogLineTest : public testing::TestWithParam<LogLineCase> {};

TEST_P(ComposeLogLineTest, GivesTheLogText) {
  const LogLineCase& c = GetParam();
  const Message message = ComposeLogLine(c.event);
  EXPECT_EQ(std::string_view(message.text, message.length), c.line);
  EXPECT_EQ(message.text[message.length], '\0');
}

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
INSTANTIATE_TEST_SUITE_P(Events, ComposeLogLineTest, testing::ValuesIn(LogLineCases), CaseName);

TEST(ComposeLogLineTest, ALongSystemTextIsCutToOneLine) {
  const std::string systemText(1200, 's');
  const Message message = ComposeLogLine(FailureEvent("couldn't open file", systemText.c_str()));
  EXPECT_EQ(message.length, 997u);
  EXPECT_EQ(std::string(message.text), "couldn't open file -- " + std::string(975, 's'));
}

struct EscapeCase {
  const char* name;
  std::string_view bytes;
  std::string_view escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }
std::string EscapeName(const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; }

class EscapeControlsTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlsTest, MakesControlsVisible) {
  EXPECT_EQ(EscapeControls(GetParam().bytes), GetParam().escaped);
}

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
INSTANTIATE_TEST_SUITE_P(Bytes, EscapeControlsTest, testing::ValuesIn(EscapeCases), EscapeName);

// Every byte once: exactly the controls change, and nothing escaped holds a control.
TEST(EscapeControlsTest, EveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const std::string escaped = EscapeControls(one);
    const bool control = (byte < 0x20 && byte != '\t') || byte == 0x7F;
    EXPECT_EQ(escaped != one, control) << "byte " << byte;
    if (control) {
      EXPECT_EQ(escaped[0], '\\') << "byte " << byte;
      for (const char c : escaped) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << byte;
    }
  }
}

}  // namespace
