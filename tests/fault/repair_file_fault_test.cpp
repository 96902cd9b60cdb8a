// Fault injection at the platform layer: RepairFile (repair/repair_file.cpp) over the fake of
// platform/os.h, made to fail at each step in turn (open, size, map, view, extending on growth, the
// flushes, set length on shrink), and run to the end on files that shrink, grow and stay; and with
// other programs at work: a refused open, appends, a shortened file, a replaced one. For each: the exact log lines,
// the titles, the file's bytes (untouched, or exactly what the reference model makes of them), the
// order of the calls and that everything opened was closed. No test framework and no system header,
// so the same program runs on Linux and, built for Windows, under Wine. Exit status 0 when all pass.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "os_fake.h"
#include "reference_model.h"
#include "repair/repair_file.h"
#include "repair/report.h"
#include "repair/report_text.h"

namespace {

// ---- a small harness -------------------------------------------------------------------------------

int Checks = 0;
int Failures = 0;
std::string CurrentTest;

std::string Shown(const std::string& bytes) {
  std::string out = "\"";
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Shown(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + Shown(lines[i]);
  return out + "]";
}

std::string Shown(uint64_t value) { return std::to_string(value); }

template <typename T>
void ExpectEqual(const T& actual, const T& expected, const char* what, int line) {
  ++Checks;
  if (actual == expected) return;
  ++Failures;
  std::printf("FAIL %s (line %d): %s\n  actual:   %s\n  expected: %s\n", CurrentTest.c_str(), line, what,
              Shown(actual).c_str(), Shown(expected).c_str());
}

#define EXPECT_EQ(actual, expected) ExpectEqual<decltype(expected)>((actual), (expected), #actual, __LINE__)

// ---- what the repair reports -------------------------------------------------------------------------

std::vector<std::string> Log;
std::vector<std::string> Titles;

using Lines = std::vector<std::string>;

struct Outcome {
  bool result;
  Lines log;
  Lines titles;
};

const std::string Path = "dns/zone.txt";
const std::string Name = "zone.txt";

// Starts a test: a fresh fake holding one file, and empty log and titles.
void Begin(const char* name, const std::string& bytes) {
  CurrentTest = name;
  fake::Reset();
  fake::PutFile(Path, bytes);
  fake::SetTicks({1000, 1042});
  Log.clear();
  Titles.clear();
}

Outcome Repair(bool strict = false) {
  const bool result = RepairFile(Path.c_str(), strict);
  return {result, Log, Titles};
}

// Everything that was opened was closed, once, in reverse order of opening.
void ExpectNothingLeftOpen() {
  const fake::Counters& c = fake::Count();
  EXPECT_EQ(static_cast<uint64_t>(c.closes), static_cast<uint64_t>(c.opens));
  EXPECT_EQ(static_cast<uint64_t>(c.mapCloses), static_cast<uint64_t>(c.maps));
  EXPECT_EQ(static_cast<uint64_t>(c.viewCloses), static_cast<uint64_t>(c.views));
  EXPECT_EQ(static_cast<uint64_t>(c.leaseEnds), static_cast<uint64_t>(c.leases));
}

// The calls from the first on, with "lasterror" where the failure text was fetched.
void ExpectCalls(const Lines& expected) { EXPECT_EQ(fake::Calls(), expected); }

// Sample files.
const std::string Hosts = "1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n";  // shrinks, 49 -> 42
const std::string Grows = "1 1.2.3.4 \r\n2 1.1.1.1 b\r\n";                          // grows, 25 -> 26
const std::string Clean = "1 1.2.3.4 a\n2 1.1.1.1 b\n";                              // stays
const std::string WindowsInUse = "The process cannot access the file because it is being used by another process.\r\n";

// ---- failures before the pass: the file untouched, one failure line ------------------------------------

void OpenFails() {
  Begin("open fails", Hosts);
  fake::FailAt(fake::Step::Open, WindowsInUse);
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "couldn't open file -- " + WindowsInUse}));
  EXPECT_EQ(o.titles, Lines{});
  EXPECT_EQ(fake::FileBytes(Path), Hosts);
  ExpectCalls({"open dns/zone.txt", "lasterror"});
  ExpectNothingLeftOpen();
}

