#include "repair/repair_pass.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "repair/byte_class.h"
#include "repair/fast_scan/fast_scan.h"
#include "repair/line_check.h"
#include "repair/report.h"
#include "repair/message.h"
#include "repair/text_file.h"

namespace {


// How a bad line is taken: up to and including its first CR or LF (a zero byte ends it unconsumed),
// with every LF right after it.
struct BadLine {
  uint64_t consumed;     // input bytes the line takes
  uint64_t excerptEnd;   // where its excerpt may end: just after its first CR or LF
  uint64_t salvaged;     // bytes of its salvaged line; 0 when it is dropped
  bool crEnd;            // its first line-end byte is CR: the salvaged line ends in CR LF
};

BadLine MeasureBadLine(std::string_view text, const LineCheck& check) {
  const uint64_t end = FindLineEnd(text.data(), static_cast<uint32_t>(text.size()), 0);
  const uint8_t endByte = ByteAt(text, end);
  BadLine line{};
  line.excerptEnd = end + (endByte != 0 ? 1 : 0);
  line.consumed = line.excerptEnd;
  while (ByteAt(text, line.consumed) == '\n') ++line.consumed;  // a bad line swallows the LFs after it
  line.crEnd = endByte == '\r';
  line.salvaged = check.nameStart == 0 ? 0 : check.nameStart + (line.crEnd ? 3 : 2);
  return line;
}

// How far the fast scan reads ahead of the pass at most: the lines it leaves to the step-by-step check
// are then still in the cache when the pass or a reader comes to them. (Ahead by the stop interval, a
// megabyte, a check of a file with a bad line in every 20 took some 8 % longer.)
constexpr uint64_t ScanAhead = 256 * 1024;

// The lines the fast scan leaves to the step-by-step check (ScanSteps), for a reader that goes from a
// line start on, line by line, and takes each such line with the check.
class LinesForTheCheck {
 public:
  LinesForTheCheck(const char* data, uint32_t size, bool strict) : data_(data), size_(size), strict_(strict) {}

  // Where the reader, at the line start at, goes on with the check: at, or past the good lines after
  // it, up to the first one that begins at stop or later at most. A line there may be good.
  uint64_t Next(uint64_t at, uint64_t stop) {
    const uint32_t position = static_cast<uint32_t>(at);
    if (count_ == 0 || position < from_ || position > steps_[count_ - 1].goodEnd) Scan(position, stop);
    while (index_ + 1 < count_ && position >= steps_[index_].checkEnd) from_ = steps_[index_++].checkEnd;
    if (position != from_ && position < steps_[index_].goodEnd) Scan(position, stop);  // no end of the reader's lines
    return std::max(position, steps_[index_].goodEnd);
  }

 private:
  void Scan(uint32_t at, uint64_t stop) {
    const uint64_t end = std::min<uint64_t>({stop, size_, uint64_t{at} + ScanAhead});
    count_ = ScanSteps(data_, size_, at, static_cast<uint32_t>(end), strict_, steps_, ScanStepRoom);
    index_ = 0;
    from_ = at;
  }

