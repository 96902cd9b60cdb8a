/*
 * Keeps a repair resumable by recording its state in one of two hashed slots and holding back, in
 * one of two journal areas, output that would overwrite input still needed. Writes below
 * safeLimit_ go straight into the view and the rest into the area the current slot does not name.
 * Commit then writes the other slot, copies the journal into the view and swaps areas. After a
 * kill, the header and the newest valid slot are read and the journal is replayed before Resume
 * takes up the counters. Long moves run through FinishMove, which commits after every chunk.
 */
#include "repair/crash_record.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr char Magic[8] = {'T', 'A', 'R', 'N', 'V', 'R', 'E', 'C'};
// Stored in the header and as the last word of a slot; both readers refuse any other value, so a
// change of layout needs a new number.
constexpr uint64_t Version = 1;
constexpr uint64_t HeaderSlot = 0;  // the header's sector; the slots follow it
constexpr size_t BootRoom = 64;

// The bytes of a state's resume point that its hash covers.
constexpr uint64_t HashSpan = 64;

// FNV-1a, 64-bit, then one round of mixing: no cryptography, only a check that bytes are as they were.
uint64_t Hash(const void* bytes, size_t count, uint64_t hash = 14695981039346656037ull) {
  // A caller chains separate pieces by passing the result for one as the starting hash of the
  // next, as SlotHash and the header do.
  const unsigned char* at = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < count; ++i) hash = (hash ^ at[i]) * 1099511628211ull;
  hash ^= hash >> 29;
  hash *= 0xbf58476d1ce4e5b9ull;
  return hash ^ (hash >> 32);
}

// Numbers are stored as little-endian 64-bit words at fixed places, the same for every build.
void Put64(char* at, uint64_t value) {
  // Lowest byte first: 0x0102 is stored as 02 01 and six zeros.
  for (int i = 0; i < 8; ++i) at[i] = static_cast<char>(value >> (8 * i));
}
uint64_t Get64(const char* at) {
  uint64_t value = 0;
  // The cast to unsigned char keeps a byte from 0x80 up from being sign-extended over the higher
  // bytes where char is signed.
  for (int i = 0; i < 8; ++i) value |= uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return value;
}

// A write step of the journal: the one place the kill seam of the tests reaches.
inline void Copy(char* to, const char* from, size_t count) {
  if (count == 0 || to == from) return;
#ifdef TARNVEL_KILL_SEAM
  SeamCopy(to, from, count);
#else
  // Source and target may overlap when a line shifts by a few bytes within the view, which memcpy
  // does not allow.
  std::memmove(to, from, count);
#endif
}

// A slot's words, in their order; the hash and then the sequence number follow them.
constexpr size_t SlotWords = 24;
// The order of this list is the stored format, and WordsState reads by the same positions, so the
// two must change together. The sequence number is left out because Commit stores it separately,
// after the hash.
void StateWords(const RecordState& s, uint64_t (&words)[SlotWords]) {
  const uint64_t list[SlotWords] = {static_cast<uint64_t>(s.phase), s.out, s.in, s.shift, s.runEnd, s.mark,
                                    s.skipTo, s.lineCount, s.badLines, s.lastTenth, s.fileLength, s.moveFrom,
                                    s.moveTop, s.moveBy, s.moved, s.cutLength, s.stopped, s.incomplete,
                                    s.keptFrom, s.journalArea, s.journalTo, s.journalLength, s.inputHash, Version};
  std::copy(list, list + SlotWords, words);
}
// Leaves sequence at 0 and ignores word 23, the version; ReadNewestSlot checks that word first and
// sets the sequence afterwards.
RecordState WordsState(const uint64_t (&w)[SlotWords]) {
  RecordState s;
  s.phase = static_cast<RecordPhase>(w[0]);
  s.out = w[1], s.in = w[2], s.shift = w[3], s.runEnd = w[4], s.mark = w[5], s.skipTo = w[6];
  s.lineCount = w[7], s.badLines = w[8], s.lastTenth = w[9], s.fileLength = w[10];
  s.moveFrom = w[11], s.moveTop = w[12], s.moveBy = w[13], s.moved = w[14], s.cutLength = w[15];
  s.stopped = w[16], s.incomplete = w[17], s.keptFrom = w[18];
  s.journalArea = w[19], s.journalTo = w[20], s.journalLength = w[21], s.inputHash = w[22];
  return s;
}

