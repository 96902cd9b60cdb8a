// Fault injection at the platform layer: RepairFile (repair/repair_file.cpp) over the fake of
// platform/os.h, made to fail at each step in turn (open, size, map, view, extending on growth, the
// flushes, set length on shrink), and run to the end on files that shrink, grow and stay; and with
// other programs at work: a refused open, appends, a shortened file, a replaced one. For each: the
// exact log lines,
// the titles, the file's bytes (untouched, or exactly what the reference model makes of them), the
// order of the calls and that everything opened was closed. The fake includes no system header, so
// the same program runs on Linux and, built for Windows, under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "os_fake.h"
#include "reference_model.h"
#include "repair/repair_file.h"
#include "repair/report.h"
#include "repair/report_text.h"
#include "repair/stop_request.h"

namespace {

using Lines = std::vector<std::string>;

Lines Log;
Lines Titles;

const std::string Path = "dns/zone.txt";
const std::string Name = "zone.txt";

// Sample files.
const std::string Hosts = "1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n";  // shrinks, 49 -> 42
const std::string Grows = "1 1.2.3.4 \r\n2 1.1.1.1 b\r\n";                          // grows, 25 -> 26
const std::string Clean = "1 1.2.3.4 a\n2 1.1.1.1 b\n";                              // stays
const std::string WindowsInUse = "The process cannot access the file because it is being used by another process.\r\n";
const std::string ThreeGrowing = "1 1.2.3.4 \n1 1.2.3.4 \n1 1.2.3.4 \n";  // 33 bytes -> 36: the first line needs room

// A fresh fake holding one file, and empty log and titles.
void Begin(const std::string& bytes) {
  fake::Reset();
  fake::PutFile(Path, bytes);
  fake::SetTicks({1000, 1042});
  Log.clear();
  Titles.clear();
}

// Everything that was opened was closed, once, in reverse order of opening.
void ExpectNothingLeftOpen() {
  const fake::Counters& c = fake::Count();
  EXPECT_EQ(c.closes, c.opens);
  EXPECT_EQ(c.mapCloses, c.maps);
  EXPECT_EQ(c.viewCloses, c.views);
  EXPECT_EQ(c.leaseEnds, c.leases);
  EXPECT_FALSE(fake::HasRecord(Path)) << "a repair that ended leaves no crash record";
  EXPECT_EQ(fake::RecordIndex(), "");
}

// The titles the model shows for input, then the reset to the program's name.
Lines ModelTitles(const std::string& input, bool strict = false) {
  Lines titles = model::RepairText(input, strict, Name).titles;
  titles.push_back("Tarnvel");
  return titles;
}

// One repair of dns/zone.txt holding input, with step failing (with errorText as the system's text)
// or, with Step::None, nothing failing; reportedSize, when not 0, is the size the fake reports.
struct FaultCase {
  const char* name;
  std::string input;
  fake::Step step;
  std::string errorText;
  uint64_t reportedSize;
  bool result;
  Lines log;
  Lines titles;
  std::string bytes;  // the file afterwards
  Lines calls;        // every call, with "lasterror" where the failure text was fetched
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

class RepairFileFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(RepairFileFaultTest, LogsTitlesBytesAndCalls) {
  const FaultCase& c = GetParam();
  Begin(c.input);
  if (c.step != fake::Step::None) fake::FailAt(c.step, c.errorText);
  if (c.reportedSize != 0) fake::ReportSize(c.reportedSize);
  EXPECT_EQ(RepairFile(Path.c_str(), false), c.result);
  EXPECT_EQ(Log, c.log);
  EXPECT_EQ(Titles, c.titles);
  EXPECT_EQ(fake::FileBytes(Path), c.bytes);
  EXPECT_EQ(fake::Calls(), c.calls);
  ExpectNothingLeftOpen();
}

// Failures before the pass: the file untouched, the title never set, one failure line.
const FaultCase BeforeThePassCases[] = {
    {"OpenFails", Hosts, fake::Step::Open, WindowsInUse, 0, false,
     {"** zone.txt", "couldn't open file -- " + WindowsInUse}, {}, Hosts, {"open dns/zone.txt", "lasterror"}},
    {"SizeFails", Hosts, fake::Step::Size, "fake: size unknown", 0, false,
     {"** zone.txt", "couldn't open file -- fake: size unknown"}, {}, Hosts,
     {"open dns/zone.txt", "size", "lasterror", "close"}},
    {"SuperlargeAtFourGibibytes", Hosts, fake::Step::None, "", uint64_t{1} << 32, false,
     {"** zone.txt", "superlarge files not supported"}, {}, Hosts, {"open dns/zone.txt", "size", "close"}},
    {"SuperlargeJustAboveFourGibibytes", Hosts, fake::Step::None, "", (uint64_t{1} << 32) + 5, false,
     {"** zone.txt", "superlarge files not supported"}, {}, Hosts, {"open dns/zone.txt", "size", "close"}},
    {"SuperlargeAtOneTebibyte", Hosts, fake::Step::None, "", uint64_t{1} << 40, false,
     {"** zone.txt", "superlarge files not supported"}, {}, Hosts, {"open dns/zone.txt", "size", "close"}},
    // 4 GiB - 1 is no superlarge file: the repair goes on to map it (which the fake, without the bytes, refuses).
    {"JustBelowFourGibibytesIsMapped", Hosts, fake::Step::None, "", 0xFFFFFFFFu, false,
     {"** zone.txt", "couldn't map file -- fake: not enough memory.\r\n"}, {}, Hosts,
     {"open dns/zone.txt", "size", "map 4294967295", "lasterror", "close"}},
    {"MapFails", Hosts, fake::Step::Map, "fake: no mapping today", 0, false,
     {"** zone.txt", "couldn't map file -- fake: no mapping today"}, {}, Hosts,
     {"open dns/zone.txt", "size", "map 49", "lasterror", "close"}},
    // No mapping is tried, and no system text asked for.
    {"EmptyFile", "", fake::Step::None, "", 0, false, {"** zone.txt", "couldn't map file -- the file is empty"}, {}, "",
     {"open dns/zone.txt", "size", "close"}},
    {"ViewFails", Hosts, fake::Step::View, "fake: address space exhausted", 0, false,
     {"** zone.txt", "couldn't lock file -- fake: address space exhausted"}, {}, Hosts,
     {"open dns/zone.txt", "size", "map 49", "view", "lasterror", "unmap", "close"}},
    // A system text that fills the whole error-text buffer: the message is cut at 997 characters.
    {"LongErrorTextIsCutToOneLine", Hosts, fake::Step::Open, std::string(999, 'e'), 0, false,
     {"** zone.txt", ("couldn't open file -- " + std::string(999, 'e')).substr(0, 997)}, {}, Hosts,
     {"open dns/zone.txt", "lasterror"}},
};
INSTANTIATE_TEST_SUITE_P(BeforeThePass, RepairFileFaultTest, testing::ValuesIn(BeforeThePassCases), CaseName);

// The pass runs: the file exactly repaired, or the failure reported with nothing lost.
const FaultCase PassCases[] = {
    {"Shrinks", Hosts, fake::Step::None, "", 0, true,
     {"** zone.txt", "2 5.6.7.8 bad name\r -- illegal space in dns name", "Finished. 3 lines, 0k, 42ms"},
     {"zone.txt - 30%", "zone.txt - 70%", "zone.txt - 100%", "Tarnvel"}, "1 1.2.3.4 host\r\n2 5.6.7.8 *\r\n3 9.9.9.9 *\r\n",
     {"open dns/zone.txt", "size", "map 49", "view", "pass", "record", "lease", "size", "samefile", "flushview", "pass",
      "unview", "unmap", "setlength 42", "flushfile", "endlease", "close"}},
    {"GrowsPastTheFormerEnd", Grows, fake::Step::None, "", 0, true,
     {"** zone.txt", "1 1.2.3.4 \r -- missing dns name", "Finished. 2 lines, 0k, 42ms"},
     {"zone.txt - 40%", "zone.txt - 100%", "Tarnvel"}, "1 1.2.3.4 *\r\n2 1.1.1.1 b\r\n",
     {"open dns/zone.txt", "size", "map 25", "view", "pass", "record", "lease", "size", "extend 26", "endlease", "lease", "size",
      "samefile", "flushview", "pass", "unview", "unmap", "flushfile", "endlease", "close"}},
    // An empty name at the end of the data: 10 -> 12 bytes.
    {"GrowsByTwoAtTheEnd", "1 1.2.3.4 ", fake::Step::None, "", 0, true,
     {"** zone.txt", "1 1.2.3.4  -- missing dns name", "Finished. 1 lines, 0k, 42ms"},
     {"zone.txt - 100%", "Tarnvel"}, "1 1.2.3.4 *\n",
     {"open dns/zone.txt", "size", "map 10", "view", "pass", "record", "lease", "size", "extend 12", "endlease", "lease", "size",
      "samefile", "flushview", "pass", "unview", "unmap", "flushfile", "endlease", "close"}},
    // 13 bytes, salvaged as '1 1.2.3.4 *' CR LF, 13 bytes: no length to set.
    {"SameLengthIsNotCut", "1 1.2.3.4 ab\r", fake::Step::None, "", 0, true,
     {"** zone.txt", "1 1.2.3.4 ab\r -- illegal space in dns name", "Finished. 1 lines, 0k, 42ms"},
     {"zone.txt - 100%", "Tarnvel"}, "1 1.2.3.4 *\r\n",
     {"open dns/zone.txt", "size", "map 13", "view", "pass", "record", "lease", "size", "samefile", "flushview", "pass",
      "unview", "unmap", "flushfile", "endlease", "close"}},
    {"CleanFileIsNotWritten", Clean, fake::Step::None, "", 0, true, {"** zone.txt", "Finished. 2 lines, 0k, 42ms"},
     {"zone.txt - 50%", "zone.txt - 100%", "Tarnvel"}, Clean,
     {"open dns/zone.txt", "size", "map 24", "view", "pass", "lease", "size", "samefile", "flushview", "unview",
      "unmap", "flushfile", "endlease", "close"}},
    // From the line that needed room on, every byte stays as it was: nothing is lost.
    {"ExtendFailsOnGrowth", ThreeGrowing, fake::Step::Extend, "fake: there is not enough space on the disk.\r\n", 0, false,
     {"** zone.txt", "1 1.2.3.4 \n -- missing dns name",
      "couldn't grow file, the rest is kept as it was -- fake: there is not enough space on the disk.\r\n",
      "Stopped. 1 lines, 0k, 42ms"},
     {"Tarnvel"}, ThreeGrowing,  // stopped at the first line, before any tenth
     {"open dns/zone.txt", "size", "map 33", "view", "pass", "record", "lease", "size", "extend 36", "lasterror", "endlease", "lease",
      "size", "samefile", "flushview", "pass", "unview", "unmap", "setlength 33", "flushfile", "endlease", "close"}},
};
INSTANTIATE_TEST_SUITE_P(Pass, RepairFileFaultTest, testing::ValuesIn(PassCases), CaseName);

// Bytes that are not text: looked at through the view, never written, the file's length never set, no
// title; the one note after the opening line. Zero padding at the end is text, and is cut.
const Lines NotTextCalls(size_t size) {
  return {"open dns/zone.txt", "size", "map " + std::to_string(size), "view", "pass", "unview", "unmap", "close"};
}
const std::string ZeroThenLine("1 1.2.3.4 a\n\0junk\n", 18);
const std::string Utf16("\xFF\xFE" "1\0 \0", 6);
const std::string Utf16WithoutZero = "\xFE\xFF\x04\x10\x04\x11\n";
const std::string Executable("MZ\x90\0\x03\0\0\0", 8);
const FaultCase TextCases[] = {
    {"ZeroByteThenALine", ZeroThenLine, fake::Step::None, "", 0, false, {"** zone.txt", "not a text file, left as it was"}, {},
     ZeroThenLine, NotTextCalls(18)},
    {"Utf16", Utf16, fake::Step::None, "", 0, false, {"** zone.txt", "not a text file, left as it was"}, {}, Utf16,
     NotTextCalls(6)},
    {"Utf16WithoutZero", Utf16WithoutZero, fake::Step::None, "", 0, false,
     {"** zone.txt", "not a text file, left as it was"}, {}, Utf16WithoutZero, NotTextCalls(7)},
    {"Executable", Executable, fake::Step::None, "", 0, false, {"** zone.txt", "not a text file, left as it was"}, {},
     Executable, NotTextCalls(8)},
    {"ZeroPaddingIsCut", std::string("1 1.2.3.4 a\n\0\0\0\0", 16), fake::Step::None, "", 0, true,
     {"** zone.txt", "Finished. 1 lines, 0k, 42ms"}, {"zone.txt - 70%", "Tarnvel"}, "1 1.2.3.4 a\n",
     {"open dns/zone.txt", "size", "map 16", "view", "pass", "lease", "size", "samefile", "flushview", "unview", "unmap",
      "setlength 12", "flushfile", "endlease", "close"}},
    {"Utf8MarkStays", "\xEF\xBB\xBF" "x\n1 1.2.3.4 a\n", fake::Step::None, "", 0, true,
     {"** zone.txt", "x\n -- missing number at start", "Finished. 2 lines, 0k, 42ms"},
     {"zone.txt - 20%", "zone.txt - 100%", "Tarnvel"}, "\xEF\xBB\xBF" "1 1.2.3.4 a\n",
     {"open dns/zone.txt", "size", "map 17", "view", "pass", "record", "lease", "size", "samefile", "flushview", "pass",
      "unview", "unmap", "setlength 15", "flushfile", "endlease", "close"}},
};
INSTANTIATE_TEST_SUITE_P(Text, RepairFileFaultTest, testing::ValuesIn(TextCases), CaseName);

// Files the pass runs to the end on: log, titles and bytes exactly as the reference model has them.
struct ModelCase {
  const char* name;
  std::string input;
  bool strict;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }
std::string ModelCaseName(const testing::TestParamInfo<ModelCase>& info) { return info.param.name; }

std::string EveryLineGrows() {
  std::string input;
  for (int i = 0; i < 5000; ++i) input += std::to_string(i) + " 10.0.0.1 \n";
  return input;
}

class RepairFileModelTest : public testing::TestWithParam<ModelCase> {};

TEST_P(RepairFileModelTest, AgreesWithTheModel) {
  const ModelCase& c = GetParam();
  Begin(c.input);
  EXPECT_TRUE(RepairFile(Path.c_str(), c.strict));
  EXPECT_EQ(Log, model::FileLog(c.input, c.strict, Name, 42));
  EXPECT_EQ(Titles, ModelTitles(c.input, c.strict));
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(c.input, c.strict, Name).output);
  ExpectNothingLeftOpen();
}

const ModelCase ModelCases[] = {
    {"Shrinks", Hosts, false},
    {"GrowsPastTheFormerEnd", Grows, false},
    {"EveryLineGrows", EveryLineGrows(), false},  // the output runs ahead of the reading position all the way
    {"StrictSet", "1 1.2.3.4 a_b\n2 1.1.1.1 c\n", true},
};
INSTANTIATE_TEST_SUITE_P(Runs, RepairFileModelTest, testing::ValuesIn(ModelCases), ModelCaseName);

TEST(RepairFileFaultTest, FileMissingIsNeverCreated) {
  Begin(Hosts);
  EXPECT_FALSE(RepairFile("dns/other.txt", false));
  EXPECT_EQ(Log, (Lines{"** other.txt", "couldn't open file -- fake: the system cannot find the file specified.\r\n"}));
  EXPECT_FALSE(fake::HasFile("dns/other.txt"));
  ExpectNothingLeftOpen();
}

TEST(RepairFileFaultTest, EveryLineGrowsByOneByte) {
  const std::string input = EveryLineGrows();
  Begin(input);
  EXPECT_TRUE(RepairFile(Path.c_str(), false));
  EXPECT_EQ(fake::FileBytes(Path).size(), input.size() + 5000);
}

TEST(RepairFileFaultTest, StrictSetSalvagesTheLaxName) {
  Begin("1 1.2.3.4 a_b\n2 1.1.1.1 c\n");
  RepairFile(Path.c_str(), true);
  EXPECT_EQ(fake::FileBytes(Path), "1 1.2.3.4 *\n2 1.1.1.1 c\n");
}

TEST(RepairFileFaultTest, CleanFileLeavesTheViewAsItWas) {
  Begin(Clean);
  EXPECT_TRUE(RepairFile(Path.c_str(), false));
  EXPECT_EQ(fake::ViewBytesChanged(), 0u);
}

TEST(RepairFileFaultTest, TickCounterWraps) {
  Begin(Clean);
  fake::SetTicks({0xFFFFFFF0u, 0x00000010u});
  RepairFile(Path.c_str(), false);
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.back(), "Finished. 2 lines, 0k, 32ms");
}

