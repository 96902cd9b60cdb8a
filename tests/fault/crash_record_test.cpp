// The crash record over the fake platform layer. A repair ended at a write step of its journal (as a
// kill leaves it: what the process stored, nothing more), or by a power cut in durable mode (each
// sector written since its last flush on the disk or not), then run again, leaves the file exactly as
// an uninterrupted repair does, and its finish line counts the whole file. A record that no longer
// fits the file (the file changed, replaced, another boot) is found, reported and left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kill_seam.h"
#include "os_fake.h"
#include "repair/crash_record.h"
#include "repair/repair_file.h"
#include "repair/report.h"
#include "repair/report_text.h"
#include "repair/stop_request.h"

namespace {

using Lines = std::vector<std::string>;
Lines Log;
int stopAtBadLine = 0;  // the repair is asked to stop at this bad line (0: never)
int badLinesSeen = 0;

const std::string Path = "dns/zone.txt";

}  // namespace

void Report(const RepairEvent& event) {
  Log.emplace_back(ComposeLogLine(event).text);
  if (event.kind == ReportKind::BadLine && stopAtBadLine != 0 && ++badLinesSeen == stopAtBadLine) RequestStop();
}
void ShowTitle(const char*) {}

namespace {

// A file of count lines: a bad line (dropped) every badEvery, a line that grows by one byte when
// salvaged every growEvery (0: none of that kind).
std::string Lines_(int count, int badEvery, int growEvery) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    if (badEvery != 0 && i % badEvery == 0) {
      text += "bad line " + std::to_string(i) + "\n";
    } else if (growEvery != 0 && i % growEvery == 0) {
      text += std::to_string(i) + " 10.0.0.1 \n";
    } else {
      text += std::to_string(i) + " 10.0.0." + std::to_string(i % 250) + " host" + std::to_string(i) + ".example\n";
    }
  }
  return text;
}

struct Input {
  const char* name;
  std::string bytes;
  int stopAt;          // the bad line a stop is asked at (0: none)
  std::string append;  // bytes another program appends as the pass ends
};

void PrintTo(const Input& input, std::ostream* os) { *os << input.name; }

const Input Inputs[] = {
    {"Shrinks", Lines_(12000, 20, 0), 0, ""},
    {"GrowsPastTheEnd", Lines_(9000, 0, 3), 0, ""},
    {"GrowsAndShrinks", Lines_(12000, 7, 5), 0, ""},
    // A 5 MiB good line one byte behind its place: moved in parts, each committed.
    {"LongLineAfterAGap", "\r1 1.1.1.1 " + std::string(5 << 20, 'a') + "\n2 2.2.2.2 b\n", 0, ""},
    {"Stopped", Lines_(12000, 20, 0), 300, ""},
    {"Appended", Lines_(12000, 20, 0), 0, "99 9.9.9.9 appended\n"},
};

void Begin(const Input& input) {
  fake::Reset();
  fake::PutFile(Path, input.bytes);
  if (!input.append.empty()) fake::AppendBeforeLease(input.append);
  Log.clear();
  WithdrawStopRequest();
  stopAtBadLine = input.stopAt;
  badLinesSeen = 0;
}

RepairOptions Options(bool durable) {
  RepairOptions options;
  options.durable = durable;
  return options;
}

struct Uninterrupted {
  std::string bytes;
  std::string endLine;
  uint64_t steps;
};

Uninterrupted RunWhole(const Input& input, bool durable) {
  Begin(input);
  kill_seam::KillAt(0);
  RepairPath(Path.c_str(), Options(durable));
  return {fake::FileBytes(Path), Log.back(), kill_seam::StepsTaken()};
}

// The steps a test ends a repair at: the first ones, then some spread over the rest, and the last.
std::vector<uint64_t> KillSteps(uint64_t steps, uint64_t spread) {
  std::vector<uint64_t> picked;
  for (uint64_t k = 1; k <= steps; ++k) {
    if (k <= 40 || k + 5 > steps || k % (steps / spread + 1) == 0) picked.push_back(k);
  }
  return picked;
}

// Ends the repair of input at step k, as a kill (or with powerCut, a power cut in durable mode, then
// a start in another boot), and maybe again at the recovery's step second; then runs it to the end.
void EndAtThenFinish(const Input& input, uint64_t k, uint64_t second, bool powerCut) {
  Begin(input);
  kill_seam::KillAt(k);
  EXPECT_THROW(RepairPath(Path.c_str(), Options(powerCut)), kill_seam::Killed) << "step " << k;
  if (powerCut) {
    fake::PowerCut(static_cast<uint32_t>(k));
    fake::SetBoot("boot-2");
  } else {
    fake::Kill();
  }
  stopAtBadLine = 0;
  WithdrawStopRequest();
  Log.clear();
  if (second != 0) {
    kill_seam::KillAt(second);
    try {
      RepairPath(Path.c_str(), Options(false));
      return;  // the recovery had fewer steps: it is over
    } catch (const kill_seam::Killed&) {
      fake::Kill();
      Log.clear();
    }
  }
  kill_seam::KillAt(0);
  RepairPath(Path.c_str(), Options(false));
}

