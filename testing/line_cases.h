// The documented cases of the line check, one named table per part of the grammar
// (number blanks ip blanks name-or-mark blanks? line-end), each case named so that a failure names it.
// The line check's own test and the reference model's test both run every table.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace line_cases {

using namespace std::string_view_literals;

// bytes is the whole data the check sees; length and nameStart as CheckRecordLine returns them; reason
// is null for a good line.
struct LineCase {
  const char* name;
  std::string_view bytes;
  bool strict, good;
  uint32_t length, nameStart;
  const char* reason;
};

inline void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// An empty line is CR LF or LF alone; anything else without a number first is missing it.
inline const LineCase EmptyLineCases[] = {
    {"CrLf", "\r\n"sv, false, true, 2, 0, nullptr},
    {"Lf", "\n"sv, false, true, 1, 0, nullptr},
    {"CrLfBeforeMore", "\r\n1 1.2.3.4 a\n"sv, false, true, 2, 0, nullptr},
    {"LoneCr", "\rX"sv, false, false, 0, 0, "missing number at start"},
    {"CrAtEndOfData", "\r"sv, false, false, 0, 0, "missing number at start"},
    {"BlanksThenLf", "   \n"sv, false, false, 0, 0, "missing number at start"},
    {"NoData", ""sv, false, false, 0, 0, "missing number at start"},
};

// The initial number: digits of any count and value, then a blank (space or tab; VT and FF are none).
inline const LineCase InitialNumberCases[] = {
    {"Hash", "# comment\n"sv, false, false, 0, 0, "missing number at start"},
    {"Letter", "a 1.2.3.4 a\n"sv, false, false, 0, 0, "missing number at start"},
    {"HashBeforeNumber", "#1 1.2.3.4 a\n"sv, false, false, 0, 0, "missing number at start"},
    {"LetterBeforeNumber", "a1 1.2.3.4 a\n"sv, false, false, 0, 0, "missing number at start"},
    {"NumberAlone", "12\n"sv, false, false, 0, 0, "missing space after initial number"},
    {"LetterAfterNumber", "1x 1.2.3.4 a\n"sv, false, false, 0, 0, "missing space after initial number"},
    {"VerticalTab", "1\v1.2.3.4 a\n"sv, false, false, 0, 0, "missing space after initial number"},
    {"FormFeed", "1\f1.2.3.4 a\n"sv, false, false, 0, 0, "missing space after initial number"},
    {"LeadingZerosAnyMagnitude", "000123 300.0004.1.2 x\n"sv, false, true, 22, 20, nullptr},
};

// The IP number: four runs of digits joined by dots, then a blank; no run may be empty.
inline const LineCase IpNumberCases[] = {
    {"EmptyRun", "1 1..2.3 a\n"sv, false, false, 0, 0, "misformed ip number, missing digit"},
    {"NoFirstRun", "1 .1.2.3 a\n"sv, false, false, 0, 0, "misformed ip number, missing digit"},
    {"EmptyLastRun", "1 1.2.3. a\n"sv, false, false, 0, 0, "misformed ip number, missing digit"},
    {"ThreeRuns", "1 1.2.3 a\n"sv, false, false, 0, 0, "misformed ip number, missing dot"},
    {"CommaForDot", "1 1,2.3.4 a\n"sv, false, false, 0, 0, "misformed ip number, missing dot"},
    {"FifthRun", "1 1.2.3.4.5 a\n"sv, false, false, 0, 0, "missing space after ip"},
    {"NoName", "1 1.2.3.4\r\n"sv, false, false, 0, 0, "missing space after ip"},
    {"EndsInsideIp", "1 1.2"sv, false, false, 0, 0, "misformed ip number, missing dot"},
    {"VerticalTabAfterIp", "1 1.2.3.4\va\n"sv, false, false, 0, 0, "missing space after ip"},
    {"FormFeedAfterIp", "1 1.2.3.4\fa\n"sv, false, false, 0, 0, "missing space after ip"},
};

// The DNS name or the mark '*' alone: the lax set adds # @ _ ~ / * to letters, digits, '-' and '.';
// a fault found here keeps nameStart, so the line can be salvaged.
inline const LineCase NameCases[] = {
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

// The line end: CR LF or LF after optional blanks; the end of the data and a zero byte end nothing.
inline const LineCase LineEndCases[] = {
    {"NameAtEndOfData", "1 1.2.3.4 abc"sv, false, false, 0, 10, "illegal space in dns name"},
    {"MarkAtEndOfData", "1 1.2.3.4 *"sv, false, false, 0, 10, "illegal space in dns name"},
    {"BlankAtEndOfData", "1 1.2.3.4 a "sv, false, false, 0, 10, "illegal space in dns name"},
    {"CrCr", "1 1.2.3.4 a\r\r"sv, false, false, 0, 10, "illegal space in dns name"},
    {"CrAtEndOfData", "1 1.2.3.4 a\r"sv, false, false, 0, 10, "illegal space in dns name"},
    {"CrThenLetter", "1 1.2.3.4 a\rb\n"sv, false, false, 0, 10, "illegal space in dns name"},
    {"ZeroAfterName", "1 1.2.3.4 ab\0cd\n"sv, false, false, 0, 10, "illegal space in dns name"},
    {"ZeroRightAfterName", "1 1.2.3.4 a\0\n"sv, false, false, 0, 10, "illegal space in dns name"},
    {"ZeroBeforeName", "1 1.2.3.4 \0\n"sv, false, false, 0, 10, "missing dns name"},
    {"ZeroInIp", "1 1.2\0.3.4 a\n"sv, false, false, 0, 0, "misformed ip number, missing dot"},
    {"LfEndsOnlyTheFirstLine", "1 1.2.3.4 a\nrest"sv, false, true, 12, 10, nullptr},
};

}  // namespace line_cases