// The 1 skips the header's sector: slot 0 starts at byte 512, slot 1 at 1024, and the path follows
// at 1536.
char* SlotAt(char* record, uint64_t slot) { return record + (1 + slot) * RecordSector; }
const char* SlotAt(const char* record, uint64_t slot) { return record + (1 + slot) * RecordSector; }

// The sequence number is hashed though it lies behind the hash. A slot whose new words stand
// beside its old sequence number therefore fails the check, which is how a commit cut short is
// recognised.
uint64_t SlotHash(const char* slot, uint64_t sequence) {
  char sequenceBytes[8];
  Put64(sequenceBytes, sequence);
  return Hash(sequenceBytes, 8, Hash(slot, SlotWords * 8));
}

}  // namespace

uint64_t JournalRoom(uint64_t size) { return std::min<uint64_t>(uint64_t{2} << 20, size + 96 * 1024); }

// Rounds the room up to whole 4 KiB blocks. For a file of 10000 bytes the room is 108304, rounded
// to 110592, so area 0 starts at 4096 and area 1 at 114688.
uint64_t JournalOffset(uint64_t size, uint32_t area) {
  const uint64_t room = (JournalRoom(size) + 4095) / 4096 * 4096;
  return 4096 + area * room;
}

// There are areas 0 and 1; the offset an area 2 would have is where the record ends, 225280 for a
// file of 10000 bytes.
uint64_t RecordLength(uint64_t size) { return JournalOffset(size, 2); }

void WriteRecordHeader(char* record, const RecordHeader& header) {
  char* at = record + HeaderSlot;
  std::memset(at, 0, RecordSector);
  std::memcpy(at, Magic, 8);
  Put64(at + 8, Version);
  Put64(at + 16, header.volume);
  Put64(at + 24, header.index);
  Put64(at + 32, header.size);
  Put64(at + 40, (header.strict ? 1u : 0u) | (header.durable ? 2u : 0u));
  // At most 63 bytes are copied into the zeroed field, so a zero always ends the text that
  // ReadRecordHeader measures.
  std::memcpy(at + 48, header.boot.data(), std::min(header.boot.size(), BootRoom - 1));
  const size_t pathLength = std::min<size_t>(header.path.size(), RecordPathRoom);
  Put64(at + 48 + BootRoom, pathLength);
  std::memset(record + RecordPathOffset, 0, RecordPathRoom);
  std::memcpy(record + RecordPathOffset, header.path.data(), pathLength);
  // Covers the first 120 bytes of the sector, path length included, then the path bytes in use.
  // The hash itself goes right behind them, at byte 120.
  const uint64_t hash = Hash(record + RecordPathOffset, pathLength, Hash(at, 56 + BootRoom));
  Put64(at + 56 + BootRoom, hash);
}

bool ReadRecordHeader(const char* record, uint64_t length, RecordHeader& header) {
  if (length < 4096 || std::memcmp(record, Magic, 8) != 0 || Get64(record + 8) != Version) return false;
  const uint64_t storedLength = Get64(record + 48 + BootRoom);
  // Checked before the length is used for hashing, so a damaged value cannot carry the read past
  // the path's room.
  if (storedLength > RecordPathRoom) return false;
  const size_t pathLength = static_cast<size_t>(storedLength);
  if (Hash(record + RecordPathOffset, pathLength, Hash(record, 56 + BootRoom)) != Get64(record + 56 + BootRoom)) {
    return false;
  }
  header.volume = Get64(record + 16);
  header.index = Get64(record + 24);
  header.size = Get64(record + 32);
  const uint64_t flags = Get64(record + 40);
  header.strict = (flags & 1) != 0;
  header.durable = (flags & 2) != 0;
  const char* boot = record + 48;
  header.boot.assign(boot, strnlen(boot, BootRoom));
  header.path.assign(record + RecordPathOffset, pathLength);
  // A record too short for both journal areas is refused, though header has been filled in by
  // then.
  return length >= RecordLength(header.size);
}