TEST(RepairFileFaultTest, SetLengthFailsOnShrink) {
  Begin(Hosts);
  fake::FailAt(fake::Step::SetLength, "fake: the disk is write-protected");
  EXPECT_FALSE(RepairFile(Path.c_str(), false));
  Lines expected = model::FileLog(Hosts, false, Name, 42);
  expected.push_back("couldn't set file length -- fake: the disk is write-protected");
  EXPECT_EQ(Log, expected);
  EXPECT_EQ(Titles, ModelTitles(Hosts));
  // The repaired content, and the former length stays: the last former bytes remain after it.
  const std::string repaired = model::RepairText(Hosts, false, Name).output;
  const std::string bytes = fake::FileBytes(Path);
  EXPECT_EQ(bytes.size(), Hosts.size());
  EXPECT_EQ(bytes.substr(0, repaired.size()), repaired);
  EXPECT_EQ(bytes.substr(repaired.size()), Hosts.substr(repaired.size()));
  EXPECT_EQ(fake::Calls(), (Lines{"open dns/zone.txt", "size", "map 49", "view", "pass", "record", "lease", "size",
                                  "samefile", "flushview", "pass", "unview", "unmap", "setlength 42", "lasterror",
                                  "flushfile", "endlease", "close"}));
  // The crash record stays, and the next run cuts the file.
  ASSERT_TRUE(fake::HasRecord(Path));
  Log.clear();
  EXPECT_TRUE(RepairFile(Path.c_str(), false));
  EXPECT_EQ(Log, (Lines{"** zone.txt", "resuming a repair broken off at 100 %", "Finished. 3 lines, 0k, 0ms"}));
  EXPECT_EQ(fake::FileBytes(Path), repaired);
  ExpectNothingLeftOpen();
}