void FileMissing() {
  Begin("file missing", Hosts);
  const bool result = RepairFile("dns/other.txt", false);
  EXPECT_EQ(result, false);
  EXPECT_EQ(Log, (Lines{"** other.txt", "couldn't open file -- fake: the system cannot find the file specified.\r\n"}));
  EXPECT_EQ(fake::HasFile("dns/other.txt"), false);  // never created
  ExpectNothingLeftOpen();
}

void SizeFails() {
  Begin("size fails", Hosts);
  fake::FailAt(fake::Step::Size, "fake: size unknown");
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "couldn't open file -- fake: size unknown"}));
  EXPECT_EQ(o.titles, Lines{});
  EXPECT_EQ(fake::FileBytes(Path), Hosts);
  ExpectCalls({"open dns/zone.txt", "size", "lasterror", "close"});
  ExpectNothingLeftOpen();
}

void Superlarge(uint64_t size) {
  Begin(("superlarge " + std::to_string(size)).c_str(), Hosts);
  fake::ReportSize(size);
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "superlarge files not supported"}));
  EXPECT_EQ(o.titles, Lines{});
  EXPECT_EQ(fake::FileBytes(Path), Hosts);
  ExpectCalls({"open dns/zone.txt", "size", "close"});
  ExpectNothingLeftOpen();
}

void JustBelowFourGibibytesIsMapped() {
  // 4 GiB - 1 is no superlarge file: the pass goes on to map it (which the fake, without the bytes, refuses).
  Begin("4 GiB - 1 goes on to the mapping", Hosts);
  fake::ReportSize(0xFFFFFFFFu);
  const Outcome o = Repair();
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "couldn't map file -- fake: not enough memory.\r\n"}));
  ExpectCalls({"open dns/zone.txt", "size", "map 4294967295", "lasterror", "close"});
  ExpectNothingLeftOpen();
}

void MapFails() {
  Begin("map fails", Hosts);
  fake::FailAt(fake::Step::Map, "fake: no mapping today");
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "couldn't map file -- fake: no mapping today"}));
  EXPECT_EQ(o.titles, Lines{});
  EXPECT_EQ(fake::FileBytes(Path), Hosts);
  ExpectCalls({"open dns/zone.txt", "size", "map 49", "lasterror", "close"});
  ExpectNothingLeftOpen();
}

void EmptyFile() {
  Begin("empty file", "");
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "couldn't map file -- fake: cannot map a file of length 0.\r\n"}));
  EXPECT_EQ(o.titles, Lines{});  // the title is not touched
  EXPECT_EQ(fake::FileBytes(Path), std::string());
  ExpectCalls({"open dns/zone.txt", "size", "map 0", "lasterror", "close"});
  ExpectNothingLeftOpen();
}

void ViewFails() {
  Begin("view fails", Hosts);
  fake::FailAt(fake::Step::View, "fake: address space exhausted");
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "couldn't lock file -- fake: address space exhausted"}));
  EXPECT_EQ(o.titles, Lines{});
  EXPECT_EQ(fake::FileBytes(Path), Hosts);
  ExpectCalls({"open dns/zone.txt", "size", "map 49", "view", "lasterror", "unmap", "close"});
  ExpectNothingLeftOpen();
}

void LongErrorTextIsCutToOneLine() {
  // A system text that fills the whole error-text buffer: the message is cut at 997 characters.
  Begin("a 999-character error text", Hosts);
  const std::string text(999, 'e');
  fake::FailAt(fake::Step::Open, text);
  const Outcome o = Repair();
  const std::string line = ("couldn't open file -- " + text).substr(0, 997);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", line}));
}

// ---- the pass runs: the file exactly as the model says, or the failure reported -----------------------