bool ReadNewestSlot(const char* record, uint64_t length, RecordState& state) {
  if (length < 4096) return false;
  bool found = false;
  for (uint64_t slot = 0; slot < 2; ++slot) {
    const char* at = SlotAt(record, slot);
    const uint64_t sequence = Get64(at + (SlotWords + 1) * 8);
    // Sequence 0 marks a slot not yet written. Commit puts sequence n into slot n % 2, so 5 is
    // accepted in slot 1 alone.
    if (sequence == 0 || sequence % 2 != slot || SlotHash(at, sequence) != Get64(at + SlotWords * 8)) continue;
    if (Get64(at + (SlotWords - 1) * 8) != Version) continue;
    if (found && sequence <= state.sequence) continue;
    uint64_t words[SlotWords];
    for (size_t i = 0; i < SlotWords; ++i) words[i] = Get64(at + i * 8);
    state = WordsState(words);
    state.sequence = sequence;
    found = true;
  }
  return found;
}

uint64_t ResumeHash(const char* view, const RecordState& state, uint64_t size) {
  uint64_t from = 0, to = 0;
  switch (state.phase) {
    case RecordPhase::Pass:
    case RecordPhase::GrowPending:
      // The unread input starts at in + shift and ends at size + shift. With size 1000, in 960 and
      // shift 20, the 40 bytes from 980 to 1020 are hashed.
      from = state.in + state.shift;
      to = std::min(from + HashSpan, size + state.shift);
      break;
    case RecordPhase::Grow:
      // A move up works downwards, so the next bytes to move are those just below moved, down to
      // moveFrom at the lowest.
      from = std::max(state.moveFrom, state.moved >= HashSpan ? state.moved - HashSpan : 0);
      to = state.moved;
      break;
    case RecordPhase::KeepRest:
    case RecordPhase::KeepAdded:
      from = state.moved;
      to = std::min(state.moved + HashSpan, state.moveTop);
      break;
    case RecordPhase::Done:
      from = state.out >= HashSpan ? state.out - HashSpan : 0;
      to = state.out;
      break;
    case RecordPhase::Cut:
      // The end of what the view holds: bytes appended meanwhile and kept where they came may lie past
      // the view (which could not be made longer), up to cutLength.
      to = std::min(state.cutLength, state.out);
      from = to >= HashSpan ? to - HashSpan : 0;
      break;
  }
  return Hash(view + from, static_cast<size_t>(to > from ? to - from : 0));
}

// size must be the one the record was made for, because it fixes where area 1 starts.
void ReplayJournal(char* view, const char* record, uint64_t size, const RecordState& state) {
  if (state.journalLength == 0) return;
  std::memcpy(view + state.journalTo, record + JournalOffset(size, static_cast<uint32_t>(state.journalArea)),
              static_cast<size_t>(state.journalLength));
}

uint32_t BrokenOffPercent(const RecordState& state, uint64_t size) {
  // The cap at size keeps the result at 100 or less, and an empty file gives 0 instead of a
  // division by zero. 1999 of 2000 bytes read gives 99.
  return size == 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>(state.in, size) * 100 / size);
}

CrashJournal::CrashJournal(const RecordPort& port, uint64_t size, bool durable)
    : port_(port), hasPort_(true), size_(size), durable_(durable), room_(JournalRoom(size)) {}

void CrashJournal::Resume(char* record, const RecordState& state) {
  made_ = true;
  record_ = record;
  sequence_ = state.sequence;
  // The area the current slot names must stay intact until the next commit, as another kill would
  // need it replayed; new output goes to the other one.
  area_ = state.journalArea ^ 1;
  safeLimit_ = state.in + state.shift;
}

void CrashJournal::EnsureRecord() {
  if (made_ || !hasPort_) return;
  // Set before the call, so a port that returns null is not asked again and the repair goes on
  // without a record.
  made_ = true;
  record_ = port_.make(port_.context);
  if (record_ != nullptr && durable_) (void)port_.flushRecord(port_.context, 0, 4096);
}

uint64_t CrashJournal::Fits(uint64_t to, const char* bytes, uint64_t count) const {
  // These cases need no journal room: no port, a record that could not be made, or bytes already
  // in their place with nothing journaled.
  if (!hasPort_ || (made_ && record_ == nullptr) || (view + to == bytes && used_ == 0)) return count;
  // With safeLimit_ 1000, to 900 and 500 bytes of room, up to 600 bytes fit: 100 in place and 500
  // in the journal.
  const uint64_t direct = to < safeLimit_ ? safeLimit_ - to : 0;
  return std::min(count, direct + Room());
}

