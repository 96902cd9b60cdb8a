// The crash record of a repair in place, and the journal that keeps it: what lets the next run finish a
// repair that was killed (kill -9, the out-of-memory killer, "End process") exactly, at whatever instant
// it died. Pure: the record is bytes in memory (a file mapped shared, in the programs), and the few
// things it needs of the system come through RecordPort.
//
// At every commit the file is: repaired output in [0, out), bytes nobody needs in [out, in + shift),
// then the unread input, original[in, end), at in + shift. The pass writes output below the unread
// input's first byte at once; output that would land at or above it goes into a journal area of the
// record instead, so that nothing a recovery needs is overwritten before it is committed. A commit
// writes the new state into the slot that is not current (its sequence number last), and only then
// copies the journal into place. A recovery copies the committed journal into place again (the same
// bytes to the same place: it may be done any number of times) and goes on from the state.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Where a record's parts lie, in bytes from its start: the header, the two slots (one sector each, so
// that a torn write of one leaves the other whole), the path of the file (for the lists), then the two
// journal areas of JournalRoom(size) bytes each, at 4 KiB boundaries.
inline constexpr uint64_t RecordSector = 512;
inline constexpr uint64_t RecordPathOffset = 3 * RecordSector;
inline constexpr uint64_t RecordPathRoom = 4096 - RecordPathOffset;
// The journal's room for a file of size bytes: 2 MiB at most, and never more than the file could need.
uint64_t JournalRoom(uint64_t size);
uint64_t JournalOffset(uint64_t size, uint32_t area);
// The whole record's length for a file of size bytes.
uint64_t RecordLength(uint64_t size);

// What the record is for, written once when it is made.
struct RecordHeader {
  uint64_t volume = 0, index = 0;  // the file's identity (FileIdentity)
  uint64_t size = 0;               // the file's size when the repair began
  bool strict = false;             // the name set of the repair
  bool durable = false;            // every step flushed before the next: a power cut is survived
  std::string boot;                // the boot the repair ran in (CurrentBoot)
  std::string path;                // the file's full path, for the lists (cut to RecordPathRoom)
};
void WriteRecordHeader(char* record, const RecordHeader& header);
// False when the bytes are no record header of this version, or their hash does not hold.
bool ReadRecordHeader(const char* record, uint64_t length, RecordHeader& header);

// The phases of a repair, as a state names them.
enum class RecordPhase : uint64_t {
  Pass = 1,        // the pass is at (out, in): input [in, runEnd) is good lines already checked, placed
                   // next, then mark ("*\n" or "*\r\n") when mark is set, after which the input goes on
                   // at skipTo (a salvaged line placed in parts); otherwise at runEnd
  GrowPending = 2, // as Pass, and the file is about to be made cutLength bytes long: if it is longer
                   // than fileLength, it was, and nothing was moved yet
  Grow = 3,        // the view [moveFrom, moveTop) moves up by moveBy to make room; [moved, moveTop) has
                   // moved. After it, the pass goes on at (out, in) with shift grown by moveBy
  KeepRest = 4,    // the pass ended (a stop, or room refused): the view [moveFrom, moveTop) moves down
                   // to out; [moveFrom, moved) has moved. After it, the repair's end, with out grown by
                   // what moved
  KeepAdded = 6,   // the bytes another program appended meanwhile, [moveFrom, moveTop), move down to
                   // out; then Cut
  Cut = 7,         // the file is to be cutLength bytes long, then the record deleted
};