  const char* data_;
  uint32_t size_;
  bool strict_;
  ScanStep steps_[ScanStepRoom];
  uint32_t count_ = 0, index_ = 0;
  uint32_t from_ = 0;  // where steps_[index_] begins
};

// The input bytes read between two questions whether to stop, when the caller names none.
constexpr uint64_t DefaultStopInterval = uint64_t{1} << 20;

// The read-ahead of the pass: walks the lines from input offset from, a line start, up to the first
// line that starts at end or later (or where the text ends), following how far output runs ahead of
// the input: ahead bytes at from, more by each salvaged line's growth, less by each removed line's
// bytes. After each bad line, settled(ahead) may end the walk there. Asks stop after every interval
// bytes read (stop may be null). Reads and never writes; good lines change nothing.
enum class LeadWalk { Ended, Settled, Stopped };
template <typename Settled>
LeadWalk WalkLead(const char* input, uint32_t size, uint64_t from, uint64_t end, bool strict, bool (*stop)(),
                  uint64_t interval, int64_t& ahead, uint64_t& at, Settled settled) {
  at = from;
  uint64_t nextCheck = stop != nullptr ? from + interval : end;
  LinesForTheCheck lines(input, size, strict);
  while (at < end && input[at] != '\0') {
    if (at >= nextCheck) {
      if (stop()) return LeadWalk::Stopped;
      nextCheck = at + interval;
    }
    at = lines.Next(at, std::min(end, nextCheck));
    if (at >= end || input[at] == '\0') break;
    const std::string_view text(input + at, static_cast<size_t>(size - at));
    const LineCheck check = CheckLineInWindow(text, strict);
    if (check.good) {
      at += check.length;
      continue;
    }
    const BadLine line = MeasureBadLine(text, check);
    ahead += static_cast<int64_t>(line.salvaged) - static_cast<int64_t>(line.consumed);
    at += line.consumed;
    if (settled(ahead)) return LeadWalk::Settled;
  }
  return LeadWalk::Ended;
}

// The most by which output will run ahead of the input over the lines from input offset from on,
// given that it runs lead bytes ahead there, into peak. Returns false, peak unset, when stop says stop.
bool PeakLead(const char* input, uint32_t size, uint64_t from, uint64_t lead, bool strict, bool (*stop)(),
              uint64_t interval, uint64_t& peak) {
  int64_t ahead = static_cast<int64_t>(lead);  // below zero once removed lines leave room again
  int64_t most = ahead;
  uint64_t at = 0;
  const auto track = [&most](int64_t now) {
    most = std::max(most, now);
    return false;
  };
  if (WalkLead(input, size, from, size, strict, stop, interval, ahead, at, track) == LeadWalk::Stopped) return false;
  peak = static_cast<uint64_t>(most);
  return true;
}

// How far the pass reads ahead, without writing, for the point where output that has run ahead of
// the input falls behind it again; and the most output it holds back until then (see Pass::Stage).
constexpr uint64_t CatchUpLookAhead = 16 * 1024;
constexpr uint64_t StageBytes = 32 * 1024;

// The input offset just after the first bad line from input offset from on that brings output, lead
// bytes ahead of the input there, back to or behind it, into caughtUp. Reads no line that starts
// bound bytes or more past from; returns false when the output does not fall back within them or
// before the text ends.
bool CatchUpWithin(const char* input, uint32_t size, uint64_t from, uint64_t lead, bool strict, uint64_t bound,
                   uint64_t& caughtUp) {
  int64_t ahead = static_cast<int64_t>(lead);
  const auto behind = [](int64_t now) { return now <= 0; };
  return WalkLead(input, size, from, std::min<uint64_t>(from + bound, size), strict, nullptr, 0, ahead, caughtUp,
                  behind) == LeadWalk::Settled;
}

// The journal's room the pass keeps free at a bad line for what may follow before the next commit: a
// staged stretch and its placing.
constexpr uint64_t JournalReserve = StageBytes + 4096;
// The pass's two places in the view: output from view on, input from view + shift on (shift is 0
// until the view has grown). Output never passes the input: out + written <= input + readEnd.
struct Pass {
  char* view = nullptr;
  const char* input = nullptr;
  uint64_t shift = 0;
  uint32_t size = 0;     // input bytes
  uint64_t written = 0;  // bytes of output placed
  uint64_t readEnd = 0;  // input offset of the next line
  uint64_t runStart = 0; // the good lines from here to readEnd are not placed yet: they move as one run
  bool strict = false;
  bool writes = true;     // false for a check: output is counted, never placed
  bool complete = true;
  uint32_t lineCount = 0;
  uint32_t badLines = 0;
  uint64_t lastTenth = 0;
  bool stopped = false;
  uint64_t keptFrom = 0;
  ViewGrowth growth{};
  bool (*stop)() = nullptr;
  uint64_t stopInterval = DefaultStopInterval;
  // Every write goes through the journal, which keeps the crash record (or, without one, writes in
  // place at once). fileLength is the file's length as the pass knows it: the view, and the bytes
  // another program appended that a growth moved.
  CrashJournal* journal = nullptr;
  uint64_t fileLength = 0;
  uint64_t committedIn = 0, committedGap = 0;  // where the last commit left the input, and the room then
  // While staging, output from output offset stagedFrom on is held in stage, not placed: it runs ahead
  // of the input for a few lines, and goes into the view once the input has fallen behind it again.
  // stage (StageBytes) is taken from the heap the first time it is needed: a repair thread's stack is
  // no place for it, and most files never need it.
  bool staging = false;
  uint64_t stagedFrom = 0;
  std::unique_ptr<char[]> stage;

