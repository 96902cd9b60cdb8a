#include "repair/repair_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tarnvel/build_config.h"
#include "platform/base_name.h"
#include "platform/os.h"
#include "repair/backup.h"
#include "repair/crash_record.h"
#include "repair/message.h"
#include "repair/repair_pass.h"
#include "repair/report.h"
#include "repair/stop_request.h"
#include "repair/text_file.h"

namespace {

// What the looks before the pass found in the bytes.
enum class Content { Unknown, Text, NotText, NoRecord };

// The file's first 4 GiB is all one 32-bit offset can reach.
constexpr uint64_t SizeLimit = uint64_t{1} << 32;

// Reports that step failed, with the system's text for the last error.
void Fail(const char* step) { Report(FailureEvent(step, LastErrorText())); }

// One file under repair. Bytes from end on were added by another program while the repair ran (an
// append lands at the end of the file, whatever the view covers); they are kept as they came.
struct Repair {
  explicit Repair(OsFile& opened) : file(opened) {}
  OsFile& file;
  uint64_t end = 0;            // where the bytes of the repair end: the size at the start, or as grown
  uint64_t addedLimit = 0;     // after a refused growth: the file's length before it (0: none refused)
  char* data = nullptr;        // the pass's arguments and result, for RunOverView
  uint32_t size = 0;
  bool strict = false;
  const char* fileName = nullptr;
  bool check = false;                 // a check: the pass without its writes
  const char* backupSuffix = nullptr;  // for BackUp
  bool backupNeeded = false;           // BackUp's results: whether the repair will change the file,
  BackupResult backup = BackupResult::Made;  // and how the copy went
  PassResult pass{};
  uint64_t moveFrom = 0, moveTo = 0, moveCount = 0;  // the added bytes' move, for RunOverView
  bool shortened = false;  // another program cut the file below the repair's bytes
  Content content = Content::Unknown;  // what LookAtContent found (before the backup, or in RunPass)
  uint32_t startTick = 0;    // taken as the pass begins: its time holds neither the backup nor the look
  // The crash record: made by the journal when the first change is about to be made (MakeRecord), or
  // found when the file was opened; open until the repair ends.
  bool durable = false;
  CrashJournal journal;
  OsRecord record;
  bool recordOpen = false;
  RecordHeader header;
  std::string noRecordReason;  // why none could be made, for its note
  RecordState resume;          // a broken-off repair's committed state, gone on with
  bool resuming = false;
  bool listed = false;         // in the index (ListRecord), or perhaps, for a repair gone on with
};

// The record's port (RecordPort): made beside the file, its header written, listed in the index.
char* MakeRecord(void* context) {
  Repair& repair = *static_cast<Repair*>(context);
  FileIdentity identity;
  if (!QueryIdentity(repair.file, identity) || !CreateCrashRecord(repair.file, RecordLength(repair.size), repair.record)) {
    repair.noRecordReason = LastErrorText();
    while (!repair.noRecordReason.empty() && static_cast<unsigned char>(repair.noRecordReason.back()) <= ' ') {
      repair.noRecordReason.pop_back();
    }
    Report(NoteEvent(NoteKind::NoCrashRecord, 0, repair.noRecordReason.c_str()));
    return nullptr;
  }
  repair.recordOpen = true;
  RecordHeader& header = repair.header;
  header.volume = identity.volume;
  header.index = identity.index;
  header.size = repair.size;
  header.strict = repair.strict;
  header.durable = repair.durable;
  char boot[BootIdSize];
  CurrentBoot(boot);
  header.boot = boot;
  header.path = FullPathOf(repair.file);
  WriteRecordHeader(repair.record.file.view, header);
  return repair.record.file.view;
}
void ListRecord(void* context) {
  Repair& repair = *static_cast<Repair*>(context);
  AddToRecordIndex(repair.header.path);
  repair.listed = true;
}
bool FlushViewPart(void* context, uint64_t offset, uint64_t length) {
  return FlushViewRange(static_cast<Repair*>(context)->file, offset, length);
}
bool FlushRecordPart(void* context, uint64_t offset, uint64_t length) {
  return FlushRecordRange(static_cast<Repair*>(context)->record, offset, length);
}

// The repair is over, whichever way: its record goes, and its line in the index.
void DropRecord(Repair& repair) {
  if (!repair.recordOpen) return;
  repair.recordOpen = false;
  (void)DeleteCrashRecord(repair.record);  // a record left behind reads as a changed file, and is forgotten
  if (repair.listed) RemoveFromRecordIndex(repair.header.path);
}

// Closes the record where it stands, for a run that leaves it to a later one.
struct RecordCloser {
  Repair& repair;
  ~RecordCloser() {
    if (repair.recordOpen) CloseCrashRecord(repair.record);
  }
};

// Bytes that are not text are never cut, nor copied: an executable, an archive, UTF-16 text, a file with
// a block of zero bytes in its middle. Zero padding at the end is text: the pass cuts it. Nor is a text
// that holds no record and would lose lines (a settings file, a README dropped by mistake): it is no
// DNS file, and emptying it would help nobody.
Content LookAtContent(Repair& repair) {
  if (repair.content == Content::Unknown) {
    repair.content = !IsTextFile(repair.data, repair.size)                     ? Content::NotText
                     : KeepsNoRecord(repair.data, repair.size, repair.strict) ? Content::NoRecord
                                                                              : Content::Text;
  }
  return repair.content;
}

// The bytes added since the start, as far as they are known to be another program's; notes when the
// file has become shorter than the repair's bytes instead.
uint64_t AddedBytes(Repair& repair) {
  uint64_t now = 0;
  if (!QuerySize(repair.file, now)) return 0;  // nothing known to be added: nothing to keep
  if (now < repair.end) repair.shortened = true;
  if (repair.addedLimit != 0 && now > repair.addedLimit) now = repair.addedLimit;
  return now > repair.end ? now - repair.end : 0;
}

// The pass's room to grow: the file extended and mapped anew, with added set to the bytes another
// program appended meanwhile, which the pass moves up with the rest; or the reason in the log. The
// lease, where it can be had, keeps appends off from the look at the length to the growth.
char* GrowFile(void* context, uint64_t length, uint64_t& added) {
  Repair& repair = *static_cast<Repair*>(context);
  const bool leased = LeaseFile(repair.file);
  added = AddedBytes(repair);
  char* grown = nullptr;
  if (repair.shortened) {
    // Growing now would fill the cut with zeros: the pass keeps the rest and ends.
  } else if (!ExtendMappedFile(repair.file, length + added)) {
    Fail("couldn't grow file, the rest is kept as it was");
    repair.addedLimit = repair.end + added;  // what lies past this now is the refused growth's
  } else {
    repair.end = length;
    grown = repair.file.view;
  }
  if (leased) EndLease(repair.file);
  return grown;
}

void RunPass(void* context) {
  Repair& repair = *static_cast<Repair*>(context);
  if (!repair.resuming && LookAtContent(repair) != Content::Text) return;
  repair.startTick = TickMilliseconds();
  if (repair.check) {
    repair.pass = RunCheckPass(repair.data, repair.size, repair.strict, repair.fileName, {StopRequested, 0});
    return;
  }
  repair.journal.view = repair.data;
  if (repair.resuming) {
    ReplayJournal(repair.data, repair.record.file.view, repair.size, repair.resume);
    if (!FinishBrokenMoves(repair.journal, repair.file.size, repair.resume, repair.pass)) return;
    repair.end = repair.size + repair.resume.shift;
    repair.pass = ResumeRepairPass(repair.data, repair.size, repair.strict, repair.fileName, {GrowFile, &repair},
                                   {StopRequested, 0}, repair.journal, repair.resume);
    return;
  }
  repair.pass = RunRepairPass(repair.data, repair.size, repair.strict, repair.fileName, {GrowFile, &repair},
                              {StopRequested, 0}, &repair.journal);
}

// The copy is taken while the file is held, so it is exactly what the repair starts from; a file that
// needs no change, or that the repair leaves as it is, gets none.
void BackUp(void* context) {
  Repair& repair = *static_cast<Repair*>(context);
  repair.backupNeeded = LookAtContent(repair) == Content::Text && RepairWouldChange(repair.data, repair.size, repair.strict);
  if (repair.backupNeeded) repair.backup = MakeBackup(repair.file, repair.backupSuffix);
}

// Whether the pass changed (or a check: would change) the bytes or the length of a file of size bytes.
bool Changes(const PassResult& pass, uint64_t size) { return pass.badLineCount != 0 || pass.outputLength != size; }

// The state of a repair whose pass is over, for the commits that follow it.
RecordState EndState(const Repair& repair, uint64_t fileLength) {
  RecordState state;
  state.out = repair.pass.outputLength;
  state.in = repair.pass.keptFrom;
  state.shift = repair.end - repair.size;
  state.lineCount = repair.pass.lineCount;
  state.badLines = repair.pass.badLineCount;
  state.fileLength = fileLength;
  state.stopped = repair.pass.stopped ? 1 : 0;
  state.incomplete = repair.pass.complete ? 0 : 1;
  state.keptFrom = repair.pass.keptFrom;
  return state;
}

void MoveAddedBytes(void* context) {
  Repair& repair = *static_cast<Repair*>(context);
  repair.journal.view = repair.file.view;
  RecordState state = EndState(repair, repair.moveFrom + repair.moveCount);
  state.phase = RecordPhase::KeepAdded;
  state.cutLength = repair.moveTo + repair.moveCount;
  repair.journal.MoveDown(state, repair.moveFrom, repair.moveFrom + repair.moveCount, repair.moveTo);
}

// The last commit: the file is to be length bytes long (it is fileLength now).
void CommitCut(void* context) {
  Repair& repair = *static_cast<Repair*>(context);
  repair.journal.view = repair.file.view;
  RecordState state = EndState(repair, repair.moveCount);
  state.phase = RecordPhase::Cut;
  state.cutLength = repair.moveTo;
  repair.journal.Commit(state, true, true);
}

// After another program shortened the file during the repair. The pass read the end of the text
// where the file now ends, so when its output fits in what is left, the file becomes the repair of
// what the other program left: the lines up to its cut (the one it cut through taken as a bad line).
// Otherwise the file keeps the other program's length, and holds the repaired lines up to it. When
// the pass was abandoned (outputLength unknown), nothing more is written and nothing cut.
RepairOutcome KeepShortened(Repair& repair, bool passWhole, bool leased) {
  OsFile& file = repair.file;
  uint64_t now = 0;
  const bool cut = passWhole && QuerySize(file, now) && repair.pass.outputLength < now;
  Report(FailureEvent("couldn't repair file", "the file was shortened by another program"));
  ShowTitle(ProgramName);
  const bool flushed = passWhole && FlushView(file);
  UnmapWholeFile(file);
  CloseMapping(file);
  if (cut) (void)SetLength(file, repair.pass.outputLength);  // the file has failed already; nothing more to say
  if (flushed) (void)FlushFile(file);                         // as above
  if (leased) EndLease(file);
  DropRecord(repair);  // another program changed the file: nothing is left to finish
  return RepairOutcome::Failed;
}

// Ends the check of a mapped file: the finish line, the title back, the view and mapping released.
// A file another program shortened meanwhile could not be checked to its end.
RepairOutcome EndCheck(Repair& repair, ViewRun run, uint32_t elapsed) {
  const PassResult& pass = repair.pass;
  const bool changes = Changes(pass, repair.size);
  if (run != ViewRun::Intact) {
    Report(FailureEvent("couldn't check file", "the file was shortened by another program"));
  } else {
    if (pass.stopped) Report(NoteEvent(NoteKind::Stopped, 0));
    Report(EndEvent(pass.stopped ? EndKind::Stopped : EndKind::Checked, pass.lineCount, repair.size, elapsed, changes));
  }
  ShowTitle(ProgramName);
  UnmapWholeFile(repair.file);
  CloseMapping(repair.file);
  if (run != ViewRun::Intact || pass.stopped) return RepairOutcome::Failed;
  return changes ? RepairOutcome::Changed : RepairOutcome::Unchanged;
}

// After a read or write of the view failed in the device (a failing disk, a share gone): the file is
// as the device left it, and nothing more is written to it or cut.
RepairOutcome EndUnreadable(Repair& repair) {
  Fail(repair.check ? "couldn't check file" : "couldn't repair file");
  ShowTitle(ProgramName);
  UnmapWholeFile(repair.file);
  CloseMapping(repair.file);
  return RepairOutcome::Failed;
}

// RepairInProgress for the whole of one call, whichever way it returns.
struct InProgressMark {
  InProgressMark() { MarkRepairInProgress(true); }
  ~InProgressMark() { MarkRepairInProgress(false); }
  InProgressMark(const InProgressMark&) = delete;
  InProgressMark& operator=(const InProgressMark&) = delete;
};

}  // namespace