// One slot's state. Offsets into the view of the file (which grows with shift): out, moveFrom,
// moveTop, moved, journalTo; input offsets (of the file as it was): in, runEnd, skipTo.
struct RecordState {
  RecordPhase phase = RecordPhase::Pass;
  uint64_t sequence = 0;  // the newer of the two slots is current
  uint64_t out = 0, in = 0, shift = 0, runEnd = 0, mark = 0, skipTo = 0;
  uint64_t lineCount = 0, badLines = 0, lastTenth = 0;
  uint64_t fileLength = 0;  // the file's length at the commit
  uint64_t moveFrom = 0, moveTop = 0, moveBy = 0, moved = 0;
  uint64_t cutLength = 0;
  uint64_t stopped = 0, incomplete = 0, keptFrom = 0;  // KeepRest and later: how the pass ended
  uint64_t journalArea = 0, journalTo = 0, journalLength = 0;
  uint64_t inputHash = 0;  // ResumeHash at the commit
};

// The newest slot whose hash holds, into state; false when neither holds (nothing was written yet).
bool ReadNewestSlot(const char* record, uint64_t length, RecordState& state);

// A hash of the bytes a state resumes from, so that a file changed there since reads as changed: the
// unread input's first bytes in the phases that read it, the moved bytes' neighbours in the others.
uint64_t ResumeHash(const char* view, const RecordState& state, uint64_t size);
// Copies the state's journal into place: the same bytes to the same place, however often.
void ReplayJournal(char* view, const char* record, uint64_t size, const RecordState& state);
// 100 x how far the pass had read, rounded down: for "broken off at N %".
uint32_t BrokenOffPercent(const RecordState& state, uint64_t size);

// The seam of the tests that kill a repair: every write step of the journal passes through it (built
// with TARNVEL_KILL_SEAM: the journal and the pass, testing/kill_seam/), so that a test build can end
// the process at the k-th one (halfway through a copy, or between a slot's fields and
// its sequence number). Shipped builds have no seam: the steps are plain copies.
#ifdef TARNVEL_KILL_SEAM
// Copies count bytes (memmove) as one write step: a test build may copy part and end the process.
void SeamCopy(char* to, const char* from, size_t count);
#endif

// What the journal needs of the record's place.
struct RecordPort {
  // Makes the record when the first change is about to be made: its view, RecordLength(size) bytes,
  // header written, slots zero; or nullptr, having said why, and the repair goes on without one.
  char* (*make)(void* context);
  // --durable: flush part of the file's view, or of the record, to the disk and wait for it.
  bool (*flushView)(void* context, uint64_t offset, uint64_t length);
  bool (*flushRecord)(void* context, uint64_t offset, uint64_t length);
  void* context;
  // Lists the record for the lists of broken-off repairs, once, before the first commit that is not one
  // of the repair's last (null: no list). A repair whose first commit is its last (a small file) is over
  // before anyone could list it.
  void (*list)(void* context) = nullptr;
};

// The journal of one repair. Without a port (a check, a repair through a copy) it writes everything in
// place at once, as plain moves.
class CrashJournal {
 public:
  CrashJournal() = default;
  // size is the file's size when the repair began; durable orders every step for a power cut.
  CrashJournal(const RecordPort& port, uint64_t size, bool durable);
  // Goes on with a record found at the start: state is its current slot, already replayed.
  void Resume(char* record, const RecordState& state);