  // Appends count bytes to the output. bytes may point into the input at or past written.
  void Put(const char* bytes, size_t count) {
    if (staging) {
      std::memcpy(stage.get() + (written - stagedFrom), bytes, count);
    } else if (writes) {
      journal->Write(written, bytes, count);  // a clean file is never written
    }
    written += count;
  }

  // The state of the pass with the input at in, the lines up to runEnd checked, and the counts given.
  RecordState StateAt(uint64_t in, uint64_t runEnd, uint32_t lines, uint32_t bad) const {
    RecordState state;
    state.phase = RecordPhase::Pass;
    state.out = written;
    state.in = in;
    state.shift = shift;
    state.runEnd = runEnd;
    state.skipTo = runEnd;
    state.lineCount = lines;
    state.badLines = bad;
    state.lastTenth = lastTenth;
    state.fileLength = fileLength;
    state.keptFrom = keptFrom;
    return state;
  }

  void Commit(const RecordState& state, bool force = false, bool last = false) {
    if (!writes) return;
    journal->Commit(state, force, last);
    committedIn = state.in;
    committedGap = state.in + shift - written;
  }

  // At a line boundary with nothing staged, the lines from runStart to readEnd checked: commits when the
  // segment since the last commit is long enough, or the journal's room runs short.
  void CommitIfDue() {
    if (!writes || !journal->Pending()) return;
    if (readEnd - committedIn < std::max(committedGap, journal->SegmentBytes()) &&
        journal->Room() >= 2 * journal->Reserve(JournalReserve)) {
      return;
    }
    Commit(StateAt(runStart, readEnd, lineCount, badLines));
  }

  // Places input [from, end) as output, then mark (a salvaged line's end, or null), after which the input
  // goes on at skipTo; in parts that the journal can hold, each committed with the rest pending.
  void PlaceRun(uint64_t from, uint64_t end, const char* mark, uint64_t skipTo) {
    const uint64_t markLength = mark == nullptr ? 0 : std::strlen(mark);
    // Most runs land below the unread input the last commit counts on: in place at once.
    if (staging || !writes || written + (end - from) + markLength <= journal->SafeLimit()) {
      Put(input + from, static_cast<size_t>(end - from));
      if (mark != nullptr) Put(mark, static_cast<size_t>(markLength));
      return;
    }
    const auto pending = [&] {
      RecordState state = StateAt(from, end, lineCount, badLines);
      state.mark = markLength;
      state.skipTo = skipTo;
      return state;
    };
    while (writes && !staging) {
      // A run already in place needs no journal: what is pending is committed first.
      if (journal->Pending() && view + written == input + from) Commit(pending());
      const uint64_t fits = journal->Fits(written, input + from, end - from + markLength);
      if (fits >= end - from + markLength) break;
      // Where the room below the unread input is a segment or more, that alone is placed before the
      // commit, and nothing goes through the journal.
      const uint64_t below = journal->SafeLimit() > written ? journal->SafeLimit() - written : 0;
      const uint64_t part =
          std::min(end - from, below >= journal->SegmentBytes() ? below : fits > markLength ? fits - markLength : 0);
      Put(input + from, static_cast<size_t>(part));
      from += part;
      Commit(pending(), true);
    }
    Put(input + from, static_cast<size_t>(end - from));
    if (mark != nullptr) Put(mark, static_cast<size_t>(markLength));
  }

  // Appends the good lines input[runStart, readEnd) to the output with one move.
  void PutRun() {
    PlaceRun(runStart, readEnd, nullptr, readEnd);
    runStart = readEnd;
  }

  bool StopAsked() const { return stop != nullptr && stop(); }

  // Whether the rest from readEnd on, kept as it was, would become the start of the file: nothing is
  // placed before it. Bytes of a byte-order mark there would then be read as the file's mark (kept, or
  // the whole file refused) where here they are part of a bad line, so a stop waits for the next line.
  bool RestWouldLeadWithAMark() const {
    return written == 0 && readEnd == runStart &&
           StartsWithByteOrderMark(input + readEnd, static_cast<uint32_t>(size - readEnd));
  }