void ReportOpenFailure(const char* step, OpenResult result) {
  switch (result) {
    case OpenResult::Opened:
      break;
    case OpenResult::Failed:
      Fail(step);
      break;
    case OpenResult::HeldElsewhere:
      Report(FailureEvent(step, "another program holds the file"));
      break;
    case OpenResult::LinkOfAnotherUser:
      Report(FailureEvent(step, "a link that another user owns"));
      break;
    case OpenResult::NotRegularFile:
      Report(FailureEvent(step, "not a regular file"));
      break;
    case OpenResult::IsFolder:
      Report(FailureEvent(step, "is a folder"));
      break;
  }
}

namespace {

// Backs the file up before its first change, when options ask for it and the repair will change it.
// Returns false when the repair ends here, with outcome set: the file is left as it was.
bool BackUpFirst(Repair& repair, const RepairOptions& options, RepairOutcome& outcome) {
  OsFile& file = repair.file;
  repair.backupSuffix = options.backupSuffix;
  const ViewRun backupRun = RunOverView(file, BackUp, &repair);
  if (backupRun == ViewRun::Failed) {
    outcome = EndUnreadable(repair);
    return false;
  }
  if (backupRun != ViewRun::Intact) {  // shortened meanwhile: nothing of the file was written yet, and nothing will be
    outcome = KeepShortened(repair, false, false);
    return false;
  }
  if (!repair.backupNeeded) return true;
  if (repair.backup != BackupResult::Made) {
    if (repair.backup == BackupResult::IsTheFile) {
      Report(FailureEvent("couldn't back up file", "the backup name is the file itself"));
    } else {
      Fail("couldn't back up file");
    }
    UnmapWholeFile(file);
    CloseMapping(file);
    outcome = RepairOutcome::Failed;
    return false;
  }
  const std::string backupName = file.name + options.backupSuffix;
  Report(NoteEvent(NoteKind::BackupKept, 0, FileBaseName(backupName.c_str())));
  return true;
}

// Ends the repair of a file whose pass ran whole: the bytes another program appended meanwhile moved
// to follow the repaired lines, the finish line, then the lines flushed before the length is set.
RepairOutcome FinishRepair(Repair& repair, uint64_t size, uint32_t elapsed) {
  OsFile& file = repair.file;
  const PassResult pass = repair.pass;

  // Lines another program appended meanwhile follow the repaired lines, as they came. The lease keeps
  // any new open (and so any new writer or truncation) waiting from this look at the length to the cut.
  const bool leased = LeaseFile(file);
  // Without the lease the look and the cut stay apart by what lies between: most of the flush is
  // made before the look, so that the flush in order below has only the last changes left.
  if (!leased) (void)FlushView(file);  // a failure shows in the flush in order
  bool kept = true;
  uint64_t length = pass.outputLength;
  const uint64_t added = AddedBytes(repair);
  if (repair.shortened) return KeepShortened(repair, true, leased);
  if (added != 0) {
    if (pass.outputLength != repair.end) {
      repair.moveFrom = repair.end;
      repair.moveTo = pass.outputLength;
      repair.moveCount = added;
      if (repair.end + added <= file.size || ExtendMappedFile(file, repair.end + added)) {
        if (RunOverView(file, MoveAddedBytes, &repair) != ViewRun::Intact) return KeepShortened(repair, false, leased);
      } else {
        // The added bytes cannot be reached to move them: the room between stays, as empty lines, so
        // that no line is doubled or lost.
        Fail("couldn't set file length");
        std::memset(file.view + pass.outputLength, '\n', static_cast<size_t>(repair.end - pass.outputLength));
        length = repair.end;
        kept = false;
      }
    }
    length += added;
    Report(NoteEvent(NoteKind::GrewDuringRepair, added));
  }
  const bool sameFile = file.name.empty() || FileStillNamed(file);
  if (sameFile) {
    if (pass.stopped) Report(NoteEvent(NoteKind::Stopped, 0));
    // A pass that kept the rest as it was (stopped, or growth refused) did not finish the file.
    Report(EndEvent(pass.complete ? EndKind::Finished : EndKind::Stopped, pass.lineCount, size, elapsed, Changes(pass, size)));
  } else {
    Report(FailureEvent("couldn't repair file", "the file was replaced or deleted during the repair"));
  }
  ShowTitle(ProgramName);

  // The lines reach the disk before the new length does, so that after a power cut the length never
  // stands over pages that still hold former lines. The file is longer than size when the view grew,
  // and may be when growing it failed part-way.
  bool flushed = FlushView(file);
  if (!flushed) Fail("couldn't write file to disk");
  const bool lengthUnknown = !pass.complete;
  // The file's length as known: the view's, or as far as the added bytes reach (growth that failed
  // part-way may have left it longer).
  const uint64_t knownLength = added != 0 ? repair.end + added : file.size;
  if (repair.journal.Active()) {
    repair.moveTo = length;
    repair.moveCount = knownLength;
    if (RunOverView(file, CommitCut, &repair) != ViewRun::Intact) return KeepShortened(repair, false, leased);
  }
  UnmapWholeFile(file);
  CloseMapping(file);
  bool lengthSet = true;
  if (length != knownLength || lengthUnknown) {
    lengthSet = SetLength(file, length);
    if (!lengthSet) Fail("couldn't set file length");
  }
  if (flushed && !FlushFile(file)) {
    Fail("couldn't write file to disk");
    flushed = false;
  }
  if (lengthSet) DropRecord(repair);
  if (leased) EndLease(file);
  if (!(pass.complete && lengthSet && kept && sameFile && flushed)) return RepairOutcome::Failed;
  return Changes(pass, size) ? RepairOutcome::Changed : RepairOutcome::Unchanged;
}

// Why the repair a record holds cannot be gone on with, or null when it can: the file is the one the
// record is for, as the repair left it, in the boot it ran in (or durable). Reads the view. A record
// beside the file lies on the file's own volume, so the file index alone tells the file: the two builds
// give one file one index (Wine's is the inode) but not one volume (Wine's serial number is no st_dev).
// One in the state folder was named by the whole identity, and is held to all of it.
const char* RefuseResume(const OsFile& file, const char* view, uint64_t length, const RecordHeader& header,
                         const RecordState& state, bool inStateFolder, std::string& text) {
  FileIdentity identity;
  if (!QueryIdentity(file, identity) || identity.index != header.index ||
      (inStateFolder && identity.volume != header.volume)) {
    return "the file was replaced";
  }
  if (!header.durable && !SameBoot(header.boot.c_str())) {
    text = ComposeMessage("the system was restarted since; lines between offsets %i and %i may be torn",
                          {state.out, state.in + state.shift}).text;
    return text.c_str();
  }
  const bool cutOrGrown = state.phase == RecordPhase::GrowPending || state.phase == RecordPhase::Cut;
  const bool lengthFits = length == state.fileLength || (cutOrGrown && length == state.cutLength);
  if (!lengthFits || ResumeHash(view, state, header.size) != state.inputHash) return "the file was changed since";
  return nullptr;
}

struct RecordLook {
  explicit RecordLook(Repair* of) : repair(of) {}
  Repair* repair;
  const char* refusal = nullptr;
  std::string text;
};
void LookAtRecordOverView(void* context) {
  RecordLook& look = *static_cast<RecordLook*>(context);
  Repair& repair = *look.repair;
  look.refusal = RefuseResume(repair.file, repair.file.view, repair.file.size, repair.header, repair.resume,
                              repair.record.inStateFolder, look.text);
}

// A word for path that a shell (sh or cmd.exe) reads back as the path: as it is when it holds nothing
// either reads, otherwise in double quotes, or, when it holds what double quotes do not keep, in sh's
// single quotes.
std::string ShellWord(const std::string& path) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("/._-+,:@%", c) != nullptr || static_cast<unsigned char>(c) >= 0x80;
  };
  if (!path.empty() && std::all_of(path.begin(), path.end(), plain)) return path;
  if (path.find_first_of("\"$`!") == std::string::npos) return "\"" + path + "\"";
  std::string word = "'";
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The last steps of a broken-off repair whose pass and moves were over: the appended bytes' move
// finished, the length set, the record deleted.
void FinishCutOverView(void* context) {
  Repair& repair = *static_cast<Repair*>(context);
  repair.journal.view = repair.file.view;
  ReplayJournal(repair.file.view, repair.record.file.view, repair.size, repair.resume);
  if (repair.resume.phase != RecordPhase::KeepAdded) return;
  repair.journal.FinishMove(repair.resume);
  RecordState cut = repair.resume;
  cut.phase = RecordPhase::Cut;
  repair.journal.Commit(cut, true, true);
  repair.resume = cut;
}
RepairOutcome FinishCut(Repair& repair, uint32_t startTick) {
  OsFile& file = repair.file;
  const ViewRun run = RunOverView(file, FinishCutOverView, &repair);
  if (run == ViewRun::Failed) return EndUnreadable(repair);
  const RecordState& state = repair.resume;
  bool done = run == ViewRun::Intact && FlushView(file);
  UnmapWholeFile(file);
  CloseMapping(file);
  done = done && SetLength(file, state.cutLength) && FlushFile(file);
  if (!done) {
    Fail("couldn't set file length");
    return RepairOutcome::Failed;
  }
  DropRecord(repair);
  if (state.stopped != 0) Report(NoteEvent(NoteKind::Stopped, 0));
  Report(EndEvent(state.incomplete != 0 ? EndKind::Stopped : EndKind::Finished, static_cast<uint32_t>(state.lineCount),
                  repair.size, TickMilliseconds() - startTick, true));
  ShowTitle(ProgramName);
  return state.incomplete != 0 ? RepairOutcome::Failed : RepairOutcome::Changed;
}

