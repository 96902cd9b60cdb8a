// Fuzz target for the crash record: the pass over a text, its writes through the journal of a record in
// memory, ended at a write step drawn from the input (the tests' kill seam that throws, partway through
// the step's copy), then recovered from what memory holds, as the next run does: the newest slot, its
// journal replayed, the moves it had begun finished, the pass gone on with; a recovery may be ended in
// turn. The file must then be exactly what the reference model makes of the text; and a kill before the
// first commit must have left the file exactly as it was.
//
// Input: two bytes of kill step (little-endian), one byte of the recovery's kill step (0: none), a flag
// byte (bit 0: the strict set; bits 1-7: the body repeated 1 + that many times, so that a text passes a
// segment of the journal), then the body.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "kill_seam.h"
#include "reference_model.h"
#include "repair/crash_record.h"
#include "repair/repair_pass.h"
#include "repair/report.h"
#include "repair/text_file.h"
#include "testing/growable_view.h"

void Report(const RepairEvent&) {}
void ShowTitle(const char*) {}

namespace {

// The record in memory: made, zero, its header written, when the journal first needs it.
struct MemoryRecord {
  std::vector<char> bytes;
  RecordHeader header;
};
char* MakeRecord(void* context) {
  MemoryRecord& record = *static_cast<MemoryRecord*>(context);
  record.bytes.assign(static_cast<size_t>(RecordLength(record.header.size)), '\0');
  WriteRecordHeader(record.bytes.data(), record.header);
  return record.bytes.data();
}
bool NoFlush(void*, uint64_t, uint64_t) { return true; }

// Goes on with the repair the record holds, as a recovery: true with result when it ran to its end.
bool Recover(GrowableView& view, MemoryRecord& record, uint32_t size, bool strict, PassResult& result) {
  RecordState state;
  FUZZ_CHECK(ReadNewestSlot(record.bytes.data(), record.bytes.size(), state));
  ReplayJournal(view.data.get(), record.bytes.data(), size, state);
  CrashJournal journal({MakeRecord, NoFlush, NoFlush, &record}, size, false);
  journal.view = view.data.get();
  journal.Resume(record.bytes.data(), state);
  try {
    if (FinishBrokenMoves(journal, view.size, state, result)) {
      result = ResumeRepairPass(view.data.get(), size, strict, "zone.txt", view.Growth(), {}, journal, state);
    }
  } catch (const kill_seam::Killed&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint64_t killAt = data[0] | (uint64_t{data[1]} << 8);
  const uint64_t killRecoveryAt = data[2];
  const bool strict = (data[3] & 1) != 0;
  const int copies = 1 + (data[3] >> 1);
  const std::string body(reinterpret_cast<const char*>(data) + 4, size - 4);
  std::string bytes;
  for (int i = 0; i < copies; ++i) bytes += body;
  if (!model::IsText(bytes) || bytes.size() > (8u << 20)) return 0;
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  const std::string expected = model::RepairText(bytes, strict, "zone.txt").output;

  GrowableView view(bytes);
  MemoryRecord record;
  record.header.size = length;
  record.header.strict = strict;
  CrashJournal journal({MakeRecord, NoFlush, NoFlush, &record}, length, false);
  PassResult result{};
  kill_seam::KillAt(killAt);
  bool killed = false;
  try {
    result = RunRepairPass(view.data.get(), length, strict, "zone.txt", view.Growth(), {}, &journal);
  } catch (const kill_seam::Killed&) {
    killed = true;
  }
  kill_seam::KillAt(0);
  RecordState state;
  if (killed && (record.bytes.empty() || !ReadNewestSlot(record.bytes.data(), record.bytes.size(), state))) {
    // Nothing committed: nothing of the file was written, and a new repair starts from scratch.
    FUZZ_CHECK(view.size == length && view.Text(length) == bytes);
    GrowableView fresh(bytes);
    result = RunRepairPass(fresh.data.get(), length, strict, "zone.txt", fresh.Growth());
    FUZZ_CHECK(fresh.Text(result.outputLength) == expected);
    return 0;
  }
  if (killed) {
    kill_seam::KillAt(killRecoveryAt);
    bool done = Recover(view, record, length, strict, result);
    kill_seam::KillAt(0);
    if (!done) done = Recover(view, record, length, strict, result);
    FUZZ_CHECK(done);
  }
  FUZZ_CHECK(result.complete);
  FUZZ_CHECK(result.outputLength == expected.size());
  FUZZ_CHECK(view.Text(result.outputLength) == expected);
  return 0;
}