  // Makes room for a salvaged line of salvaged bytes whose line began at input offset lineStart and
  // ends at readEnd: grows the view by the most output will run ahead from here and moves the unread
  // input up by that much. Returns false, the view as it was, when growth is refused or a stop is
  // asked for while the rest is read.
  bool MakeRoom(uint64_t lineStart, uint64_t salvaged) {
    const uint64_t lead = written + salvaged - (readEnd + shift);
    uint64_t peak = 0;
    if (!PeakLead(input, size, readEnd, lead, strict, stop, stopInterval, peak)) {
      stopped = true;
      return false;
    }
    // Committed as the state before this line (its line and its report taken back), so that a crash
    // from here on goes on with the growth, and then takes the line again.
    RecordState before = StateAt(lineStart, lineStart, lineCount - 1, badLines - 1);
    before.phase = RecordPhase::GrowPending;
    before.cutLength = fileLength + peak;
    journal->EnsureRecord();
    Commit(before, true);
    const uint64_t newShift = shift + peak;
    uint64_t added = 0;
    char* grown = growth.grow(growth.context, size + newShift, added);
    if (grown == nullptr) return false;
    view = grown;
    journal->view = grown;
    // The unread input and the bytes appended after it move up together, by the same amount.
    fileLength = size + newShift + added;
    journal->MoveUp(StateAt(lineStart, lineStart, lineCount - 1, badLines - 1), lineStart + shift, size + shift + added,
                    peak);
    shift = newShift;
    input = grown + shift;
    Commit(StateAt(lineStart, lineStart, lineCount - 1, badLines - 1), true);
    return true;
  }

  // Holds the output back from a salvaged line of salvaged bytes on, when it would overwrite input not
  // yet read and the input falls behind it again within a few lines: then nothing need grow, and the
  // whole rest of the file need not move. Returns false, and stages nothing, when it does not fall
  // behind within CatchUpLookAhead bytes or would need more than StageBytes of output held.
  bool Stage(uint64_t salvaged) {
    const uint64_t lead = written + salvaged - (readEnd + shift);
    uint64_t caughtUp = 0;
    if (!CatchUpWithin(input, size, readEnd, lead, strict, CatchUpLookAhead, caughtUp)) return false;
    // Where output falls back behind the input it ends at or before the input's place.
    if (caughtUp + shift - written > StageBytes) return false;
    if (stage == nullptr) stage.reset(new (std::nothrow) char[StageBytes]);
    if (stage == nullptr) return false;  // no memory for it: the view grows instead
    staging = true;
    stagedFrom = written;
    return true;
  }

  // Places the output held back, once it no longer runs ahead of the input.
  void PlaceStaged() {
    staging = false;
    journal->Write(stagedFrom, stage.get(), static_cast<size_t>(written - stagedFrom));
  }

  // The rest of the input from lineStart on, kept as it stands, ends the pass: moved down to follow the
  // output (a crash meanwhile finishes the move, not the repair).
  void KeepTheRest(uint64_t lineStart) {
    keptFrom = lineStart;
    complete = false;
    if (writes) {
      RecordState state = StateAt(lineStart, lineStart, lineCount, badLines);
      Commit(state);
      state.phase = RecordPhase::KeepRest;
      state.stopped = stopped ? 1 : 0;
      state.incomplete = 1;
      journal->MoveDown(state, lineStart + shift, size + shift, written);
    }
    written += size - lineStart;
    readEnd = runStart = size;
  }

  // Logs a bad line, then drops it or writes its salvaged line.
  void RepairBadLine(const LineCheck& check) {
    const uint64_t lineStart = readEnd;
    std::string_view text(input + lineStart, static_cast<size_t>(size - lineStart));
    const BadLine line = MeasureBadLine(text, check);

    const size_t excerptLength = static_cast<size_t>(std::min<uint64_t>(line.excerptEnd, ExcerptLimit));
    const char* mark = line.salvaged == 0 ? nullptr : line.crEnd ? "*\r\n" : "*\n";
    Report(BadLineEvent(text.substr(0, excerptLength), check.reason, text.substr(0, check.nameStart), mark));
    ++badLines;

    readEnd += line.consumed;
    if (line.salvaged == 0) return;
    if (writes && !staging && written + line.salvaged > readEnd + shift && !Stage(line.salvaged)) {
      if (!MakeRoom(lineStart, line.salvaged)) {
        KeepTheRest(lineStart);
        return;
      }
    }
    PlaceRun(lineStart, lineStart + check.nameStart, mark, readEnd);
  }