// What a record found when the file was opened says. Fresh: no repair was broken off (nothing of it
// reached the file), go on as for any file; Ended: the run ends here with outcome (a check, a file
// changed since); Resume: repair.resume holds the state to go on from.
enum class RecordTake { Fresh, Ended, Resume };
RecordTake TakeUpRecord(Repair& repair, const RepairOptions& options, RepairOutcome& outcome) {
  const char* bytes = repair.record.file.view;
  const uint64_t length = repair.record.file.size;
  if (!ReadNewestSlot(bytes, length, repair.resume)) {  // made, but nothing of the repair written yet
    // Under the other build's name, only bytes with a record's header are one: a file of the user's
    // may have that name, and is never removed.
    if (options.check) return RecordTake::Fresh;
    if (!repair.record.otherBuildName || ReadRecordHeader(bytes, length, repair.header)) {
      DropRecord(repair);
    } else {
      CloseCrashRecord(repair.record);
      repair.recordOpen = false;
    }
    return RecordTake::Fresh;
  }
  outcome = RepairOutcome::Failed;
  if (!ReadRecordHeader(bytes, length, repair.header)) {
    Report(FailureEvent("couldn't resume the broken-off repair", "the crash record is damaged"));
    return RecordTake::Ended;
  }
  const uint32_t percent = BrokenOffPercent(repair.resume, repair.header.size);
  if (options.check) {
    Report(NoteEvent(NoteKind::BrokenOff, percent));
    return RecordTake::Ended;
  }
  RecordLook look{&repair};
  const ViewRun run = RunOverView(repair.file, LookAtRecordOverView, &look);
  if (run != ViewRun::Intact) look.refusal = "the file was changed since";
  if (look.refusal != nullptr) {
    Report(FailureEvent("couldn't resume the broken-off repair", look.refusal));
    const std::string word = ShellWord(repair.header.path);
    Report(NoteEvent(NoteKind::ForgetHint, 0, word.c_str()));
    return RecordTake::Ended;
  }
  Report(NoteEvent(NoteKind::Resuming, percent));
  repair.resuming = true;
  repair.listed = true;
  repair.size = static_cast<uint32_t>(repair.header.size);
  repair.strict = repair.header.strict;
  repair.durable = repair.header.durable;
  repair.end = repair.header.size + repair.resume.shift;
  repair.journal = CrashJournal({MakeRecord, FlushViewPart, FlushRecordPart, &repair, ListRecord}, repair.size, repair.durable);
  repair.journal.view = repair.file.view;
  repair.journal.Resume(repair.record.file.view, repair.resume);
  return RecordTake::Resume;
}

}  // namespace

