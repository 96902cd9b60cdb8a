#include "repair/repair_file.h"

#include "tarnvel/build_config.h"
#include "platform/base_name.h"
#include "platform/os.h"
#include "repair/repair_pass.h"
#include "repair/report.h"
#include "repair/message.h"
#include "repair/stop_request.h"

namespace {

// The file's first 4 GiB is all one 32-bit offset can reach.
constexpr uint64_t SizeLimit = uint64_t{1} << 32;

void Log(const char* format, std::initializer_list<MessageArg> args) { LogLine(ComposeMessage(format, args).text); }

// The pass's room to grow: the file extended and mapped anew, or the reason in the log.
char* GrowFile(void* context, uint64_t length) {
  OsFile& file = *static_cast<OsFile*>(context);
  if (ExtendMappedFile(file, length)) return file.view;
  Log("couldn't grow file, the rest is kept as it was -- %s", {LastErrorText()});
  return nullptr;
}

}  // namespace

bool RepairFile(const char* path, bool strict) {
  const char* fileName = FileBaseName(path);
  Log("** %s", {fileName});

  OsFile file;
  uint64_t size = 0;
  if (!OpenExclusive(path, file)) {
    Log("couldn't open file -- %s", {LastErrorText()});
    return false;
  }
  if (!QuerySize(file, size)) {
    Log("couldn't open file -- %s", {LastErrorText()});
    CloseFile(file);
    return false;
  }
  if (size >= SizeLimit) {
    Log("superlarge files not supported", {});
    CloseFile(file);
    return false;
  }
  if (!CreateMap(file, size)) {
    Log("couldn't map file -- %s", {LastErrorText()});
    CloseFile(file);
    return false;
  }
  if (!MapView(file)) {
    Log("couldn't lock file -- %s", {LastErrorText()});
    CloseMap(file);
    CloseFile(file);
    return false;
  }

  const uint32_t startTick = TickMilliseconds();
  const PassResult pass = RunRepairPass(file.view, static_cast<uint32_t>(size), strict, fileName, {GrowFile, &file},
                                       {StopRequested, 0});
  const uint32_t elapsed = TickMilliseconds() - startTick;  // 32-bit difference: survives a wrap
  if (pass.stopped) Log("stopped, the rest is kept as it was", {});
  // A pass that kept the rest as it was (stopped, or growth refused) did not finish the file.
  Log(pass.complete ? "Finished. %i lines, %ik, %ims" : "Stopped. %i lines, %ik, %ims", {pass.lineCount, size / 1024, elapsed});
  ShowTitle(ProgramName);

  // The file is longer than size when the view grew, and may be when growing it failed part-way.
  const bool lengthUnknown = !pass.complete;
  const uint64_t length = file.size;
  UnmapView(file);
  CloseMap(file);
  bool lengthSet = true;
  if (pass.outputLength != length || lengthUnknown) {
    lengthSet = SetLength(file, pass.outputLength);
    if (!lengthSet) Log("couldn't set file length -- %s", {LastErrorText()});
  }
  CloseFile(file);
  return pass.complete && lengthSet;
}