Lines ModelTitles(const std::string& input) {
  Lines titles = model::RepairText(input, false, Name).titles;
  titles.push_back("Tarnvel");
  return titles;
}

void Shrinks() {
  Begin("shrinks", Hosts);
  const Outcome o = Repair();
  EXPECT_EQ(o.result, true);
  EXPECT_EQ(o.log, model::FileLog(Hosts, false, Name, 42));
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "2 5.6.7.8 bad name\r -- illegal space in dns name", "Finished. 3 lines, 0k, 42ms"}));
  EXPECT_EQ(o.titles, (Lines{"zone.txt - 30%", "zone.txt - 70%", "zone.txt - 100%", "Tarnvel"}));
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(Hosts, false, Name).output);
  EXPECT_EQ(fake::FileBytes(Path), std::string("1 1.2.3.4 host\r\n2 5.6.7.8 *\r\n3 9.9.9.9 *\r\n"));
  ExpectCalls({"open dns/zone.txt", "size", "map 49", "view", "pass", "lease", "size", "samefile", "flushview",
               "unview", "unmap", "setlength 42", "flushfile", "endlease", "close"});
  ExpectNothingLeftOpen();
}

void Grows_() {
  Begin("grows past the former end", Grows);
  const Outcome o = Repair();
  EXPECT_EQ(o.result, true);
  EXPECT_EQ(o.log, model::FileLog(Grows, false, Name, 42));
  EXPECT_EQ(o.titles, ModelTitles(Grows));
  EXPECT_EQ(fake::FileBytes(Path), std::string("1 1.2.3.4 *\r\n2 1.1.1.1 b\r\n"));
  ExpectCalls({"open dns/zone.txt", "size", "map 25", "view", "pass", "size", "extend 26", "lease", "size", "samefile",
               "flushview", "unview", "unmap", "flushfile", "endlease", "close"});
  ExpectNothingLeftOpen();
}

void GrowsByTwoAtTheEnd() {
  const std::string input = "1 1.2.3.4 ";  // an empty name at the end of the data: 10 -> 12 bytes
  Begin("grows by two at the end of the data", input);
  const Outcome o = Repair();
  EXPECT_EQ(o.result, true);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "1 1.2.3.4  -- missing dns name", "Finished. 1 lines, 0k, 42ms"}));
  EXPECT_EQ(fake::FileBytes(Path), std::string("1 1.2.3.4 *\n"));
  ExpectCalls({"open dns/zone.txt", "size", "map 10", "view", "pass", "size", "extend 12", "lease", "size", "samefile",
               "flushview", "unview", "unmap", "flushfile", "endlease", "close"});
  ExpectNothingLeftOpen();
}

void GrowsAlot() {
  // Every line grows by one byte: the output runs ahead of the reading position all the way.
  std::string input;
  for (int i = 0; i < 5000; ++i) input += std::to_string(i) + " 10.0.0.1 \n";
  Begin("every line grows", input);
  const Outcome o = Repair();
  const model::Repair expected = model::RepairText(input, false, Name);
  EXPECT_EQ(o.result, true);
  EXPECT_EQ(fake::FileBytes(Path), expected.output);
  EXPECT_EQ(static_cast<uint64_t>(fake::FileBytes(Path).size()), static_cast<uint64_t>(input.size() + 5000));
  EXPECT_EQ(o.log, model::FileLog(input, false, Name, 42));
  EXPECT_EQ(o.titles, ModelTitles(input));
  ExpectNothingLeftOpen();
}

void SameLengthIsNotCut() {
  const std::string input = "1 1.2.3.4 ab\r";  // 13 bytes, salvaged as '1 1.2.3.4 *' CR LF, 13 bytes
  Begin("same length: no cut", input);
  const Outcome o = Repair();
  EXPECT_EQ(o.result, true);
  EXPECT_EQ(fake::FileBytes(Path), std::string("1 1.2.3.4 *\r\n"));
  ExpectCalls({"open dns/zone.txt", "size", "map 13", "view", "pass", "lease", "size", "samefile", "flushview",
               "unview", "unmap", "flushfile", "endlease", "close"});
  ExpectNothingLeftOpen();
}

