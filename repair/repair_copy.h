// A repair through a copy: of standard input, or of a file that stays as it is while the repaired
// text goes to another (an output file, or a stream).
#pragma once

#include <cstddef>
#include <cstdint>

#include "repair/repair_file.h"

// Where the repaired text goes.
struct CopyTarget {
  // A file, which is replaced only once the repaired text is whole and on the disk: made in the
  // folder its path walks to (as an open walks), given the access of what stood there or else of the
  // source, then renamed over it. Null: the text goes to write instead.
  const char* outputPath = nullptr;
  // Takes the next count bytes of the repaired text; returns false, having reported why, when they
  // could not be written, and is then offered nothing more.
  bool (*write)(const char* bytes, size_t count) = nullptr;
};

// Repairs (or with options.check, checks) a copy of what source holds, read to its end: standard input
// (sourceFile null), or sourceFile, open for reading (its handle is source). The copy lives in a staged
// file beside the output or in a nameless temporary one, so nothing is left of it whatever ends the
// program. Empty standard input is an empty text, repaired to nothing; an empty file stays a failure.
// On a stop while the input is read, nothing is written; during the pass, the text ends after its
// last whole line. name is what the titles show; the caller has logged the opening line.
RepairOutcome RepairCopy(intptr_t source, const OsFile* sourceFile, const char* name, const RepairOptions& options,
                         const CopyTarget& target);
