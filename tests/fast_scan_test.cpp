// The fast scan against the step-by-step check: from a line start it passes over exactly the lines the
// check calls good, each with the check's length, up to the first bad line, stop or the end of the text;
// and reading on past bad lines (ScanSteps), it leaves to the check exactly the bad lines, each up to
// where the pass goes on after it. (RunRepairPass, which uses both, meets the
// reference model on random files in repair_pass_test.cpp.)
#include "repair/fast_scan/fast_scan.h"

#include "repair/fast_scan/fast_scan_variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "repair/line_check.h"

namespace {

using namespace std::string_literals;

// Data in a heap buffer of exactly its size, so that a read past the end is a fault AddressSanitizer sees.
struct ExactBuffer {
  explicit ExactBuffer(std::string_view bytes) : size(static_cast<uint32_t>(bytes.size())), data(new char[bytes.size()]) {
    std::memcpy(data.get(), bytes.data(), bytes.size());
  }
  uint32_t size;
  std::unique_ptr<char[]> data;
};

// The step-by-step check's walk over text: the start of every line, and after the last one the end.
std::vector<uint32_t> LineStarts(std::string_view text, bool strict) {
  std::vector<uint32_t> starts;
  uint32_t position = 0;
  while (position < text.size() && text[position] != '\0') {
    starts.push_back(position);
    const std::string_view rest = text.substr(position);
    const LineCheck check = CheckRecordLine(rest, strict);
    if (check.good) {
      position += check.length;
    } else {
      const size_t end = rest.find_first_of("\r\n"s + '\0');
      position += end == std::string_view::npos ? static_cast<uint32_t>(rest.size()) : static_cast<uint32_t>(end + 1);
    }
  }
  starts.push_back(position);
  return starts;
}

// From line starts[first] on, to stop: every line a build passes over is good, with the check's length;
// the run ends on a line start, and stops short of stop only at a line the check calls bad, or at one
// that the scan leaves to the check because it lies in the last window of the data.
void ExpectRunAgreesWithCheck(const ExactBuffer& buffer, const std::vector<uint32_t>& starts, size_t first,
                              uint32_t stop, bool strict) {
  const ScanVariantList builds = AvailableScans();
  for (const ScanVariant& build : std::span(builds.variants, builds.count)) {
    const GoodRun run = build.scan(buffer.data.get(), buffer.size, starts[first], stop, strict);
    size_t line = first;
    while (line + 1 < starts.size() && starts[line] < run.end) {
      const std::string_view rest(buffer.data.get() + starts[line], buffer.size - starts[line]);
      const LineCheck check = CheckRecordLine(rest, strict);
      ASSERT_TRUE(check.good) << build.name << " passed over a bad line at " << starts[line] << ": "
                              << rest.substr(0, rest.find('\n'));
      ASSERT_EQ(starts[line + 1] - starts[line], check.length) << build.name << " at " << starts[line];
      ASSERT_LT(starts[line], stop) << build.name;
      ++line;
    }
    ASSERT_EQ(run.end, starts[line]) << build.name << " ended inside a line, from " << starts[first];
    ASSERT_EQ(run.lines, line - first) << build.name << " from " << starts[first];
    // The masks decide every line exactly, whatever its length and wherever it ends: the run stops only
    // at a bad line, at stop, or at the end of the text.
    if (line + 1 < starts.size() && run.end < stop) {
      const std::string_view rest(buffer.data.get() + run.end, buffer.size - run.end);
      EXPECT_FALSE(CheckRecordLine(rest, strict).good) << build.name << " left a good line at " << run.end;
    }
  }
}

// Where the pass goes on after the line at position, by its own rules: past a good line by the check's
// length; past a bad one up to and including its first CR or LF, with every LF right after it. A zero
// byte ends a bad line where it stands, and with it the text.
uint32_t PassLineEnd(std::string_view text, uint32_t position, bool strict) {
  const LineCheck check = CheckRecordLine(text.substr(position), strict);
  if (check.good) return position + check.length;
  const size_t end = text.find_first_of("\r\n"s + '\0', position);
  if (end == std::string_view::npos) return static_cast<uint32_t>(text.size());
  if (text[end] == '\0') return static_cast<uint32_t>(end);
  auto next = static_cast<uint32_t>(end + 1);
  while (next < text.size() && text[next] == '\n') ++next;
  return next;
}

// Whether a line begins at position whatever the lines before it were: it follows an LF and is no LF.
bool SureLineStart(std::string_view text, uint32_t position) {
  return position > 0 && position < text.size() && text[position - 1] == '\n' && text[position] != '\n';
}

// One build's ScanSteps from start, a line start, to stop with room for capacity steps, stretch by
// stretch against the check: the good lines from where the stretch begins, each below stop; then, but
// in the last stretch, a bad line, up to where the pass goes on after it (or, after one that a zero
// byte ends, somewhere later). The last stretch stops short of stop and of the end only at a line the check must take (a
// bad one, or the zero byte that ends the text), unless the room ran out. left: where it ends.
void ExpectStepsAgreeWithCheck(const ScanVariant& build, const ExactBuffer& buffer, uint32_t start, uint32_t stop,
                               uint32_t capacity, bool strict, uint32_t& left) {
  const auto call = [&] {
    return testing::Message() << build.name << " from " << start << " to " << stop << ", room " << capacity << ": ";
  };
  const std::string_view text(buffer.data.get(), buffer.size);
  const uint32_t end = std::min(stop, buffer.size);
  std::vector<ScanStep> steps(capacity);  // exactly the room: a step written past it is a fault ASan sees
  const uint32_t count = build.steps(buffer.data.get(), buffer.size, start, stop, strict, steps.data(), capacity);
  ASSERT_GE(count, 1u) << call();
  ASSERT_LE(count, capacity) << call();
  uint32_t begin = start;
  for (uint32_t j = 0; j < count; ++j) {
    const ScanStep step = steps[j];
    uint32_t position = begin;
    for (uint32_t line = 0; line < step.lines; ++line) {
      ASSERT_LT(position, end) << call() << "stretch " << j << " counts a line at or past stop or the end";
      const LineCheck check = CheckRecordLine(text.substr(position), strict);
      ASSERT_TRUE(check.good) << call() << "stretch " << j << " passes over a bad line at " << position << ": "
                              << text.substr(position, 40);
      position += check.length;
    }
    ASSERT_EQ(position, step.goodEnd) << call() << "stretch " << j << " from " << begin << ", " << step.lines
                                      << " lines";
    if (j + 1 == count) {
      ASSERT_EQ(step.checkEnd, step.goodEnd) << call() << "the last stretch leaves lines to the check";
      if (count < capacity && position < end) {
        EXPECT_FALSE(CheckRecordLine(text.substr(position), strict).good)
            << call() << "stopped at a good line at " << position;
      }
      left = position;
      return;
    }
    ASSERT_LT(step.goodEnd, step.checkEnd) << call() << "stretch " << j << " of good lines only is not the last";
    ASSERT_LE(step.checkEnd, stop) << call() << "stretch " << j;
    // The bad line alone, up to where the pass goes on after it; past that only where a zero byte ends
    // the bad line, and the text.
    const uint32_t afterBad = PassLineEnd(text, step.goodEnd, strict);
    if (step.checkEnd != afterBad) {
      ASSERT_TRUE(afterBad < step.checkEnd && text[afterBad] == '\0')
          << call() << "stretch " << j << " leaves more than its bad line, up to " << step.checkEnd;
    }
    EXPECT_FALSE(CheckRecordLine(text.substr(position), strict).good)
        << call() << "stretch " << j << " leaves a good line at " << position;
    while (position < step.checkEnd && text[position] != '\0') position = PassLineEnd(text, position, strict);
    ASSERT_TRUE(position == step.checkEnd || text[position] == '\0')
        << call() << "stretch " << j << ": the pass's lines from " << step.goodEnd << " end at " << position
        << ", not " << step.checkEnd;
    begin = step.checkEnd;
  }
}

// Walks text line by line with the step-by-step check and, at every line start, asks each build of
// the fast scan for that one line, and for every line to the end of the data: it passes over exactly
// the lines the check calls good.
void ExpectScanAgreesWithCheck(std::string_view text, bool strict) {
  const ExactBuffer buffer(text);
  const ScanVariantList builds = AvailableScans();
  const std::vector<uint32_t> starts = LineStarts(text, strict);
  for (size_t first = 0; first + 1 < starts.size(); ++first) {
    ExpectRunAgreesWithCheck(buffer, starts, first, buffer.size, strict);
    if (first % 7 == 0) ExpectRunAgreesWithCheck(buffer, starts, first, starts[first] + 150, strict);
    // Reading on past bad lines for some 600 bytes, to the end of the data from the last lines, or to
    // a stop in a line: with the room for steps the pass has, or with room for 1 to 3 steps.
    const uint32_t stop = first % 7 == 0 ? starts[first] + 150 : std::min(buffer.size, starts[first] + 600);
    const uint32_t capacity = first % 2 == 0 ? ScanStepRoom : static_cast<uint32_t>(1 + first / 2 % 3);
    for (const ScanVariant& build : std::span(builds.variants, builds.count)) {
      uint32_t left = 0;
      ExpectStepsAgreeWithCheck(build, buffer, starts[first], stop, capacity, strict, left);
    }
  }
  uint32_t position = 0;
  while (position < buffer.size && buffer.data[position] != '\0') {
    const std::string_view rest(buffer.data.get() + position, buffer.size - position);
    const LineCheck check = CheckRecordLine(rest, strict);
    for (const ScanVariant& build : std::span(builds.variants, builds.count)) {
      const GoodRun run = build.scan(buffer.data.get(), buffer.size, position, position + 1, strict);
      EXPECT_EQ(run.lines, check.good ? 1u : 0u) << build.name << " at " << position << ": " << rest.substr(0, rest.find('\n'));
      EXPECT_EQ(run.end - position, check.good ? check.length : 0u) << build.name << " at " << position;
    }
    if (check.good) {
      position += check.length;
    } else {
      const size_t end = rest.find_first_of("\r\n"s + '\0');
      position += end == std::string_view::npos ? static_cast<uint32_t>(rest.size()) : static_cast<uint32_t>(end + 1);
    }
  }
}

// A good line of 28 bytes with LF, to stand before and after the line under test.
const std::string Filler = "123 10.20.30.40 www.host.net\n";

std::string Fill(size_t bytes) {
  std::string text;
  while (text.size() + Filler.size() <= bytes) text += Filler;
  text += std::string(bytes - text.size(), '\n');  // empty lines make up the rest
  return text;
}

struct ScanCase {
  const char* name;
  std::string line;  // with its line end, if any
  bool strict;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

std::string Long(char c, size_t count) { return std::string(count, c); }

const ScanCase ScanCases[] = {
    {"Plain", "1 1.2.3.4 host\n", false},
    {"PlainCrLf", "1 1.2.3.4 host\r\n", false},
    {"Mark", "1 1.2.3.4 *\r\n", false},
    {"MarkStrict", "1 1.2.3.4 *\n", true},
    {"MarkAndTrailingBlanks", "1 1.2.3.4 *\t \r\n", false},
    {"Tabs", "1\t1.2.3.4 \t a \t\r\n", false},
    {"LongRuns", "000123 300.0004.1.2 x\n", false},
    {"LaxPunctuation", "1 1.2.3.4 a#b@c_d~e/f*g-h.i\n", false},
    {"LaxPunctuationStrict", "1 1.2.3.4 a#b@c_d~e/f*g-h.i\n", true},
    {"SlashStrict", "1 1.2.3.4 a/b\n", true},
    {"TildeAloneStrict", "1 1.2.3.4 ~\n", true},
    {"DotsAndDashes", "1 1.2.3.4 -.-\n", true},
    {"EmptyLf", "\n", false},
    {"EmptyCrLf", "\r\n", false},
    {"LoneCr", "\rX\n", false},
    {"Blanks", "   \n", false},
    {"Comment", "# 1 1.2.3.4 a\n", false},
    {"NoSpaceAfterNumber", "1x 1.2.3.4 a\n", false},
    {"NumberAlone", "12\n", false},
    {"EmptyRun", "1 1..2.3 a\n", false},
    {"ThreeRuns", "1 1.2.3 a\n", false},
    {"ThreeRunsThenDotName", "1 1.2.34 .\n", false},  // the name's dot is no third dot of the IP number
    {"TwoRunsThenDottedName", "1 1.2 .a.b\n", false},
    {"LeadingDot", "1 .1.2.3.4 a\n", false},
    {"TrailingDot", "1 1.2.3.4. a\n", false},
    {"DotInNumber", "1.5 1.2.3.4 a\n", false},
    {"FifthRun", "1 1.2.3.4.5 a\n", false},
    {"NoName", "1 1.2.3.4\r\n", false},
    {"EmptyName", "1 1.2.3.4 \r\n", false},
    {"SecondWord", "1 1.2.3.4 a b\n", false},
    {"Bang", "1 1.2.3.4 a!\n", false},
    {"MarkThenName", "1 1.2.3.4 *abc\n", false},
    {"TwoMarks", "1 1.2.3.4 **\n", false},
    {"MarkThenNameStrict", "1 1.2.3.4 *a\n", true},
    {"HighByte", "1 1.2.3.4 a\xe9" "b\n", false},
    {"HighByteAtNameStart", "1 1.2.3.4 \xe9\n", false},
    {"CrCrLf", "1 1.2.3.4 a\r\r\n", false},
    {"LoneCrEnd", "1 1.2.3.4 a\rb\n", false},
    {"VerticalTab", "1\v1.2.3.4 a\n", false},
    {"FormFeedAfterIp", "1 1.2.3.4\fa\n", false},
    {"ZeroInName", "1 1.2.3.4 a\0b\n"s, false},
    {"Backtick", "1 1.2.3.4 a`b\n", false},
    {"Caret", "1 1.2.3.4 a^b\n", false},
    {"Delete", "1 1.2.3.4 a\x7f" "b\n", false},
    {"AtSignLax", "1 1.2.3.4 @\n", false},
    {"BracketsAndColon", "1 1.2.3.4 [a]:b\n", false},
    // Lines longer than one window, with the fault or the end in every place.
    {"LongName", "1 1.2.3.4 " + Long('a', 200) + "\r\n", false},
    {"LongNameStrict", "1 1.2.3.4 " + Long('b', 150) + "\n", true},
    {"LongNameLaxByteLate", "1 1.2.3.4 " + Long('c', 100) + "_x\n", false},
    {"LongNameStrictByteLate", "1 1.2.3.4 " + Long('c', 100) + "_x\n", true},
    {"LongNameBadByteLate", "1 1.2.3.4 " + Long('d', 90) + "!\n", false},
    {"LongNameSecondWordLate", "1 1.2.3.4 " + Long('e', 70) + " f\n", false},
    {"LongTrailingBlanks", "1 1.2.3.4 g" + Long(' ', 130) + "\r\n", false},
    {"LongTrailingBlanksThenWord", "1 1.2.3.4 g" + Long(' ', 130) + "h\n", false},
    {"LongNameLoneCr", "1 1.2.3.4 " + Long('i', 100) + "\r\n"s.substr(0, 1) + "j\n", false},
    {"LongNumber", Long('7', 80) + " 1.2.3.4 k\n", false},
    {"LongBlanksBeforeName", "1 1.2.3.4" + Long('\t', 70) + "l\n", false},
    {"LongMarkLine", "1 1.2.3.4 *" + Long(' ', 90) + "\n", false},
    {"LongIpRun", "1 1.2.3." + Long('4', 60) + " m\n", false},
};

class FastScanTest : public testing::TestWithParam<ScanCase> {};

// The line in the middle of good lines, at the very end of the data (with and without its line end),
// and ending exactly at a page-multiple size, each in a buffer of exactly that size.
TEST_P(FastScanTest, AgreesWithTheCheck) {
  const ScanCase& c = GetParam();
  ExpectScanAgreesWithCheck(Fill(300) + c.line + Fill(300), c.strict);

  for (size_t shift = 0; shift < 70; ++shift) ExpectScanAgreesWithCheck(Fill(200 + shift) + c.line, c.strict);
  const std::string cut = c.line.substr(0, c.line.find_last_not_of("\r\n") + 1);
  for (size_t shift = 0; shift < 70; ++shift) {
    ExpectScanAgreesWithCheck(Fill(200 + shift) + cut, c.strict);
    ExpectScanAgreesWithCheck(Fill(200 + shift) + cut + "\r", c.strict);  // a CR as the last byte of the data
  }
  for (size_t page : {4096u, 8192u}) {
    if (c.line.size() < page) ExpectScanAgreesWithCheck(Fill(page - c.line.size()) + c.line, c.strict);
  }
}

std::string ScanCaseName(const testing::TestParamInfo<ScanCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Lines, FastScanTest, testing::ValuesIn(ScanCases), ScanCaseName);

// Long lines of every length, ended by LF, CR LF, a lone CR or nothing at the very end of the data:
// the chunks that follow a long name stop at every place relative to the end.
TEST(FastScanLongLineTest, EveryLengthAtTheEnd) {
  for (size_t length = 50; length < 150; ++length) {
    for (const char* end : {"\n", "\r\n", "\r", "", " \r"}) {
      const std::string line = "1 1.2.3.4 " + std::string(length, 'n') + end;
      ExpectScanAgreesWithCheck(Fill(200) + line, false);
      ExpectScanAgreesWithCheck(Fill(200) + line, true);
    }
  }
}

// Good lines of every shape, each field at its edges: one digit and long runs, tabs, the mark, one-byte
// and long names, empty lines; and bad lines with a fault in every field.
const std::string GoodLines[] = {"\n", "\r\n", "0 0.0.0.0 a\n", "1\t2.3.4.5\t*\r\n", "12 1.22.333.4444 -\t \r\n",
                                 "7 7.7.7.7 a.b-c\n", "99999 255.255.255.255 www.example.net\r\n", "3 1.2.3.4 Z9  \n",
                                 "0000000000 1.2.3.4 " + Long('n', 90) + "\n", "5 5.5.5.5 a#b@c_d~e/f*g\n"};
const std::string BadLines[] = {"1 1.2.3 a\n", "1 1.2.3.4.5 a\n", "1 1..2.3 a\n", " 1 1.2.3.4 a\n", "1 1.2.3.4\n",
                                "1 1.2.3.4 \r\n", "1 1.2.3.4 a b\n", "1 1.2.3.4 a 5\n", "1 1.2.3.4 *a\n", "1 1.2.3.4 a\rb\n", "\r\r\n",
                                "1 .1.2.3 a\n", "1 1.2.3.4. a\n", "a 1.2.3.4 b\n", "1 1.2.3.4 a\x80\n", "1x 1.2.3.4 a\n",
                                "12\n", "   \n", "1 1.2.3.4 a\0\n"s, "1 1.2.3.4 a!\n", "1 1.2.34 a\n"};

// Many lines to a window: good lines of every shape side by side, a fault or two among them, so that
// windows end in every field of a line and the first fault falls at every offset of a window.
TEST(FastScanWideTest, LinesSideBySide) {
  std::mt19937 random(16);
  for (int text = 0; text < 600; ++text) {
    std::string input;
    const int lines = 2 + static_cast<int>(random() % 24);
    for (int line = 0; line < lines; ++line) {
      input += random() % 12 == 0 ? BadLines[random() % std::size(BadLines)] : GoodLines[random() % std::size(GoodLines)];
    }
    input += Fill(130);  // room behind, so that the last lines still get a whole window
    for (bool strict : {false, true}) ExpectScanAgreesWithCheck(input, strict);
    if (HasFailure()) {
      std::printf("text %d: %s\n", text, input.c_str());
      return;
    }
  }
}

// Texts of some 150 KiB with bad lines of every kind here and there: stretches with none, with a few,
// with one every few lines; one at the very start, one right before the end without a line end, and
// zero bytes after it in some. So the steps go one block at a time, then through segments side by
// side whose lanes start afresh after bad lines and fill their room. The scan is called as the pass
// calls it, from where the call before ended, past the line it left, to a stop some way on, with the
// pass's room for steps and with rooms that run out.
TEST(FastScanStepsTest, BadLinesThroughLongTexts) {
  // Bad lines that end otherwise than in one LF: in a lone CR, in a CR that a good line follows right
  // away, in several LFs, in CRs before the LF.
  const std::string oddEnds[] = {"\r", "1 1.2.3.4 a\r2 2.2.2.2 b\n", "1 1.2.3 a\n\n\n\n", "x\r\n\n",
                                 "1 1.2.3.4 a\r\r\n\n", "\r\r", "1 1.2.3.4 a\rb\r\n", "1 1.2.3.4 a\r\n\n\n"};
  std::mt19937 random(21);
  for (int text = 0; text < 4; ++text) {
    std::string input = text % 2 == 0 ? "1 1.2.3 a\r\n" : "\rX\n";
    while (input.size() < 150 * 1024) {
      // Each 4 KiB or so has its own rate of bad lines: none, one line in 200, one in 20, one in 3.
      const uint32_t rates[] = {0, 200, 20, 3};
      const uint32_t rate = rates[random() % std::size(rates)];
      for (const size_t regionEnd = input.size() + 4096; input.size() < regionEnd;) {
        if (rate == 0 || random() % rate != 0) {
          input += GoodLines[random() % std::size(GoodLines)];
        } else {
          input += random() % 2 == 0 ? BadLines[random() % std::size(BadLines)] : oddEnds[random() % std::size(oddEnds)];
        }
      }
    }
    input += "1 1.2.3.4 a b";
    if (text >= 2) input += std::string(100 + 37 * static_cast<size_t>(text), '\0');
    const ExactBuffer buffer(input);
    const ScanVariantList builds = AvailableScans();
    for (const ScanVariant& build : std::span(builds.variants, builds.count)) {
      for (bool strict : {false, true}) {
        for (uint32_t capacity : {1u, 3u, 9u, ScanStepRoom}) {
          for (uint32_t reach : {buffer.size, 20000u}) {
            uint32_t at = 0;
            while (at < buffer.size) {
              const auto stop = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{at} + reach, buffer.size));
              ExpectStepsAgreeWithCheck(build, buffer, at, stop, capacity, strict, at);
              if (HasFailure()) return;
              if (at >= stop) continue;
              // The line the scan left: the pass takes it; a zero byte, where the pass would end, is
              // passed up to the next sure line start, so that the rest is scanned too.
              if (input[at] != '\0') {
                at = PassLineEnd(input, at, strict);
              } else {
                do ++at; while (at < buffer.size && !SureLineStart(input, at));
              }
            }
          }
        }
      }
    }
  }
}

