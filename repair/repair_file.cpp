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

}  // namespace

bool RepairFile(const char* path, bool strict) {
  const char* fileName = FileBaseName(path);
  Report(OpeningEvent(path, fileName));

  OsFile file;
  uint64_t size = 0;
  if (!OpenExclusive(path, file)) {
    Fail("couldn't open file");
    return false;
  }
  if (!QuerySize(file, size)) {
    Fail("couldn't open file");
    CloseFile(file);
    return false;
  }
  if (size >= SizeLimit) {
    Report(FailureEvent("superlarge files not supported", nullptr));
    CloseFile(file);
    return false;
  }
  if (!CreateMap(file, size)) {
    Fail("couldn't map file");
    CloseFile(file);
    return false;
  }
  if (!MapView(file)) {
    Fail("couldn't lock file");
    CloseMap(file);
    CloseFile(file);
    return false;
  }

  const uint32_t startTick = TickMilliseconds();
  const PassResult pass = RunRepairPass(file.view, static_cast<uint32_t>(size), strict, fileName, {GrowFile, &file});
  const uint32_t elapsed = TickMilliseconds() - startTick;  // 32-bit difference: survives a wrap
  Report(EndEvent(EndKind::Finished, pass.lineCount, size, elapsed));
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
  CloseFile(file);
  return pass.complete && lengthSet;
}
