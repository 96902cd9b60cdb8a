#include "repair/repair_file.h"

#include "tarnvel/build_config.h"
#include "platform/base_name.h"
#include "platform/os.h"
#include "repair/repair_pass.h"
#include "repair/report.h"

namespace {

// The file's first 4 GiB is all one 32-bit offset can reach.
constexpr uint64_t SizeLimit = uint64_t{1} << 32;

// Reports that step failed, with the system's text for the last error.
void Fail(const char* step) { Report(FailureEvent(step, LastErrorText())); }

// The pass's room to grow: the file extended and mapped anew, or the reason in the log.
char* GrowFile(void* context, uint64_t length) {
  OsFile& file = *static_cast<OsFile*>(context);
  if (ExtendMappedFile(file, length)) return file.view;
  Fail("couldn't grow file, the rest is kept as it was");
  return nullptr;
}

// Whether the pass changed (or a check: would change) the bytes or the length of a file of size bytes.
bool Changes(const PassResult& pass, uint64_t size) { return pass.badLineCount != 0 || pass.outputLength != size; }

// Ends the check of a mapped file: the finish line, the title back, the view and mapping released.
RepairOutcome EndCheck(OsFile& file, uint32_t size, const PassResult& pass, uint32_t elapsed) {
  const bool changes = Changes(pass, size);
  Report(EndEvent(EndKind::Checked, pass.lineCount, size, elapsed, changes));
  ShowTitle(ProgramName);
  UnmapView(file);
  CloseMap(file);
  return changes ? RepairOutcome::Changed : RepairOutcome::Unchanged;
}

}  // namespace

RepairOutcome RepairOpenFile(OsFile& file, const char* name, const RepairOptions& options) {
  uint64_t size = 0;
  if (!QuerySize(file, size)) {
    Fail("couldn't open file");
    return RepairOutcome::Failed;
  }
  if (size >= SizeLimit) {
    Report(FailureEvent("superlarge files not supported", nullptr));
    return RepairOutcome::Failed;
  }
  if (!CreateMap(file, size)) {
    Fail("couldn't map file");
    return RepairOutcome::Failed;
  }
  if (!MapView(file)) {
    Fail("couldn't lock file");
    CloseMap(file);
    return RepairOutcome::Failed;
  }

  const uint32_t startTick = TickMilliseconds();
  if (options.check) {
    const PassResult pass = RunCheckPass(file.view, static_cast<uint32_t>(size), options.strict, name);
    return EndCheck(file, static_cast<uint32_t>(size), pass, TickMilliseconds() - startTick);
  }
  // The copy is taken while the file is held, so it is exactly what the repair starts from; a file
  // that needs no change gets none.
  if (options.backupPath != nullptr && RepairWouldChange(file.view, static_cast<uint32_t>(size), options.strict) &&
      !WriteCopy(file, options.backupPath)) {
    Fail("couldn't back up file");
    UnmapView(file);
    CloseMap(file);
    return RepairOutcome::Failed;
  }
  const PassResult pass = RunRepairPass(file.view, static_cast<uint32_t>(size), options.strict, name, {GrowFile, &file});
  const uint32_t elapsed = TickMilliseconds() - startTick;  // 32-bit difference: survives a wrap
  Report(EndEvent(EndKind::Finished, pass.lineCount, size, elapsed, Changes(pass, size)));
  ShowTitle(ProgramName);

  // The file is longer than size when the view grew, and may be when growing it failed part-way.
  const bool lengthUnknown = !pass.complete;
  const uint64_t length = file.size;
  UnmapView(file);
  CloseMap(file);
  bool lengthSet = true;
  if (pass.outputLength != length || lengthUnknown) {
    lengthSet = SetLength(file, pass.outputLength);
    if (!lengthSet) Fail("couldn't set file length");
  }
  if (!pass.complete || !lengthSet) return RepairOutcome::Failed;
  return Changes(pass, size) ? RepairOutcome::Changed : RepairOutcome::Unchanged;
}

RepairOutcome RepairPath(const char* path, const RepairOptions& options) {
  const char* fileName = FileBaseName(path);
  Report(OpeningEvent(path, fileName));

  OsFile file;
  if (!(options.check ? OpenForReading(path, file) : OpenExclusive(path, file))) {
    Fail("couldn't open file");
    return RepairOutcome::Failed;
  }
  const RepairOutcome outcome = RepairOpenFile(file, fileName, options);
  CloseFile(file);
  return outcome;
}

bool RepairFile(const char* path, bool strict) {
  RepairOptions options;
  options.strict = strict;
  return RepairPath(path, options) != RepairOutcome::Failed;
}