void CleanFileIsNotWritten() {
  Begin("a clean file is not written", Clean);
  const Outcome o = Repair();
  EXPECT_EQ(o.result, true);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "Finished. 2 lines, 0k, 42ms"}));
  EXPECT_EQ(fake::FileBytes(Path), Clean);
  EXPECT_EQ(static_cast<uint64_t>(fake::ViewBytesChanged()), uint64_t{0});
  ExpectCalls({"open dns/zone.txt", "size", "map 24", "view", "pass", "lease", "size", "samefile", "flushview",
               "unview", "unmap", "flushfile", "endlease", "close"});
  ExpectNothingLeftOpen();
}

void TickWraps() {
  Begin("the tick counter wraps", Clean);
  fake::SetTicks({0xFFFFFFF0u, 0x00000010u});
  const Outcome o = Repair();
  EXPECT_EQ(o.log.back(), std::string("Finished. 2 lines, 0k, 32ms"));
}

void SetLengthFailsOnShrink() {
  Begin("set length fails on shrink", Hosts);
  fake::FailAt(fake::Step::SetLength, "fake: the disk is write-protected");
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  Lines expected = model::FileLog(Hosts, false, Name, 42);
  expected.push_back("couldn't set file length -- fake: the disk is write-protected");
  EXPECT_EQ(o.log, expected);
  EXPECT_EQ(o.titles, ModelTitles(Hosts));
  // The repaired content, and the former length stays: the last former bytes remain after it.
  const std::string repaired = model::RepairText(Hosts, false, Name).output;
  const std::string bytes = fake::FileBytes(Path);
  EXPECT_EQ(static_cast<uint64_t>(bytes.size()), static_cast<uint64_t>(Hosts.size()));
  EXPECT_EQ(bytes.substr(0, repaired.size()), repaired);
  EXPECT_EQ(bytes.substr(repaired.size()), Hosts.substr(repaired.size()));
  ExpectCalls({"open dns/zone.txt", "size", "map 49", "view", "pass", "lease", "size", "samefile", "flushview",
               "unview", "unmap", "setlength 42", "lasterror", "flushfile", "endlease", "close"});
  ExpectNothingLeftOpen();
}

void ExtendFailsOnGrowth() {
  std::string input;
  for (int i = 0; i < 3; ++i) input += "1 1.2.3.4 \n";  // 33 bytes -> 36: the first line needs room
  Begin("extending fails on growth", input);
  fake::FailAt(fake::Step::Extend, "fake: there is not enough space on the disk.\r\n");
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "1 1.2.3.4 \n -- missing dns name",
                          "couldn't grow file, the rest is kept as it was -- fake: there is not enough space on the disk.\r\n",
                          "Stopped. 1 lines, 0k, 42ms"}));
  // From the line that needed room on, every byte stays as it was: nothing is lost.
  EXPECT_EQ(fake::FileBytes(Path), input);
  ExpectCalls({"open dns/zone.txt", "size", "map 33", "view", "pass", "size", "extend 36", "lasterror", "lease", "size",
               "samefile", "flushview", "unview", "unmap", "setlength 33", "flushfile", "endlease", "close"});
  ExpectNothingLeftOpen();
}

void StrictSet() {
  const std::string input = "1 1.2.3.4 a_b\n2 1.1.1.1 c\n";
  Begin("strict set", input);
  RepairFile(Path.c_str(), true);
  EXPECT_EQ(Log, model::FileLog(input, true, Name, 42));
  EXPECT_EQ(fake::FileBytes(Path), std::string("1 1.2.3.4 *\n2 1.1.1.1 c\n"));
}