// Set by a test: the report of a bad line asks for a stop, as a signal arriving then would; and how
// many bad lines were reported while RepairInProgress said so.
bool stopAtBadLine = false;
int badLinesInProgress = 0;

// The stop comes while the second line is reported: that line is repaired, the third is kept as it was,
// the file is cut to match, and no 100 % title is shown.
TEST(RepairFileFaultTest, StopDuringThePass) {
  const std::string input = "1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 x y\r\n";
  Begin(input);
  stopAtBadLine = true;
  badLinesInProgress = 0;
  const bool result = RepairFile(Path.c_str(), false);
  stopAtBadLine = false;
  WithdrawStopRequest();
  EXPECT_FALSE(result);
  EXPECT_EQ(Log, (Lines{"** zone.txt", "2 5.6.7.8 bad name\r -- illegal space in dns name",
                        "stopped, the rest is kept as it was", "Stopped. 2 lines, 0k, 42ms"}));
  EXPECT_EQ(Titles, (Lines{"zone.txt - 30%", "zone.txt - 70%", "Tarnvel"}));
  EXPECT_EQ(fake::FileBytes(Path), "1 1.2.3.4 host\r\n2 5.6.7.8 *\r\n3 9.9.9.9 x y\r\n");
  EXPECT_EQ(fake::Calls(), (Lines{"open dns/zone.txt", "size", "map 51", "view", "pass", "record", "lease", "size",
                                  "samefile", "flushview", "pass", "unview", "unmap", "setlength 44", "flushfile",
                                  "endlease", "close"}));
  EXPECT_EQ(badLinesInProgress, 1);
  EXPECT_FALSE(RepairInProgress());
  ExpectNothingLeftOpen();
}

