// The in-place repair of one DNS file on disk, and its read-only check.
#pragma once

struct OsFile;

// What a repair or a check is asked to do besides the pass. strict selects the DNS-name set (the
// programs pass StrictMode).
struct RepairOptions {
  bool strict = false;
  bool check = false;                // read only: log what a repair would do, change nothing
  const char* backupPath = nullptr;  // before the first change, the file is copied here; null for none
};

enum class RepairOutcome {
  Unchanged,  // the file needed no change (with check: a repair would change nothing)
  Changed,    // the file was repaired to the end (with check: a repair would change it)
  Failed,     // not opened, sized, mapped, backed up, flushed or cut; or repaired only up to a line
              // boundary (growth refused, or a stop asked for: StopRequested), every byte after it as it
              // was and its length set to match; or replaced or shortened by another program meanwhile
};

// Repairs the file at path in place, logging what it does (opening line, bad lines, notes, finish line
// or failure lines) and showing progress in the title; with options.check it opens the file read-only,
// without the hold or lock, and writes nothing. A failure to open, size, map or back up the file leaves
// it untouched. Lines another program appends meanwhile are kept after the repaired ones.
RepairOutcome RepairPath(const char* path, const RepairOptions& options);

// As RepairPath for a file the caller has opened already (OpenExclusive, OpenForReading or a temporary
// file), without the opening line: the caller has logged it. path is the name it has, or null for a
// file without one; name is what the titles show. The file is left open, unmapped, for the caller to close.
RepairOutcome RepairOpenFile(OsFile& file, const char* path, const char* name, const RepairOptions& options);

// The windows' repair: RepairPath with only strict set. True unless it failed.
bool RepairFile(const char* path, bool strict);