BrokenRepair LookAtBrokenRepair(OsFile& file) {
  BrokenRepair broken;
  Repair repair{file};
  RecordCloser closer{repair};
  switch (OpenCrashRecord(file, repair.record)) {
    case RecordFound::None:
      return broken;
    case RecordFound::Untrusted:
      broken.state = BrokenState::Untrusted;
      return broken;
    case RecordFound::Failed:
      broken.state = BrokenState::NotResumable;
      broken.reason = LastErrorText();
      return broken;
    case RecordFound::Found:
      repair.recordOpen = true;
      break;
  }
  const char* bytes = repair.record.file.view;
  if (!ReadNewestSlot(bytes, repair.record.file.size, repair.resume)) return broken;
  if (!ReadRecordHeader(bytes, repair.record.file.size, repair.header)) {
    broken.state = BrokenState::NotResumable;
    broken.reason = "the crash record is damaged";
    return broken;
  }
  broken.percent = BrokenOffPercent(repair.resume, repair.header.size);
  uint64_t length = 0;
  RecordLook look{&repair};
  if (!QuerySize(file, length) || length == 0 || !CreateMapping(file, length)) {
    look.refusal = "the file was changed since";
  } else {
    if (!MapWholeFile(file) || RunOverView(file, LookAtRecordOverView, &look) != ViewRun::Intact) {
      look.refusal = "the file was changed since";
    }
    UnmapWholeFile(file);
    CloseMapping(file);
  }
  broken.state = look.refusal == nullptr ? BrokenState::Resumable : BrokenState::NotResumable;
  if (look.refusal != nullptr) broken.reason = look.refusal;
  return broken;
}