  // The view of the file; the pass sets it, and sets it again when the view moves.
  char* view = nullptr;
  // Whether a record is kept (made, or resumed).
  bool Active() const { return record_ != nullptr; }
  // Whether anything was written since the last commit (journal or in place).
  bool Pending() const { return used_ != 0 || wroteInPlace_; }
  // The view offset below which output goes straight into place: the first byte the committed state
  // still needs.
  uint64_t SafeLimit() const { return safeLimit_; }
  // Journal bytes still free before the next commit: a segment's worth at most, so that the journal a
  // commit places is still in the cache.
  uint64_t Room() const { return std::min(room_, durable_ ? DurableSegment : SegmentJournal) - used_; }
  // The journal room to keep free for bytes that must not be parted by a commit: reserve; none where a
  // commit's journal holds the whole file's output (a small file: one commit, at the end).
  uint64_t Reserve(uint64_t reserve) const {
    return std::min(room_, durable_ ? DurableSegment : SegmentJournal) >= size_ + size_ / 4 + 4096 ? 0 : reserve;
  }
  // The least input between two commits: each costs a slot and a copy of the journal, and in durable
  // mode three flushes.
  uint64_t SegmentBytes() const { return durable_ ? DurableSegment : 64 * 1024; }
  // How many of count bytes from bytes, written at to, fit before the next commit.
  uint64_t Fits(uint64_t to, const char* bytes, uint64_t count) const;
  // Writes count bytes at view offset to (the next output byte); bytes may lie in the view, at or above
  // SafeLimit. The caller keeps within Fits. Below SafeLimit (most of a repair's writes) inline.
  void Write(uint64_t to, const char* bytes, size_t count) {
    if (to + count > safeLimit_) {
      WriteBeyond(to, bytes, count);
      return;
    }
    char* place = view + to;
    if (place == bytes) return;
    CopyStep(place, bytes, count);
    wroteInPlace_ = true;
    if (durable_) MarkDirty(to, count);
  }
  // Commits state (its journal fields and hash are filled in here) and places the journal. Does
  // nothing without a record, or when nothing is pending and force is false. last: one of the repair's
  // last commits (the pass over, the cut), which lists nothing.
  void Commit(RecordState state, bool force = false, bool last = false);
  // Moves view [from, top) up by by bytes (the view is top + by long), from the top down, committing
  // each chunk as phase Grow over base. Ends with the move made and nothing pending.
  void MoveUp(RecordState base, uint64_t from, uint64_t top, uint64_t by);
  // Moves view [from, top) down to to, from the bottom up, committing each chunk as phase (KeepRest
  // or KeepAdded) over base.
  void MoveDown(RecordState base, uint64_t from, uint64_t top, uint64_t to);
  // Goes on with a move that a recovery found committed (phase Grow, KeepRest or KeepAdded).
  void FinishMove(const RecordState& state);
  // Makes the record now, if the journal keeps one and it is not made yet: before a change that is no
  // write through the journal (the file made longer).
  void EnsureRecord();

  // The most journal a commit places (Room), and the least segment in durable mode.
  static constexpr uint64_t SegmentJournal = 128 * 1024;
  static constexpr uint64_t DurableSegment = 1024 * 1024;

 private:
  void WriteBeyond(uint64_t to, const char* bytes, size_t count);
  void MarkDirty(uint64_t offset, uint64_t count) {
    dirtyFrom_ = std::min(dirtyFrom_, offset);
    dirtyTo_ = std::max(dirtyTo_, offset + count);
  }
  // A write step: the one place the kill seam of the tests reaches.
  static void CopyStep(char* to, const char* from, size_t count) {
    if (count == 0 || to == from) return;
#ifdef TARNVEL_KILL_SEAM
    SeamCopy(to, from, count);
#else
    std::memmove(to, from, count);
#endif
  }
  void Flush(uint64_t offset, uint64_t length, bool ofRecord);
  void PlaceJournal(const RecordState& state);

  RecordPort port_{};
  bool hasPort_ = false;
  uint64_t size_ = 0;
  bool durable_ = false;
  bool made_ = false;         // make was called (once only)
  bool listed_ = false;       // list was called (once only)
  char* record_ = nullptr;
  uint64_t room_ = 0;         // bytes of each journal area
  uint64_t used_ = 0;         // journal bytes written since the last commit
  uint64_t journalTo_ = 0;    // where they go
  uint64_t area_ = 0;         // the area being written: the one the current slot does not name
  uint64_t sequence_ = 0;     // the current slot's
  uint64_t safeLimit_ = UINT64_MAX;  // without a port (or a record) every write goes in place
  bool wroteInPlace_ = false;
  uint64_t dirtyFrom_ = UINT64_MAX, dirtyTo_ = 0;  // --durable: view bytes written since the last flush
};