// A stop asked for while nothing is placed yet waits when the rest would begin the file with a UTF-16
// mark: kept as the file's start, those bytes would make the whole file "not a text file" to the next
// repair, where here they are part of a bad line. The stop comes one line later.
TEST(RepairFileFaultTest, StopWaitsWhereTheRestWouldBeginWithAMark) {
  Begin(std::string("x\n\xFF\xFE" "1 1.2.3.4 a\n1 1.2.3.4 b\n"));
  stopAtBadLine = true;
  const bool result = RepairFile(Path.c_str(), false);
  stopAtBadLine = false;
  WithdrawStopRequest();
  EXPECT_FALSE(result);
  ASSERT_GE(Log.size(), 2u);
  EXPECT_EQ(Log[Log.size() - 2], "stopped, the rest is kept as it was");
  EXPECT_EQ(fake::FileBytes(Path), "1 1.2.3.4 b\n");
  ExpectNothingLeftOpen();
}

// A failure ends one file; the next one is repaired as usual and the counts stay balanced.
TEST(RepairFileFaultTest, NextFileFollowsAFailure) {
  Begin(Hosts);
  fake::PutFile("dns/b.txt", Hosts);
  fake::FailAt(fake::Step::View, "fake: no view");
  RepairFile(Path.c_str(), false);
  RepairFile("dns/b.txt", false);
  EXPECT_EQ(Log, (Lines{"** zone.txt", "couldn't lock file -- fake: no view", "** b.txt",
                        "2 5.6.7.8 bad name\r -- illegal space in dns name", "Finished. 3 lines, 0k, 42ms"}));
  EXPECT_EQ(fake::FileBytes(Path), Hosts);
  EXPECT_EQ(fake::FileBytes("dns/b.txt"), model::RepairText(Hosts, false, "b.txt").output);
  EXPECT_EQ(fake::Count().opens, 2);
  ExpectNothingLeftOpen();
}

