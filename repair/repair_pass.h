// The repair pass over bytes in memory: every line checked, good lines moved down over the room that
// removed lines left, bad lines logged and dropped or salvaged. No system call; reports through report.h.
#pragma once

#include <cstdint>

#include "repair/crash_record.h"

// The excerpt of a bad line shown in the log holds at most this many bytes.
inline constexpr uint32_t ExcerptLimit = 100;

struct PassResult {
  uint32_t lineCount;     // lines examined, empty lines included; LFs taken with a bad line not counted
  uint64_t outputLength;  // length of the repaired text, which may exceed the input's
  bool complete;          // false when the rest was kept as it stood: room to grow refused, or a stop
  bool stopped = false;   // the pass ended because a stop was asked for
  uint64_t keptFrom = 0;  // input offset of the first line kept as it stood; the input's size when complete
  uint32_t badLineCount = 0;  // bad lines logged (dropped or salvaged)
};

// Asks whether to stop: the pass calls requested at line boundaries, after at most interval bytes of
// input and at each progress tenth, and once it returns true keeps the rest of the input as it stands.
// A null requested never stops. One line is never cut: a long line delays the stop by its own scan.
struct StopCheck {
  bool (*requested)() = nullptr;
  uint32_t interval = 0;  // 0 as 1 MiB
};

// Gives the pass room when a salvaged line would overwrite input not yet read: makes the view at
// least length bytes long, its bytes so far unchanged, and returns its new first byte, with added set
// to the bytes another program appended past the view's old end meanwhile (they follow it at once, and
// the pass moves them up with the input it moves); or returns nullptr and leaves the view as it was
// (having said why). context is handed back as it was given.
struct ViewGrowth {
  char* (*grow)(void* context, uint64_t length, uint64_t& added);
  void* context;
};

// The least input offset at which the progress tenth, 10 x offset / size, rises above lastTenth (0 to
// 9): computed in 64 bits, so that it holds for every size up to 4 GiB - 1.
uint64_t NextTenthOffset(uint64_t lastTenth, uint32_t size);

// Repairs data[0, size) in place; the result is data[0, outputLength) of the view as it ends. A
// salvaged line can be longer than the bytes it replaces; once output would run ahead of the input,
// the pass reads on without writing. Where the output falls behind the input again within a few KiB
// (a removed line soon gives the room back), it holds that output in a small buffer of its own until
// then. Otherwise it reads the rest to learn how far ahead output will run, grows the view by that
// much and moves the unread input up, so that nothing unread is overwritten and no memory beyond the
// view is needed. When growth is refused the lines from there on are kept as they stand.
// fileName names the file in the progress titles. A zero byte at the start of a line ends the text. A
// UTF-8 byte-order mark at the start is kept and is no line; the first line begins after it.
// When stop asks for it, the pass ends at the next line boundary: the lines before it repaired, every
// byte from there on as it was, and nothing shown as 100 % that was not reached.
// Every write goes through journal (crash_record.h; null: in place at once), so that the file is, at
// every instant, one that a recovery finishes exactly; at the end its last state is committed, the
// pass's output all in place.
PassResult RunRepairPass(char* data, uint32_t size, bool strict, const char* fileName, ViewGrowth growth,
                         StopCheck stop = {}, CrashJournal* journal = nullptr);

// The first steps of a repair broken off at state (the newest slot of its record, its journal
// replayed), the journal resumed on the record and its view the whole file, viewLength bytes: a growth
// it had begun is finished (GrowPending, when the file is state.cutLength bytes long already; Grow), and
// so is a keep of the rest (KeepRest), which ends it: then false, with result the pass's. Otherwise
// true, and state is a Pass state to go on from (its shift the view's).
bool FinishBrokenMoves(CrashJournal& journal, uint64_t viewLength, RecordState& state, PassResult& result);

// Goes on with the pass of a repair broken off at state, a Pass state: data is the view of the whole
// file, size the file's size when the repair began; the counts and titles go on from the state's.
PassResult ResumeRepairPass(char* data, uint32_t size, bool strict, const char* fileName, ViewGrowth growth,
                            StopCheck stop, CrashJournal& journal, const RecordState& state);

// The pass of RunRepairPass without its writes: reports the same bad lines and titles and returns the
// counts and the output length a repair of data[0, size) would give, and never writes to data (which
// may be a read-only view). A repair would change the bytes when it finds a bad line or its output
// length differs from size. A stop ends it at a line boundary as it ends the repair.
PassResult RunCheckPass(const char* data, uint32_t size, bool strict, const char* fileName, StopCheck stop = {});

// Whether a repair of data[0, size) would change a byte or the length: a bad line, or a zero byte at
// the start of a line (the cut). Reads up to the first such line and never writes; reports nothing.
bool RepairWouldChange(const char* data, uint32_t size, bool strict);

// Whether a repair of data[0, size) would remove lines and keep no record: no good record line and no
// salvaged line in it (empty lines are no records), yet some bad line to drop. Such a text is no DNS
// file, and is left as it was. Reads the lines up to the first record (usually just the first) and
// never writes; reports nothing.
bool KeepsNoRecord(const char* data, uint32_t size, bool strict);
