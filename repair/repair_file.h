// The in-place repair of one DNS file on disk, and its read-only check.
#pragma once

#include <string>
#include <vector>

#include "platform/os.h"

// What a repair or a check is asked to do besides the pass. strict selects the DNS-name set (the
// programs pass StrictMode).
struct RepairOptions {
  bool strict = false;
  bool check = false;                // read only: log what a repair would do, change nothing
  // Before the first change the file is copied beside itself, to its name with this added (see
  // MakeBackup); null for none. Never with check.
  const char* backupSuffix = nullptr;
  // Every step of the repair reaches the disk before the next (see crash_record.h), so that a power cut
  // is survived as a kill is; without it the crash record is kept by stores alone.
  bool durable = false;
};

enum class RepairOutcome {
  Unchanged,  // the file needed no change (with check: a repair would change nothing)
  Changed,    // the file was repaired to the end (with check: a repair would change it)
  Failed,     // not opened, sized, mapped, backed up, flushed or cut; or repaired only up to a line
              // boundary (growth refused, or a stop asked for: StopRequested), every byte after it as it
              // was and its length set to match; or replaced or shortened by another program meanwhile
};

// Repairs the file at path in place, logging what it does (opening line, bad lines, notes, finish line
// or failure lines) and showing progress in the title. While it changes the file it keeps a crash
// record (crash_record.h, platform/os.h), so that when the program is killed the next repair of the
// file finishes it exactly: a record found when the file is opened is such a repair, and is gone on
// with (its looks and backup made already) or, when the file was changed since, left alone with the
// reason in the log. with options.check it opens the file read-only,
// without the hold or lock, and writes nothing. A failure to open, size, map or back up the file leaves
// it untouched, and so do the looks before the pass: a file that is not text, or a text that holds no
// record and would lose lines, is left as it was. Lines another program appends meanwhile are kept
// after the repaired ones.
RepairOutcome RepairPath(const char* path, const RepairOptions& options);

// As RepairPath for a file the caller has opened already (OpenExclusive, OpenForReading or a staged or
// nameless file), without the opening line: the caller has logged it. name is what the titles show. A
// file without a name (staged or nameless) gets no crash record.
// The file is left open, unmapped, for the caller to close.
RepairOutcome RepairOpenFile(OsFile& file, const char* name, const RepairOptions& options);

// Logs why an open failed as step's failure line: the system's text, or the open's own reason.
void ReportOpenFailure(const char* step, OpenResult result);

// The windows' repair: RepairPath with strict and, when the window keeps backups, backupSuffix set
// (the log then says "backup kept as NAME" after the opening line). True unless it failed.
bool RepairFile(const char* path, bool strict, const char* backupSuffix = nullptr);

// What a crash record found for an open file says, for the lists and for --forget-broken.
enum class BrokenState { None, Resumable, NotResumable, Untrusted };
struct BrokenRepair {
  BrokenState state = BrokenState::None;
  uint32_t percent = 0;       // how far the pass had read
  std::string reason;         // NotResumable: why, as the log words it ("the file was changed since")
};
// Looks at the record of file (opened for reading) without changing anything.
BrokenRepair LookAtBrokenRepair(OsFile& file);
// One entry of the user's index of crash records: its path, whether the file could be opened, and, when
// it could, what its record says.
struct BrokenEntry {
  std::string path;
  bool opened = false;
  BrokenRepair broken;
};
// The broken-off repairs of the user's index, in its order; an entry whose file has no record any more
// leaves the index. False (the last error set) when the index stands but cannot be read.
bool ListBrokenRepairs(std::vector<BrokenEntry>& entries);
// Deletes the record of file; false when there is none (or it could not be deleted: last error set).
bool ForgetBrokenRepair(const OsFile& file);