void NextFileFollows() {
  // A failure ends one file; the next one is repaired as usual and the counts stay balanced.
  Begin("the next file follows a failure", Hosts);
  fake::PutFile("dns/b.txt", Hosts);
  fake::FailAt(fake::Step::View, "fake: no view");
  RepairFile(Path.c_str(), false);
  RepairFile("dns/b.txt", false);
  EXPECT_EQ(Log, (Lines{"** zone.txt", "couldn't lock file -- fake: no view", "** b.txt",
                        "2 5.6.7.8 bad name\r -- illegal space in dns name", "Finished. 3 lines, 0k, 42ms"}));
  EXPECT_EQ(fake::FileBytes(Path), Hosts);
  EXPECT_EQ(fake::FileBytes("dns/b.txt"), model::RepairText(Hosts, false, "b.txt").output);
  EXPECT_EQ(static_cast<uint64_t>(fake::Count().opens), uint64_t{2});
  ExpectNothingLeftOpen();
}

void EveryStepOfEveryFile() {
  // Each step in turn, over files that shrink, grow and stay: never a file changed by a failure before
  // the pass, and the length failure reported exactly when a length had to be set.
  const std::vector<std::string> inputs = {Hosts, Grows, Clean, "x\n", std::string("1 1.2.3.4 a\n\0junk", 17)};
  const fake::Step steps[] = {fake::Step::Open,      fake::Step::Size,      fake::Step::Map,
                              fake::Step::View,      fake::Step::Extend,    fake::Step::FlushView,
                              fake::Step::SetLength, fake::Step::FlushFile};
  for (const std::string& input : inputs) {
    for (fake::Step step : steps) {
      Begin(("step " + std::to_string(static_cast<int>(step)) + " of " + Shown(input)).c_str(), input);
      fake::FailAt(step, "fake: injected");
      const Outcome o = Repair();
      const model::Repair expected = model::RepairText(input, false, Name);
      const bool beforePass = step == fake::Step::Open || step == fake::Step::Size || step == fake::Step::Map ||
                              step == fake::Step::View;
      const bool cut = expected.output.size() < input.size();
      const bool grown = expected.output.size() > input.size();
      if (beforePass) {
        EXPECT_EQ(fake::FileBytes(Path), input);
        EXPECT_EQ(o.log.size(), size_t{2});
        EXPECT_EQ(o.titles, Lines{});
      } else if (step == fake::Step::SetLength && cut) {
        EXPECT_EQ(o.log.back(), std::string("couldn't set file length -- fake: injected"));
        EXPECT_EQ(fake::FileBytes(Path).substr(0, expected.output.size()), expected.output);
      } else if (step == fake::Step::FlushView || step == fake::Step::FlushFile) {
        // Reported after the finish line; the file is cut all the same, as the view holds the lines.
        EXPECT_EQ(o.result, false);
        EXPECT_EQ(o.log.back(), std::string("couldn't write file to disk -- fake: injected"));
        EXPECT_EQ(fake::FileBytes(Path), expected.output);
      } else if (step == fake::Step::Extend && grown) {  // these inputs grow at their first line
        EXPECT_EQ(o.result, false);
        EXPECT_EQ(o.log[2], std::string("couldn't grow file, the rest is kept as it was -- fake: injected"));
        EXPECT_EQ(fake::FileBytes(Path), input);
      } else {
        EXPECT_EQ(o.result, true);
        EXPECT_EQ(o.log, model::FileLog(input, false, Name, 42));
        EXPECT_EQ(fake::FileBytes(Path), expected.output);
      }
      ExpectNothingLeftOpen();
    }
  }
}

// ---- other programs: refusals at the open, appends, a shortened or replaced file ------------------------