// Each step in turn, over files that shrink, grow and stay: never a file changed by a failure before
// the pass, and the length failure reported exactly when a length had to be set.
struct StepInput {
  const char* name;
  std::string bytes;
};

const StepInput StepInputs[] = {
    {"Shrinks", Hosts}, {"Grows", Grows}, {"Clean", Clean}, {"BadLineBeforeARecord", "x\n1 1.2.3.4 a\n"},
    {"ZeroPadding", std::string("1 1.2.3.4 a\n\0\0\0", 15)}, {"Utf8MarkThenGrows", "\xEF\xBB\xBF" + Grows},
};

struct NamedStep {
  const char* name;
  fake::Step step;
};

const NamedStep Steps[] = {{"Open", fake::Step::Open},           {"Size", fake::Step::Size},
                           {"Map", fake::Step::Map},             {"View", fake::Step::View},
                           {"Extend", fake::Step::Extend},       {"FlushView", fake::Step::FlushView},
                           {"SetLength", fake::Step::SetLength}, {"FlushFile", fake::Step::FlushFile}};

void PrintTo(const StepInput& c, std::ostream* os) { *os << c.name; }
void PrintTo(const NamedStep& c, std::ostream* os) { *os << c.name; }

class EveryStepTest : public testing::TestWithParam<std::tuple<StepInput, NamedStep>> {};