// Where two files part, for a message that does not print them whole.
std::string FirstDifference(const std::string& got, const std::string& expected) {
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return "lengths " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) + ", first difference at " +
         std::to_string(at) + ": \"" + got.substr(at, 40) + "\" where \"" + expected.substr(at, 40) + "\"";
}

class CrashRecordKillTest : public testing::TestWithParam<Input> {};

TEST_P(CrashRecordKillTest, EveryStepFinishesExactly) {
  const Input& input = GetParam();
  const Uninterrupted whole = RunWhole(input, false);
  ASSERT_GT(whole.steps, 0u);
  EXPECT_FALSE(fake::HasRecord(Path));
  // Without its stop, the repair goes to the end: a kill before the stop took effect resumes a repair
  // that no one asked to stop.
  Input unstopped = input;
  unstopped.stopAt = 0;
  const Uninterrupted full = input.stopAt != 0 ? RunWhole(unstopped, false) : whole;
  for (const uint64_t k : KillSteps(whole.steps, 150)) {
    EndAtThenFinish(input, k, k % 7 == 0 ? k % 23 + 1 : 0, false);
    const std::string bytes = fake::FileBytes(Path);
    const bool asWhole = bytes == whole.bytes && Log.back() == whole.endLine;
    const bool asFull = bytes == full.bytes && Log.back() == full.endLine;
    ASSERT_TRUE(asWhole || asFull) << "killed at step " << k << " of " << whole.steps << "; log ends " << Log.back()
                                   << " where " << whole.endLine
                                   << "; " << FirstDifference(bytes, whole.bytes);
    ASSERT_FALSE(fake::HasRecord(Path)) << k;
    ASSERT_EQ(fake::RecordIndex(), "") << k;
  }
}

TEST_P(CrashRecordKillTest, DurablePowerCutFinishesExactly) {
  const Input& input = GetParam();
  if (input.stopAt != 0 || !input.append.empty()) GTEST_SKIP() << "the kill test covers it";
  const Uninterrupted whole = RunWhole(input, true);
  for (const uint64_t k : KillSteps(whole.steps, 60)) {
    EndAtThenFinish(input, k, 0, true);
    ASSERT_TRUE(fake::FileBytes(Path) == whole.bytes) << "power cut at step " << k << " of " << whole.steps << ": "
                                                      << FirstDifference(fake::FileBytes(Path), whole.bytes);
    ASSERT_EQ(Log.back(), whole.endLine) << k;
    ASSERT_FALSE(fake::HasRecord(Path)) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, CrashRecordKillTest, testing::ValuesIn(Inputs),
                         [](const testing::TestParamInfo<Input>& param) { return std::string(param.param.name); });

// A repair killed half-way, its record left: what a second run finds.
const Input& HalfWay() { return Inputs[2]; }
void KillHalfWay() {
  const Uninterrupted whole = RunWhole(HalfWay(), false);
  Begin(HalfWay());
  kill_seam::KillAt(whole.steps / 2);
  EXPECT_THROW(RepairPath(Path.c_str(), Options(false)), kill_seam::Killed);
  fake::Kill();
  kill_seam::KillAt(0);
  Log.clear();
  ASSERT_TRUE(fake::HasRecord(Path));
}

RecordState Committed() {
  RecordState state;
  const std::string record = fake::RecordBytes(Path);
  EXPECT_TRUE(ReadNewestSlot(record.data(), record.size(), state));
  return state;
}

struct Change {
  const char* name;
  void (*make)();
  const char* reason;
};
void PrintTo(const Change& change, std::ostream* os) { *os << change.name; }

const Change Changes[] = {
    {"Appended", [] { fake::PutFile(Path, fake::FileBytes(Path) + "1 1.1.1.1 late\n"); }, "the file was changed since"},
    {"Replaced", [] { fake::ReplaceFile(Path); }, "the file was replaced"},
    {"ChangedWhereItGoesOn",
     [] {
       const RecordState state = Committed();
       std::string bytes = fake::FileBytes(Path);
       bytes[static_cast<size_t>(state.in + state.shift)] ^= 1;
       fake::PutFile(Path, bytes);
     },
     "the file was changed since"},
    {"AnotherBoot", [] { fake::SetBoot("boot-2"); }, nullptr},
};

class CrashRecordChangeTest : public testing::TestWithParam<Change> {};

TEST_P(CrashRecordChangeTest, IsFoundAndNothingIsResumed) {
  KillHalfWay();
  GetParam().make();
  const std::string before = fake::FileBytes(Path);
  const std::string record = fake::RecordBytes(Path);
  const RecordState state = Committed();
  EXPECT_EQ(RepairPath(Path.c_str(), Options(false)), RepairOutcome::Failed);
  const std::string reason = GetParam().reason != nullptr
                                 ? GetParam().reason
                                 : "the system was restarted since; lines between offsets " + std::to_string(state.out) +
                                       " and " + std::to_string(state.in + state.shift) + " may be torn";
  EXPECT_EQ(Log, (Lines{"** zone.txt", "couldn't resume the broken-off repair -- " + reason,
                        "tarnvel-cli --forget-broken /dns/zone.txt drops the record"}));
  EXPECT_EQ(fake::FileBytes(Path), before);
  EXPECT_EQ(fake::RecordBytes(Path), record);
}

INSTANTIATE_TEST_SUITE_P(Between, CrashRecordChangeTest, testing::ValuesIn(Changes),
                         [](const testing::TestParamInfo<Change>& param) { return std::string(param.param.name); });

TEST(CrashRecordTest, CheckSaysBrokenOffAndChangesNothing) {
  KillHalfWay();
  const std::string before = fake::FileBytes(Path);
  RepairOptions options;
  options.check = true;
  EXPECT_EQ(RepairPath(Path.c_str(), options), RepairOutcome::Failed);
  ASSERT_EQ(Log.size(), 2u);
  EXPECT_EQ(Log[1], "a repair of this file was broken off at " +
                        std::to_string(BrokenOffPercent(Committed(), HalfWay().bytes.size())) + " %");
  EXPECT_EQ(fake::FileBytes(Path), before);
  EXPECT_TRUE(fake::HasRecord(Path));
}

TEST(CrashRecordTest, ResumedRepairSaysWhereAndKeepsTheFirstBackup) {
  const Uninterrupted whole = RunWhole(HalfWay(), false);
  Begin(HalfWay());
  RepairOptions options;
  options.backupSuffix = ".bak";
  kill_seam::KillAt(whole.steps / 2);
  EXPECT_THROW(RepairPath(Path.c_str(), options), kill_seam::Killed);
  fake::Kill();
  kill_seam::KillAt(0);
  const uint32_t percent = BrokenOffPercent(Committed(), HalfWay().bytes.size());
  Log.clear();
  EXPECT_EQ(RepairPath(Path.c_str(), options), RepairOutcome::Changed);
  EXPECT_EQ(Log[1], "resuming a repair broken off at " + std::to_string(percent) + " %");
  EXPECT_EQ(Log.back(), whole.endLine);
  EXPECT_EQ(fake::FileBytes(Path), whole.bytes);
  EXPECT_EQ(fake::FileBytes(Path + ".bak"), HalfWay().bytes);  // the original, not the half-repaired file
}

TEST(CrashRecordTest, WithoutARecordTheRepairRunsAsBefore) {
  const Uninterrupted whole = RunWhole(HalfWay(), false);
  Begin(HalfWay());
  fake::FailAt(fake::Step::Record, "fake: read-only file system");
  EXPECT_EQ(RepairPath(Path.c_str(), Options(false)), RepairOutcome::Changed);
  // Said once, before the first change.
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "no crash record -- fake: read-only file system"), 1);
  EXPECT_EQ(fake::FileBytes(Path), whole.bytes);
}