bool ListBrokenRepairs(std::vector<BrokenEntry>& entries) {
  entries.clear();
  std::vector<std::string> paths;
  if (!ReadRecordIndex(paths)) return false;
  for (std::string& path : paths) {
    BrokenEntry entry;
    OsFile file;
    entry.opened = OpenForReading(path.c_str(), file) == OpenResult::Opened;
    if (entry.opened) {
      entry.broken = LookAtBrokenRepair(file);
      CloseFile(file);
      if (entry.broken.state == BrokenState::None) {
        RemoveFromRecordIndex(path);
        continue;
      }
    }
    entry.path = std::move(path);
    entries.push_back(std::move(entry));
  }
  return true;
}

bool ForgetBrokenRepair(const OsFile& file) {
  OsRecord record;
  if (OpenCrashRecord(file, record) != RecordFound::Found) return false;
  RecordHeader header;
  const bool named = ReadRecordHeader(record.file.view, record.file.size, header);
  if (!named && record.otherBuildName) {  // no record, as TakeUpRecord tells: never removed
    CloseCrashRecord(record);
    return false;
  }
  if (!DeleteCrashRecord(record)) return false;
  if (named) RemoveFromRecordIndex(header.path);
  return true;
}

RepairOutcome RepairOpenFile(OsFile& file, const char* name, const RepairOptions& options) {
  const InProgressMark inProgress;
  Repair repair{file};
  uint64_t size = 0;
  if (!QuerySize(file, size)) {
    Fail("couldn't open file");
    return RepairOutcome::Failed;
  }
  if (size >= SizeLimit) {
    Report(FailureEvent("superlarge files not supported", nullptr));
    return RepairOutcome::Failed;
  }
  if (size == 0) {  // no mapping can be made of it; a file of /proc, which reports size 0, reads the same
    Report(FailureEvent("couldn't map file", "the file is empty"));
    return RepairOutcome::Failed;
  }
  if (!CreateMapping(file, size)) {
    Fail("couldn't map file");
    return RepairOutcome::Failed;
  }
  if (!MapWholeFile(file)) {
    Fail("couldn't lock file");
    CloseMapping(file);
    return RepairOutcome::Failed;
  }

  repair.end = size;
  repair.data = file.view;
  repair.size = static_cast<uint32_t>(size);
  repair.strict = options.strict;
  repair.durable = options.durable;
  repair.fileName = name;
  repair.check = options.check;
  RepairOutcome outcome = RepairOutcome::Failed;
  // A file with a name keeps a crash record while it changes; one found now is a repair broken off.
  const RecordCloser closer{repair};
  if (!file.name.empty()) {
    switch (OpenCrashRecord(file, repair.record)) {
      case RecordFound::None:
        break;
      case RecordFound::Untrusted:
        Report(NoteEvent(NoteKind::UntrustedRecord, 0));
        break;
      case RecordFound::Failed:
        Fail("couldn't read the crash record");
        UnmapWholeFile(file);
        CloseMapping(file);
        return RepairOutcome::Failed;
      case RecordFound::Found: {
        repair.recordOpen = true;
        const RecordTake take = TakeUpRecord(repair, options, outcome);
        if (take == RecordTake::Ended) {
          UnmapWholeFile(file);
          CloseMapping(file);
          return outcome;
        }
        if (take == RecordTake::Resume) {
          repair.content = Content::Text;  // looked at, and backed up, by the run that began it
          if (repair.resume.phase == RecordPhase::KeepAdded || repair.resume.phase == RecordPhase::Cut) {
            return FinishCut(repair, TickMilliseconds());
          }
        }
        break;
      }
    }
    if (!options.check && !repair.resuming) {
      repair.journal = CrashJournal({MakeRecord, FlushViewPart, FlushRecordPart, &repair, ListRecord}, size, options.durable);
    }
  }
  if (options.backupSuffix != nullptr && !repair.resuming && !BackUpFirst(repair, options, outcome)) return outcome;
  ViewRun run = ViewRun::Intact;
  if (repair.content == Content::Unknown || repair.content == Content::Text) run = RunOverView(file, RunPass, &repair);
  if (run == ViewRun::Failed) return EndUnreadable(repair);
  // 32-bit difference: survives a wrap. No pass began when the look was cut short or found no text.
  const uint32_t elapsed = repair.content == Content::Text ? TickMilliseconds() - repair.startTick : 0;
  if (run != ViewRun::Abandoned && repair.content != Content::Text) {  // left exactly as it was, and no title shown
    Report(NoteEvent(repair.content == Content::NotText ? NoteKind::NotText : NoteKind::NoRecord, 0));
    UnmapWholeFile(file);
    CloseMapping(file);
    return RepairOutcome::Failed;
  }
  if (options.check) return EndCheck(repair, run, elapsed);
  if (run == ViewRun::Abandoned) return KeepShortened(repair, false, false);
  if (run == ViewRun::Shortened) repair.shortened = true;
  return FinishRepair(repair, repair.size, elapsed);
}

RepairOutcome RepairPath(const char* path, const RepairOptions& options) {
  const char* fileName = FileBaseName(path);
  Report(OpeningEvent(path, fileName));
  OsFile file;
  const OpenResult opened = options.check ? OpenForReading(path, file) : OpenExclusive(path, file);
  if (opened != OpenResult::Opened) {
    ReportOpenFailure("couldn't open file", opened);
    return RepairOutcome::Failed;
  }
  const RepairOutcome outcome = RepairOpenFile(file, fileName, options);
  CloseFile(file);
  return outcome;
}

bool RepairFile(const char* path, bool strict, const char* backupSuffix) {
  RepairOptions options;
  options.strict = strict;
  options.backupSuffix = backupSuffix;
  return RepairPath(path, options) != RepairOutcome::Failed;
}