TEST_P(EveryStepTest, FailsCleanly) {
  const auto& [input, named] = GetParam();
  const fake::Step step = named.step;
  Begin(input.bytes);
  fake::FailAt(step, "fake: injected");
  const bool result = RepairFile(Path.c_str(), false);
  const model::Repair expected = model::RepairText(input.bytes, false, Name);
  const bool beforePass = step == fake::Step::Open || step == fake::Step::Size || step == fake::Step::Map ||
                          step == fake::Step::View;
  const bool cut = expected.output.size() < input.bytes.size();
  const bool grown = expected.output.size() > input.bytes.size();
  if (beforePass) {
    EXPECT_EQ(fake::FileBytes(Path), input.bytes);
    EXPECT_EQ(Log.size(), 2u);
    EXPECT_EQ(Titles, Lines{});
  } else if (step == fake::Step::SetLength && cut) {
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), "couldn't set file length -- fake: injected");
    EXPECT_EQ(fake::FileBytes(Path).substr(0, expected.output.size()), expected.output);
    EXPECT_TRUE(RepairFile(Path.c_str(), false));  // the crash record left finishes the cut
    EXPECT_EQ(fake::FileBytes(Path), expected.output);
  } else if (step == fake::Step::FlushView || step == fake::Step::FlushFile) {
    // Reported after the finish line; the file is cut all the same, as the view holds the lines.
    EXPECT_FALSE(result);
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), "couldn't write file to disk -- fake: injected");
    EXPECT_EQ(fake::FileBytes(Path), expected.output);
  } else if (step == fake::Step::Extend && grown) {  // these inputs grow at their first line
    EXPECT_FALSE(result);
    ASSERT_GE(Log.size(), 3u);
    EXPECT_EQ(Log[2], "couldn't grow file, the rest is kept as it was -- fake: injected");
    EXPECT_EQ(fake::FileBytes(Path), input.bytes);
  } else {
    EXPECT_TRUE(result);
    EXPECT_EQ(Log, model::FileLog(input.bytes, false, Name, 42));
    EXPECT_EQ(fake::FileBytes(Path), expected.output);
  }
  ExpectNothingLeftOpen();
}

INSTANTIATE_TEST_SUITE_P(Each, EveryStepTest, testing::Combine(testing::ValuesIn(StepInputs), testing::ValuesIn(Steps)),
                         [](const testing::TestParamInfo<std::tuple<StepInput, NamedStep>>& param) {
                           return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                         });

// ---- other programs: refusals at the open, appends, a shortened or replaced file ------------------------

struct Refusal {
  const char* name;
  OpenResult result;
  const char* line;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public testing::TestWithParam<Refusal> {};

// No system text: the refusal is its own reason.
TEST_P(RefusalTest, LeavesTheFileWithItsOwnReason) {
  const Refusal& refusal = GetParam();
  Begin(Hosts);
  fake::RefuseOpen(refusal.result);
  EXPECT_FALSE(RepairFile(Path.c_str(), false));
  EXPECT_EQ(Log, (Lines{"** zone.txt", refusal.line}));
  EXPECT_EQ(Titles, Lines{});
  EXPECT_EQ(fake::FileBytes(Path), Hosts);
  EXPECT_EQ(fake::Calls(), Lines{"open dns/zone.txt"});
  ExpectNothingLeftOpen();
}

const Refusal Refusals[] = {
    {"HeldElsewhere", OpenResult::HeldElsewhere, "couldn't open file -- another program holds the file"},
    {"LinkOfAnotherUser", OpenResult::LinkOfAnotherUser, "couldn't open file -- a link that another user owns"},
    {"NotRegularFile", OpenResult::NotRegularFile, "couldn't open file -- not a regular file"},
    {"IsFolder", OpenResult::IsFolder, "couldn't open file -- is a folder"},
};
INSTANTIATE_TEST_SUITE_P(AtTheOpen, RefusalTest, testing::ValuesIn(Refusals),
                         [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

const std::string Appended = "4 1.1.1.1 late\n5 bad late line\n";  // 31 bytes, a bad line among them

// Bytes appended while the pass runs follow the repaired lines as they came, unrepaired; the log says
// so before the finish line. Over a file that shrinks (the added bytes move down to the repaired
// end), one that stays, and one whose view grows after they arrived (they move past the growth).
class AppendTest : public testing::TestWithParam<ModelCase> {};

TEST_P(AppendTest, AppendedBytesAreKept) {
  const std::string& input = GetParam().input;
  Begin(input);
  fake::AppendDuringPass(Appended);
  EXPECT_TRUE(RepairFile(Path.c_str(), false));
  Lines expectedLog = model::FileLog(input, false, Name, 42);
  expectedLog.insert(expectedLog.end() - 1, "the file grew by 31 bytes during the repair; they are kept as they were");
  EXPECT_EQ(Log, expectedLog);
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(input, false, Name).output + Appended);
  ExpectNothingLeftOpen();
}

const ModelCase AppendCases[] = {
    {"Shrinks", Hosts, false}, {"Clean", Clean, false}, {"Grows", Grows, false}, {"SameLength", "1 1.2.3.4 ab\r", false}};
INSTANTIATE_TEST_SUITE_P(During, AppendTest, testing::ValuesIn(AppendCases), ModelCaseName);

TEST(RepairFileFaultTest, AppendsToACleanFileWriteNothing) {
  Begin(Clean);
  fake::AppendDuringPass(Appended);
  RepairFile(Path.c_str(), false);
  EXPECT_EQ(fake::ViewBytesChanged(), 0u);
  EXPECT_EQ(fake::Calls(), (Lines{"open dns/zone.txt", "size", "map 24", "view", "pass", "lease", "size", "samefile",
                                  "flushview", "unview", "unmap", "flushfile", "endlease", "close"}));
}

// When the added bytes cannot be mapped to move them down, the room between the repaired lines and
// them becomes empty lines: nothing is doubled and nothing lost, and the file counts as failed.
TEST(RepairFileFaultTest, AppendsThatCannotBeReached) {
  Begin(Hosts);
  fake::AppendDuringPass(Appended);
  fake::FailAt(fake::Step::Extend, "fake: address space exhausted");
  EXPECT_FALSE(RepairFile(Path.c_str(), false));
  EXPECT_EQ(Log, (Lines{"** zone.txt", "2 5.6.7.8 bad name\r -- illegal space in dns name",
                        "couldn't set file length -- fake: address space exhausted",
                        "the file grew by 31 bytes during the repair; they are kept as they were",
                        "Finished. 3 lines, 0k, 42ms"}));
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(Hosts, false, Name).output + std::string(7, '\n') + Appended);
  EXPECT_EQ(fake::Calls(), (Lines{"open dns/zone.txt", "size", "map 49", "view", "pass", "record", "lease", "size",
                                  "extend 80", "lasterror", "samefile", "flushview", "pass", "unview", "unmap",
                                  "flushfile", "endlease", "close"}));
  ExpectNothingLeftOpen();
}

// Without the lease (the file open elsewhere already) the repair goes on the same way.
TEST(RepairFileFaultTest, LeaseRefused) {
  Begin(Hosts);
  fake::RefuseLease();
  fake::AppendDuringPass(Appended);
  EXPECT_TRUE(RepairFile(Path.c_str(), false));
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(Hosts, false, Name).output + Appended);
  EXPECT_EQ(fake::Count().leases, 0);
  // Most of the flush comes before the last look at the length, to keep the look and the cut close.
  EXPECT_EQ(fake::Calls(), (Lines{"open dns/zone.txt", "size", "map 49", "view", "pass", "record", "lease", "flushview",
                                  "size", "extend 80", "pass", "samefile", "flushview", "pass", "unview", "unmap", "setlength 73",
                                  "flushfile", "close"}));
  ExpectNothingLeftOpen();
}