TEST(CrashRecordTest, ARecordNoOneCanTrustIsIgnored) {
  const Uninterrupted whole = RunWhole(HalfWay(), false);
  KillHalfWay();
  const std::string planted = fake::RecordBytes(Path);
  fake::PutFile(Path, HalfWay().bytes);  // and the file as it was: the planted journal must not reach it
  fake::DistrustRecord();
  EXPECT_EQ(RepairPath(Path.c_str(), Options(false)), RepairOutcome::Changed);
  EXPECT_EQ(Log[1], "ignored a crash record that another user owns or may write");
  EXPECT_EQ(fake::FileBytes(Path), whole.bytes);
  EXPECT_EQ(fake::RecordBytes(Path), planted);
}

TEST(CrashRecordTest, CleanFileGetsNoRecord) {
  fake::Reset();
  fake::PutFile(Path, Lines_(5000, 0, 0));
  Log.clear();
  EXPECT_EQ(RepairPath(Path.c_str(), Options(false)), RepairOutcome::Unchanged);
  for (const std::string& call : fake::Calls()) EXPECT_NE(call, "record");
}

TEST(CrashRecordTest, ForgetAndLook) {
  KillHalfWay();
  OsFile file;
  ASSERT_EQ(OpenForReading(Path.c_str(), file), OpenResult::Opened);
  const BrokenRepair broken = LookAtBrokenRepair(file);
  EXPECT_EQ(broken.state, BrokenState::Resumable);
  EXPECT_EQ(broken.percent, BrokenOffPercent(Committed(), HalfWay().bytes.size()));
  EXPECT_EQ(fake::RecordIndex(), "/dns/zone.txt\n");
  EXPECT_TRUE(ForgetBrokenRepair(file));
  EXPECT_FALSE(ForgetBrokenRepair(file));
  CloseFile(file);
  EXPECT_FALSE(fake::HasRecord(Path));
  EXPECT_EQ(fake::RecordIndex(), "");
}

}  // namespace