void CrashJournal::Write(uint64_t to, const char* bytes, size_t count) {
  char* place = view + to;
  if (place == bytes && used_ == 0) return;  // a clean file is never written
  if (!hasPort_) {
    std::memmove(place, bytes, count);
    return;
  }
  // With safeLimit_ 1000, 30 bytes for 990 split into 10 written in place and 20 journaled for
  // offset 1000.
  const uint64_t direct = to < safeLimit_ ? std::min<uint64_t>(count, safeLimit_ - to) : 0;
  if (direct != 0) {
    Copy(place, bytes, static_cast<size_t>(direct));
    wroteInPlace_ = true;
    dirtyFrom_ = std::min(dirtyFrom_, to);
    dirtyTo_ = std::max(dirtyTo_, to + direct);
  }
  const size_t rest = count - static_cast<size_t>(direct);
  if (rest == 0) return;
  EnsureRecord();
  if (record_ == nullptr) {  // no record to be had: in place at once, as without one
    std::memmove(place + direct, bytes + direct, rest);
    return;
  }
  // The journal is one unbroken run with a single target, noted at its first byte. Later writes
  // must continue where the last one ended, which is why bytes already in place are still copied
  // once used_ is not 0.
  if (used_ == 0) journalTo_ = to + direct;
  Copy(record_ + JournalOffset(size_, static_cast<uint32_t>(area_)) + used_, bytes + direct, rest);
  used_ += rest;
}

void CrashJournal::Flush(uint64_t offset, uint64_t length, bool ofRecord) {
  if (length == 0) return;
  // A flush that fails leaves the order unknown; the repair's own flush at its end reports the device.
  if (ofRecord) {
    (void)port_.flushRecord(port_.context, offset, length);
  } else {
    (void)port_.flushView(port_.context, offset, length);
  }
}

void CrashJournal::PlaceJournal(const RecordState& state) {
  if (state.journalLength == 0) return;
  Copy(view + state.journalTo, record_ + JournalOffset(size_, static_cast<uint32_t>(state.journalArea)),
       static_cast<size_t>(state.journalLength));
  // Marked dirty so that a durable Commit flushes the placed bytes before its slot names the other
  // area; until then the current slot can still replay them.
  dirtyFrom_ = std::min(dirtyFrom_, state.journalTo);
  dirtyTo_ = std::max(dirtyTo_, state.journalTo + state.journalLength);
}

void CrashJournal::Commit(RecordState state, bool force) {
  if (record_ == nullptr || (!Pending() && !force)) return;
  if (durable_) {
    // What the state counts on reaches the disk before the state does: the bytes written in place
    // (and the last journal placed), then this journal.
    if (dirtyTo_ > dirtyFrom_) Flush(dirtyFrom_, dirtyTo_ - dirtyFrom_, false);
    dirtyFrom_ = UINT64_MAX;
    dirtyTo_ = 0;
    Flush(JournalOffset(size_, static_cast<uint32_t>(area_)), used_, true);
  }
  state.journalArea = area_;
  state.journalTo = journalTo_;
  state.journalLength = used_;
  // Taken before the journal is placed. In a move up this makes no difference to the hash: the
  // bytes hashed end at moved, and the journal lands at moved + moveBy or above.
  state.inputHash = ResumeHash(view, state, size_);
  const uint64_t sequence = sequence_ + 1;
  // Sequence 7 goes into slot 1 and leaves 6 whole in slot 0, to fall back on.
  char* slot = SlotAt(record_, sequence % 2);
  uint64_t words[SlotWords];
  StateWords(state, words);
  char bytes[(SlotWords + 1) * 8];
  for (size_t i = 0; i < SlotWords; ++i) Put64(bytes + i * 8, words[i]);
  Put64(bytes + SlotWords * 8, SlotHash(bytes, sequence));
  Copy(slot, bytes, sizeof bytes);
  // The sequence number last: until it stands, the other slot is the current one.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  char sequenceBytes[8];
  Put64(sequenceBytes, sequence);
  Copy(slot + sizeof bytes, sequenceBytes, 8);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // Must come before PlaceJournal, which overwrites bytes the previous state still needs: if the
  // disk held those changes but not this slot, neither state could be resumed.
  if (durable_) Flush((1 + sequence % 2) * RecordSector, RecordSector, true);
  PlaceJournal(state);
  sequence_ = sequence;
  area_ ^= 1;
  used_ = 0;
  wroteInPlace_ = false;
  // Input before in is now used up, so output may go straight into the view up to the first unread
  // byte.
  safeLimit_ = state.in + state.shift;
}