  // Takes the line at readEnd, which the fast scan left: moves on over it when it is good; otherwise
  // places the run before it and repairs it. lineCount counts it. Returns false when the pass goes no
  // further: the text ends at readEnd, or the rest was kept as it stood.
  bool TakeLine() {
    if (input[readEnd] == '\0') return false;
    const std::string_view text(input + readEnd, static_cast<size_t>(size - readEnd));
    const LineCheck check = CheckLineInWindow(text, strict);
    if (check.good) {
      ++lineCount;
      readEnd += check.length;
      return true;
    }
    PutRun();
    // What may follow this line before the next commit must find room in the journal.
    if (writes && !staging && journal->Room() < journal->Reserve(JournalReserve)) {
      Commit(StateAt(readEnd, readEnd, lineCount, badLines));
    }
    ++lineCount;
    RepairBadLine(check);
    if (!complete) return false;
    runStart = readEnd;
    // Only a bad line brings output back behind the input, and the line found to do so comes before the
    // end of the text: nothing stays held once the pass is over.
    if (staging && written <= readEnd + shift) PlaceStaged();
    return true;
  }
};

}  // namespace

uint64_t NextTenthOffset(uint64_t lastTenth, uint32_t size) { return ((lastTenth + 1) * size + 9) / 10; }

namespace {

// The pass itself; a check runs it with writes false over a view it never writes.
PassResult RunPass(char* data, uint32_t size, bool strict, const char* fileName, ViewGrowth growth, StopCheck stop,
                   bool writes, CrashJournal* journal, const RecordState* resume) {
  Pass pass;
  pass.writes = writes;
  pass.view = data;
  pass.input = data;
  pass.size = size;
  pass.strict = strict;
  pass.growth = growth;
  pass.stop = stop.requested;
  pass.stopInterval = stop.interval != 0 ? stop.interval : DefaultStopInterval;
  pass.keptFrom = size;
  pass.fileLength = size;
  CrashJournal inPlace;  // without a record: every write in place at once
  pass.journal = journal != nullptr ? journal : &inPlace;
  pass.journal->view = data;
  // A UTF-8 byte-order mark stays where it is, as the start of the first run; the first line follows it.
  // Its bytes count toward the tenths, but no title shows before the first line is read.
  pass.readEnd = pass.runStart = TextStart(data, size);
  pass.written = pass.readEnd;
  if (resume != nullptr) {
    const RecordState& state = *resume;
    pass.shift = state.shift;
    pass.input = data + state.shift;
    pass.written = state.out;
    pass.fileLength = state.fileLength;
    pass.lineCount = static_cast<uint32_t>(state.lineCount);
    pass.badLines = static_cast<uint32_t>(state.badLines);
    pass.lastTenth = state.lastTenth;
    pass.runStart = state.in;
    pass.readEnd = state.runEnd;
    if (state.mark != 0) {  // broken off while a salvaged line was placed
      pass.PlaceRun(state.in, state.runEnd, state.mark == 3 ? "*\r\n" : "*\n", state.skipTo);
      pass.readEnd = pass.runStart = state.skipTo;
    }
  }
  pass.committedIn = pass.runStart;
  pass.committedGap = pass.runStart + pass.shift - pass.written;
  uint64_t nextTenthAt = std::max(NextTenthOffset(pass.lastTenth, size), pass.readEnd + 1);
  ScanStep steps[ScanStepRoom];
  while (pass.readEnd < size && pass.input[pass.readEnd] != '\0') {
    // Each turn starts at a line boundary, after at most a tenth or the stop interval of lines: the
    // place to stop, and to commit. A stop waits for the next line while output is held back, or where
    // a mark's bytes would lead the rest.
    if (!pass.staging) pass.CommitIfDue();
    if (pass.StopAsked() && !pass.staging && !pass.RestWouldLeadWithAMark()) {
      pass.PutRun();
      pass.stopped = true;
      pass.KeepTheRest(pass.readEnd);
      break;
    }
    // The fast scan reads the lines up to the next progress tenth, the stop interval or ScanAhead and
    // leaves the bad ones to the step-by-step check, each up to where the line after it begins; the line
    // it stops at, if it is not one that reaches that limit, goes to the check too.
    const uint64_t limit = std::min({nextTenthAt, pass.readEnd + pass.stopInterval, pass.readEnd + ScanAhead});
    const uint32_t count = ScanSteps(pass.input, size, static_cast<uint32_t>(pass.readEnd),
                                     static_cast<uint32_t>(std::min<uint64_t>(limit, size)), strict, steps, ScanStepRoom);
    bool ended = false;  // the rest kept as it stood, or the text's end reached
    for (uint32_t i = 0; i < count && !ended; ++i) {
      pass.readEnd = steps[i].goodEnd;
      pass.lineCount += steps[i].lines;
      while (!ended && pass.readEnd < steps[i].checkEnd) ended = !pass.TakeLine();
    }
    if (!ended && pass.readEnd < limit && pass.readEnd < size) ended = !pass.TakeLine();
    if (!pass.complete) break;  // no progress beyond the line the rest was kept from

    if (pass.readEnd >= nextTenthAt) {
      pass.lastTenth = pass.readEnd * 10 / size;
      nextTenthAt = NextTenthOffset(pass.lastTenth, size);
      ShowTitle(ComposeMessage("%s - %i%s", {fileName, pass.lastTenth * 10, "%"}).text);
    }
  }

  if (pass.complete) {
    pass.PutRun();
    // The last state: the pass over, its output all in place.
    pass.Commit(pass.StateAt(pass.readEnd, pass.readEnd, pass.lineCount, pass.badLines), false, true);
  }
  return {pass.lineCount, pass.written, pass.complete, pass.stopped, pass.keptFrom, pass.badLines};
}

}  // namespace