void RefusalsAtTheOpen() {
  struct Refusal {
    OpenResult result;
    const char* line;
  };
  const Refusal refusals[] = {
      {OpenResult::HeldElsewhere, "couldn't open file -- another program holds the file"},
      {OpenResult::LinkOfAnotherUser, "couldn't open file -- a link that another user owns"},
      {OpenResult::NotRegularFile, "couldn't open file -- not a regular file"},
  };
  for (const Refusal& refusal : refusals) {
    Begin(refusal.line, Hosts);
    fake::RefuseOpen(refusal.result);
    const Outcome o = Repair();
    EXPECT_EQ(o.result, false);
    EXPECT_EQ(o.log, (Lines{"** zone.txt", refusal.line}));
    EXPECT_EQ(o.titles, Lines{});
    EXPECT_EQ(fake::FileBytes(Path), Hosts);
    ExpectCalls({"open dns/zone.txt"});  // no system text: the refusal is its own reason
    ExpectNothingLeftOpen();
  }
}

const std::string Appended = "4 1.1.1.1 late\n5 bad late line\n";  // 31 bytes, a bad line among them

// Bytes appended while the pass runs follow the repaired lines as they came, unrepaired; the log says
// so before the finish line. Over a file that shrinks (the added bytes move down to the repaired
// end), one that stays, and one whose view grows after they arrived (they move past the growth).
void AppendsAreKept() {
  const std::string inputs[] = {Hosts, Clean, Grows, "1 1.2.3.4 ab\r"};
  for (const std::string& input : inputs) {
    Begin(("appended to " + Shown(input)).c_str(), input);
    fake::AppendDuringPass(Appended);
    const Outcome o = Repair();
    Lines expectedLog = model::FileLog(input, false, Name, 42);
    expectedLog.insert(expectedLog.end() - 1, "the file grew by 31 bytes during the repair; they are kept as they were");
    EXPECT_EQ(o.result, true);
    EXPECT_EQ(o.log, expectedLog);
    EXPECT_EQ(fake::FileBytes(Path), model::RepairText(input, false, Name).output + Appended);
    ExpectNothingLeftOpen();
  }
  Begin("appended to a clean file: nothing is written", Clean);
  fake::AppendDuringPass(Appended);
  Repair();
  EXPECT_EQ(static_cast<uint64_t>(fake::ViewBytesChanged()), uint64_t{0});
  ExpectCalls({"open dns/zone.txt", "size", "map 24", "view", "pass", "lease", "size", "samefile", "flushview",
               "unview", "unmap", "flushfile", "endlease", "close"});
}

// When the added bytes cannot be mapped to move them down, the room between the repaired lines and
// them becomes empty lines: nothing is doubled and nothing lost, and the file counts as failed.
void AppendsThatCannotBeReached() {
  Begin("appended bytes out of reach", Hosts);
  fake::AppendDuringPass(Appended);
  fake::FailAt(fake::Step::Extend, "fake: address space exhausted");
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "2 5.6.7.8 bad name\r -- illegal space in dns name",
                          "couldn't set file length -- fake: address space exhausted",
                          "the file grew by 31 bytes during the repair; they are kept as they were",
                          "Finished. 3 lines, 0k, 42ms"}));
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(Hosts, false, Name).output + std::string(7, '\n') + Appended);
  ExpectCalls({"open dns/zone.txt", "size", "map 49", "view", "pass", "lease", "size", "extend 80", "lasterror",
               "samefile", "flushview", "unview", "unmap", "flushfile", "endlease", "close"});
  ExpectNothingLeftOpen();
}

// Without the lease (the file open elsewhere already) the repair goes on the same way.
void LeaseRefused() {
  Begin("no lease", Hosts);
  fake::RefuseLease();
  fake::AppendDuringPass(Appended);
  const Outcome o = Repair();
  EXPECT_EQ(o.result, true);
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(Hosts, false, Name).output + Appended);
  EXPECT_EQ(static_cast<uint64_t>(fake::Count().leases), uint64_t{0});
  ExpectNothingLeftOpen();
}