// Every byte value at every place of a good line, both sets: no single changed byte slips through.
TEST(FastScanBytesTest, EveryByteEverywhere) {
  const std::string good = "12 192.168.0.1 web-1.example.net\r\n";
  for (bool strict : {false, true}) {
    for (size_t at = 0; at < good.size(); ++at) {
      std::string text;
      for (int byte = 1; byte < 256; ++byte) {
        std::string line = good;
        line[at] = static_cast<char>(byte);
        text += Filler + line;
      }
      ExpectScanAgreesWithCheck(text + Fill(200), strict);
    }
  }
}

}  // namespace

// The look for zero bytes, every build of it, against a plain search: every size up to a few of its
// steps of 64 and 128 bytes, a zero at each place or none, from each start, in a buffer of exactly that size.
TEST(FindZeroByteTest, FindsTheFirstZeroAsAPlainSearchDoes) {
  const ScanVariantList builds = AvailableScans();
  for (uint32_t size = 0; size <= 300; ++size) {
    for (uint32_t zeroAt = 0; zeroAt <= size; zeroAt += (size < 70 ? 1 : 7)) {
      std::unique_ptr<char[]> data(new char[size]);
      for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<char>(0x80 | (i % 127));  // no zero byte
      if (zeroAt < size) data[zeroAt] = '\0';
      if (zeroAt + 3 < size) data[zeroAt + 3] = '\0';  // a later zero changes nothing
      for (uint32_t start = 0; start <= size; start += (size < 70 ? 1 : 13)) {
        const uint32_t expected = static_cast<uint32_t>(std::find(data.get() + start, data.get() + size, '\0') - data.get());
        ASSERT_EQ(FindZeroByte(data.get(), size, start), expected) << "size " << size << " zero at " << zeroAt << " from " << start;
        for (uint32_t i = 0; i < builds.count; ++i) {
          ASSERT_EQ(builds.variants[i].zero(data.get(), size, start), expected)
              << builds.variants[i].name << " size " << size << " zero at " << zeroAt << " from " << start;
        }
      }
    }
  }
}