// Shortened under the view where no zero pages could take the place of the lost ones: the pass is left
// at that access; the failure line, no finish line, no cut, no flush; the next file follows.
TEST(RepairFileFaultTest, ShortenedAndAbandoned) {
  Begin(Hosts);
  fake::PutFile("dns/b.txt", Hosts);
  fake::ShortenDuringPass(0, fake::Cut::Abandoned);
  EXPECT_FALSE(RepairFile(Path.c_str(), false));
  EXPECT_EQ(Log, (Lines{"** zone.txt", "couldn't repair file -- the file was shortened by another program"}));
  EXPECT_EQ(Titles, Lines{"Tarnvel"});
  EXPECT_EQ(fake::FileBytes(Path), "");  // as the other program left it
  EXPECT_EQ(fake::Calls(), (Lines{"open dns/zone.txt", "size", "map 49", "view", "pass", "unview", "unmap", "close"}));
  ExpectNothingLeftOpen();
  EXPECT_TRUE(RepairFile("dns/b.txt", false));
  EXPECT_EQ(fake::FileBytes("dns/b.txt"), model::RepairText(Hosts, false, "b.txt").output);
}

// A cut ahead of the pass, which reads the end of the text there: the file becomes the repair of what
// the other program left, the line it cut through taken as a bad line; the failure line ends the log.
TEST(RepairFileFaultTest, ShortenedAheadOfThePass) {
  const std::string left = Hosts.substr(0, 20);  // the first line and "2 5.6"
  Begin(Hosts);
  fake::ShortenDuringPass(left.size(), fake::Cut::Met);
  EXPECT_FALSE(RepairFile(Path.c_str(), false));
  Lines expected = model::FileLog(left, false, Name, 42);
  expected.back() = "couldn't repair file -- the file was shortened by another program";
  EXPECT_EQ(Log, expected);
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(left, false, Name).output);
  EXPECT_EQ(fake::Calls(), (Lines{"open dns/zone.txt", "size", "map 49", "view", "pass", "record", "lease", "size",
                                  "size", "flushview", "unview", "unmap", "setlength 16", "flushfile", "endlease",
                                  "close"}));
  ExpectNothingLeftOpen();
}

// A cut behind the pass, seen at the last look at the length: the same failure, and the file keeps the
// other program's length, holding the repaired lines up to it.
TEST(RepairFileFaultTest, ShortenedBehindThePass) {
  Begin(Hosts);
  fake::ShortenDuringPass(30, fake::Cut::Behind);
  EXPECT_FALSE(RepairFile(Path.c_str(), false));
  EXPECT_EQ(Log, (Lines{"** zone.txt", "2 5.6.7.8 bad name\r -- illegal space in dns name",
                        "couldn't repair file -- the file was shortened by another program"}));
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(Hosts, false, Name).output.substr(0, 30));
  EXPECT_EQ(fake::Calls(), (Lines{"open dns/zone.txt", "size", "map 49", "view", "pass", "record", "lease", "size",
                                  "size", "flushview", "unview", "unmap", "flushfile", "endlease", "close"}));
  ExpectNothingLeftOpen();
}