PassResult RunRepairPass(char* data, uint32_t size, bool strict, const char* fileName, ViewGrowth growth,
                         StopCheck stop, CrashJournal* journal) {
  return RunPass(data, size, strict, fileName, growth, stop, true, journal, nullptr);
}

bool FinishBrokenMoves(CrashJournal& journal, uint64_t viewLength, RecordState& state, PassResult& result) {
  switch (state.phase) {
    case RecordPhase::GrowPending:
      if (state.fileLength != state.cutLength && viewLength == state.cutLength) {
        // The file was made longer, and nothing moved yet: the growth goes on.
        RecordState base = state;
        base.phase = RecordPhase::Pass;
        base.fileLength = state.cutLength;
        const uint64_t by = state.cutLength - state.fileLength;
        journal.MoveUp(base, state.in + state.shift, state.fileLength, by);
        state = base;
        state.shift += by;
      }
      break;
    case RecordPhase::Grow:
      journal.FinishMove(state);
      state.shift += state.moveBy;
      break;
    case RecordPhase::KeepRest:
      journal.FinishMove(state);
      result = {static_cast<uint32_t>(state.lineCount), state.out + (state.moveTop - state.moveFrom), false,
                state.stopped != 0, state.keptFrom, static_cast<uint32_t>(state.badLines)};
      return false;
    default:
      break;
  }
  state.phase = RecordPhase::Pass;
  return true;
}

PassResult ResumeRepairPass(char* data, uint32_t size, bool strict, const char* fileName, ViewGrowth growth,
                            StopCheck stop, CrashJournal& journal, const RecordState& state) {
  return RunPass(data, size, strict, fileName, growth, stop, true, &journal, &state);
}

PassResult RunCheckPass(const char* data, uint32_t size, bool strict, const char* fileName, StopCheck stop) {
  // Nothing is written through the view with writes false, and no room to grow is ever asked for.
  return RunPass(const_cast<char*>(data), size, strict, fileName, ViewGrowth{nullptr, nullptr}, stop, false, nullptr, nullptr);
}

bool RepairWouldChange(const char* data, uint32_t size, bool strict) {
  uint32_t at = 0;
  LinesForTheCheck lines(data, size, strict);
  while (at < size) {
    at = static_cast<uint32_t>(lines.Next(at, size));
    if (at >= size) return false;
    if (data[at] == '\0') return true;  // the text ends here and the file would be cut
    const LineCheck check = CheckLineInWindow(std::string_view(data + at, size - at), strict);
    if (!check.good) return true;
    at += check.length;
  }
  return false;
}

bool KeepsNoRecord(const char* data, uint32_t size, bool strict) {
  bool removes = false;
  uint64_t at = TextStart(data, size);
  while (at < size && data[at] != '\0') {
    const std::string_view text(data + at, static_cast<size_t>(size - at));
    const LineCheck check = CheckLineInWindow(text, strict);
    if (check.good) {
      if (check.length > 2) return false;  // a record line: an empty line is a line end alone
      at += check.length;
      continue;
    }
    if (check.nameStart != 0) return false;  // salvaged: kept as a record
    removes = true;
    at += MeasureBadLine(text, check).consumed;
  }
  return removes;
}
