#include "repair/repair_copy.h"

#include <cstring>
#include <string>

#include "platform/os.h"
#include "repair/report.h"
#include "repair/stop_request.h"

namespace {

void Fail(const char* step) { Report(FailureEvent(step, LastErrorText())); }

// How long a wait for input goes before the stop request is looked at again: a stop signal that comes
// between that look and the wait does not end the wait.
constexpr uint32_t InputWaitMilliseconds = 100;

// Copies everything from the handle from to the file to, at its position. On a stop it ends early
// with failedStep null.
bool CopyInto(intptr_t from, OsFile& to, const char*& failedStep) {
  static char buffer[256 * 1024];
  for (;;) {
    while (!StopRequested() && !WaitForInput(from, InputWaitMilliseconds)) {
    }
    size_t got = 0;
    const bool read = StopRequested() || ReadBytes(from, buffer, sizeof buffer, got);
    if (StopRequested()) {
      failedStep = nullptr;
      return false;
    }
    if (!read) {
      failedStep = "couldn't read file";
      return false;
    }
    if (got == 0) return true;
    if (!WriteBytes(to, buffer, got)) {
      failedStep = "couldn't write output file";
      return false;
    }
  }
}

// Hands the whole file, from its first byte, to write. On a stop the text ends after its last whole
// line: the rest of the line in hand, no more.
bool StreamTo(OsFile& file, bool (*write)(const char* bytes, size_t count)) {
  static char buffer[256 * 1024];
  if (!RewindFile(file)) {
    Fail("couldn't read the repaired text");
    return false;
  }
  for (;;) {
    size_t got = 0;
    if (!ReadBytes(file.handle, buffer, sizeof buffer, got)) {
      Fail("couldn't read the repaired text");
      return false;
    }
    if (got == 0) return true;
    size_t count = got;
    if (StopRequested()) {
      const void* lineEnd = std::memchr(buffer, '\n', got);
      count = lineEnd == nullptr ? got : static_cast<size_t>(static_cast<const char*>(lineEnd) - buffer) + 1;
    }
    if (!write(buffer, count)) return false;
    if (count < got) return false;
  }
}

// The repair of the copy once it holds the input. Empty standard input is a text of no lines, which
// a pipeline of no records gives; RepairOpenFile would take it for an empty file.
RepairOutcome RepairFilledCopy(OsFile& copy, const OsFile* sourceFile, const char* name, const RepairOptions& options) {
  uint64_t size = 0;
  if (sourceFile == nullptr && QuerySize(copy, size) && size == 0) {
    Report(EndEvent(options.check ? EndKind::Checked : EndKind::Finished, 0, 0, 0, false));
    return RepairOutcome::Unchanged;
  }
  return RepairOpenFile(copy, name, options);
}

// Fills copy from source and repairs it; on failure the reason is in the log.
RepairOutcome FillAndRepair(intptr_t source, OsFile& copy, const OsFile* sourceFile, const char* name,
                            const RepairOptions& options) {
  const char* failedStep = nullptr;
  if (!CopyInto(source, copy, failedStep)) {
    if (failedStep != nullptr) {
      Fail(failedStep);
    } else {
      Report(NoteEvent(NoteKind::Stopped, 0));  // nothing was repaired, and nothing is written
    }
    return RepairOutcome::Failed;
  }
  return RepairFilledCopy(copy, sourceFile, name, options);
}

RepairOutcome RepairToFile(intptr_t source, const OsFile* sourceFile, const char* name, const RepairOptions& options,
                           const char* outputPath) {
  OsFolder folder;
  std::string outputName;
  const OpenResult walked = OpenFolderOf(outputPath, folder, outputName);
  if (walked != OpenResult::Opened) {
    ReportOpenFailure("couldn't write output file", walked);
    return RepairOutcome::Failed;
  }
  OsStaged staged;
  if (!CreateStaged(folder, outputName.c_str(), staged)) {
    Fail("couldn't create temporary file");
    CloseFolder(folder);
    return RepairOutcome::Failed;
  }
  RepairOutcome outcome = FillAndRepair(source, staged.file, sourceFile, name, options);
  if (outcome != RepairOutcome::Failed &&
      !(GiveOutputAccess(staged, folder, outputName.c_str(), sourceFile) && PublishStaged(staged, folder, outputName.c_str()))) {
    Fail("couldn't write output file");
    outcome = RepairOutcome::Failed;
  }
  if (outcome == RepairOutcome::Failed) DiscardStaged(staged, folder);  // OUT stays as it was
  CloseFolder(folder);
  return outcome;
}

}  // namespace

RepairOutcome RepairCopy(intptr_t source, const OsFile* sourceFile, const char* name, const RepairOptions& options,
                         const CopyTarget& target) {
  if (target.outputPath != nullptr && !options.check) {
    return RepairToFile(source, sourceFile, name, options, target.outputPath);
  }
  OsFile copy;
  if (!CreateNamelessFile(copy)) {
    Fail("couldn't create temporary file");
    return RepairOutcome::Failed;
  }
  RepairOutcome outcome = FillAndRepair(source, copy, sourceFile, name, options);
  if (outcome != RepairOutcome::Failed && !options.check && target.write != nullptr && !StreamTo(copy, target.write)) {
    outcome = RepairOutcome::Failed;
  }
  CloseFile(copy);
  return outcome;
}