// Another file put at the path, or the file deleted: the repair went to the open file, which is cut
// as usual, but the failure line stands in place of the finish line.
TEST(RepairFileFaultTest, ReplacedDuringThePass) {
  Begin(Hosts);
  fake::ReplaceDuringPass();
  EXPECT_FALSE(RepairFile(Path.c_str(), false));
  EXPECT_EQ(Log, (Lines{"** zone.txt", "2 5.6.7.8 bad name\r -- illegal space in dns name",
                        "couldn't repair file -- the file was replaced or deleted during the repair"}));
  EXPECT_EQ(Titles, ModelTitles(Hosts));
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(Hosts, false, Name).output);
  ExpectNothingLeftOpen();
}

// The flushes come in their order: the view before the cut, the file after it.
TEST(RepairFileFaultTest, FlushOrder) {
  Begin(Hosts);
  fake::FailAt(fake::Step::FlushView, "fake: the device is not ready.\r\n");
  EXPECT_FALSE(RepairFile(Path.c_str(), false));
  Lines expected = model::FileLog(Hosts, false, Name, 42);
  expected.push_back("couldn't write file to disk -- fake: the device is not ready.\r\n");
  EXPECT_EQ(Log, expected);
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(Hosts, false, Name).output);
  EXPECT_EQ(fake::Calls(), (Lines{"open dns/zone.txt", "size", "map 49", "view", "pass", "record", "lease", "size",
                                  "samefile", "flushview", "lasterror", "pass", "unview", "unmap", "setlength 42",
                                  "endlease", "close"}));
  ExpectNothingLeftOpen();
}

}  // namespace

void Report(const RepairEvent& event) {
  Log.emplace_back(ComposeLogLine(event).text);
  if (event.kind != ReportKind::BadLine) return;
  if (RepairInProgress()) ++badLinesInProgress;
  if (stopAtBadLine) RequestStop();
}
void ShowTitle(const char* title) { Titles.emplace_back(title); }

namespace {

// A backup that cannot be made (the staged file refused, or its rename into place): the file is left
// as it was, nothing is published under the backup's name, and the reason is the system's.
struct BackupFailure {
  const char* name;
  fake::Step step;
  Lines calls;
};

const BackupFailure BackupFailures[] = {
    {"Stage", fake::Step::Stage, {"stage dns/zone.txt.bak", "lasterror"}},
    {"Publish", fake::Step::Publish, {"stage dns/zone.txt.bak", "publish dns/zone.txt.bak", "lasterror"}},
};

class BackupFailureTest : public testing::TestWithParam<BackupFailure> {};
void PrintTo(const BackupFailure& c, std::ostream* os) { *os << c.name; }

TEST_P(BackupFailureTest, LeavesTheFileAndMakesNoBackup) {
  Begin(Hosts);
  fake::FailAt(GetParam().step, "fake: injected");
  RepairOptions options;
  options.backupSuffix = ".bak";
  EXPECT_EQ(RepairPath(Path.c_str(), options), RepairOutcome::Failed);
  EXPECT_EQ(Log, (Lines{"** zone.txt", "couldn't back up file -- fake: injected"}));
  EXPECT_EQ(Titles, Lines{});
  EXPECT_EQ(fake::FileBytes(Path), Hosts);
  EXPECT_FALSE(fake::HasFile(Path + ".bak"));
  const Lines& calls = fake::Calls();
  const auto stage = std::find(calls.begin(), calls.end(), "stage dns/zone.txt.bak");
  ASSERT_NE(stage, calls.end());
  EXPECT_EQ(Lines(stage, stage + static_cast<long>(GetParam().calls.size())), GetParam().calls);
  EXPECT_EQ(fake::ViewBytesChanged(), 0u);
  ExpectNothingLeftOpen();
}

TEST(BackupTest, IsPublishedBeforeThePassAndHoldsTheBytesBeforeIt) {
  Begin(Hosts);
  RepairOptions options;
  options.backupSuffix = ".bak";
  EXPECT_EQ(RepairPath(Path.c_str(), options), RepairOutcome::Changed);
  EXPECT_EQ(fake::FileBytes(Path + ".bak"), Hosts);
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(Hosts, false, Name).output);
  EXPECT_EQ(Log[1], "backup kept as zone.txt.bak");
  const Lines& calls = fake::Calls();
  const auto publish = std::find(calls.begin(), calls.end(), "publish dns/zone.txt.bak");
  const auto pass = std::find(publish, calls.end(), "pass");
  EXPECT_NE(publish, calls.end());
  EXPECT_NE(pass, calls.end());  // the pass comes after the backup is in place
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Backup, BackupFailureTest, testing::ValuesIn(BackupFailures),
                         [](const testing::TestParamInfo<BackupFailure>& c) { return std::string(c.param.name); });