void CrashJournal::MoveUp(RecordState base, uint64_t from, uint64_t top, uint64_t by) {
  if (top <= from || by == 0) return;
  if (hasPort_) EnsureRecord();
  if (record_ == nullptr) {
    std::memmove(view + from + by, view + from, static_cast<size_t>(top - from));
    return;
  }
  base.phase = RecordPhase::Grow;
  base.moveFrom = from;
  base.moveTop = top;
  base.moveBy = by;
  base.moved = top;
  // Committed with moved at top, before a byte has moved, so that a kill in the first chunk finds
  // the move recorded. It also empties the journal, which FinishMove fills from its start.
  Commit(base, true);
  FinishMove(base);
}

void CrashJournal::MoveDown(RecordState base, uint64_t from, uint64_t top, uint64_t to) {
  if (top <= from || to >= from) return;
  if (hasPort_) EnsureRecord();
  if (record_ == nullptr) {
    std::memmove(view + to, view + from, static_cast<size_t>(top - from));
    return;
  }
  // The phase stays as the caller set it and must not be Grow, by which FinishMove would choose
  // the upward move.
  base.moveFrom = from;
  base.moveTop = top;
  base.moveBy = from - to;
  base.moved = from;
  Commit(base, true);
  FinishMove(base);
}

void CrashJournal::FinishMove(const RecordState& start) {
  RecordState state = start;
  const uint64_t by = state.moveBy;
  if (state.phase == RecordPhase::Grow) {
    // From the top down: a chunk's top by bytes land past its own source and go straight into place;
    // the rest of it lands over its own source and goes through the journal.
    while (state.moved > state.moveFrom) {
      // With moveBy 100, room_ 1000 and moved 5000, a chunk is 1100 bytes: 4900 to 5000 goes
      // directly to 5000, and the 1000 bytes from 3900 are journaled for 4000. moved then becomes
      // 3900.
      const uint64_t count = std::min(state.moved - state.moveFrom, by + room_);
      const uint64_t low = state.moved - count;
      const uint64_t direct = std::min(count, by);
      Copy(view + state.moved + by - direct, view + state.moved - direct, static_cast<size_t>(direct));
      wroteInPlace_ = true;
      dirtyFrom_ = std::min(dirtyFrom_, state.moved + by - direct);
      dirtyTo_ = std::max(dirtyTo_, state.moved + by);
      if (count > by) {
        journalTo_ = low + by;
        Copy(record_ + JournalOffset(size_, static_cast<uint32_t>(area_)), view + low, static_cast<size_t>(count - by));
        used_ = count - by;
      }
      state.moved = low;
      // The next chunk writes over this one's source, so the state and the journal must stand
      // first.
      Commit(state, true);
    }
    return;
  }
  // Down, from the bottom up: a chunk's first by bytes land below its own source and go straight into
  // place; the rest of it lands over its own source and goes through the journal.
  while (state.moved < state.moveTop) {
    // With moveBy 100, room_ 1000 and moved 2000, the bytes from 2000 to 2100 go directly to 1900,
    // and the 1000 from 2100 are journaled for 2000. moved then becomes 3100.
    const uint64_t count = std::min(state.moveTop - state.moved, by + room_);
    const uint64_t to = state.moved - by;
    const uint64_t direct = std::min(count, by);
    Copy(view + to, view + state.moved, static_cast<size_t>(direct));
    wroteInPlace_ = true;
    dirtyFrom_ = std::min(dirtyFrom_, to);
    dirtyTo_ = std::max(dirtyTo_, to + direct);
    if (count > by) {
      journalTo_ = state.moved;
      Copy(record_ + JournalOffset(size_, static_cast<uint32_t>(area_)), view + state.moved + by,
           static_cast<size_t>(count - by));
      used_ = count - by;
    }
    state.moved += count;
    Commit(state, true);
  }
}