// Shortened under the view: the failure line, no finish line, no cut, no flush; the next file follows.
void ShortenedDuringThePass() {
  Begin("shortened during the pass", Hosts);
  fake::PutFile("dns/b.txt", Hosts);
  fake::ShortenDuringPass(0, true);
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "couldn't repair file -- the file was shortened by another program"}));
  EXPECT_EQ(o.titles, Lines{"Tarnvel"});
  EXPECT_EQ(fake::FileBytes(Path), std::string());  // as the other program left it
  ExpectCalls({"open dns/zone.txt", "size", "map 49", "view", "pass", "unview", "unmap", "close"});
  ExpectNothingLeftOpen();
  EXPECT_EQ(RepairFile("dns/b.txt", false), true);
  EXPECT_EQ(fake::FileBytes("dns/b.txt"), model::RepairText(Hosts, false, "b.txt").output);
}

// Shortened where the pass did not run into it: seen at the last look at the length, the same failure.
void ShortenedBehindThePass() {
  Begin("shortened behind the pass", Hosts);
  fake::ShortenDuringPass(16, false);
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "2 5.6.7.8 bad name\r -- illegal space in dns name",
                          "couldn't repair file -- the file was shortened by another program"}));
  EXPECT_EQ(fake::FileBytes(Path), Hosts.substr(0, 16));  // its first line, which the pass left as it was
  ExpectCalls({"open dns/zone.txt", "size", "map 49", "view", "pass", "lease", "size", "endlease", "unview",
               "unmap", "close"});
  ExpectNothingLeftOpen();
}

// Another file put at the path, or the file deleted: the repair went to the open file, which is cut
// as usual, but the failure line stands in place of the finish line.
void ReplacedDuringThePass() {
  Begin("replaced during the pass", Hosts);
  fake::ReplaceDuringPass();
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  EXPECT_EQ(o.log, (Lines{"** zone.txt", "2 5.6.7.8 bad name\r -- illegal space in dns name",
                          "couldn't repair file -- the file was replaced or deleted during the repair"}));
  EXPECT_EQ(o.titles, ModelTitles(Hosts));
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(Hosts, false, Name).output);
  ExpectNothingLeftOpen();
}

// The flushes come in their order: the view before the cut, the file after it.
void FlushOrder() {
  Begin("flush fails before the cut", Hosts);
  fake::FailAt(fake::Step::FlushView, "fake: the device is not ready.\r\n");
  const Outcome o = Repair();
  EXPECT_EQ(o.result, false);
  Lines expected = model::FileLog(Hosts, false, Name, 42);
  expected.push_back("couldn't write file to disk -- fake: the device is not ready.\r\n");
  EXPECT_EQ(o.log, expected);
  EXPECT_EQ(fake::FileBytes(Path), model::RepairText(Hosts, false, Name).output);
  ExpectCalls({"open dns/zone.txt", "size", "map 49", "view", "pass", "lease", "size", "samefile", "flushview",
               "lasterror", "unview", "unmap", "setlength 42", "endlease", "close"});
  ExpectNothingLeftOpen();
}

}  // namespace

void Report(const RepairEvent& event) { Log.emplace_back(ComposeLogLine(event).text); }
void ShowTitle(const char* title) { Titles.emplace_back(title); }

int main() {
  OpenFails();
  FileMissing();
  SizeFails();
  Superlarge(uint64_t{1} << 32);
  Superlarge((uint64_t{1} << 32) + 5);
  Superlarge(uint64_t{1} << 40);
  JustBelowFourGibibytesIsMapped();
  MapFails();
  EmptyFile();
  ViewFails();
  LongErrorTextIsCutToOneLine();
  Shrinks();
  Grows_();
  GrowsByTwoAtTheEnd();
  GrowsAlot();
  SameLengthIsNotCut();
  CleanFileIsNotWritten();
  TickWraps();
  SetLengthFailsOnShrink();
  ExtendFailsOnGrowth();
  StrictSet();
  NextFileFollows();
  EveryStepOfEveryFile();
  RefusalsAtTheOpen();
  AppendsAreKept();
  AppendsThatCannotBeReached();
  LeaseRefused();
  ShortenedDuringThePass();
  ShortenedBehindThePass();
  ReplacedDuringThePass();
  FlushOrder();
  std::printf("%d checks, %d failed\n", Checks, Failures);
  return Failures == 0 ? 0 : 1;
}
