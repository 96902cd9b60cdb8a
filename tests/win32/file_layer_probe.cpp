// A Windows program that drives the real file layer for a test script on the Linux side, which does
// what no Windows program under Wine can: lock, cut or repair the host file with native programs.
//   file_layer_probe hold FILE KEY   holds FILE as a repair does (OpenExclusive), creates KEY, and lets
//                                    go once KEY is gone; exit 0, or 1 when the open failed
//   file_layer_probe cut FILE KEY    maps FILE, reads its first page inside RunOverView, creates KEY,
//                                    waits until KEY is gone (the script cuts FILE meanwhile), reads the
//                                    rest of the view; prints how the run ended ("Abandoned", ...)
// A missing KEY after 60 s ends the wait as if it were gone, so that a broken script never hangs.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os.h"
#include "platform/utf16_win32.h"

namespace {

void CreateKey(const char* key) {
  const HANDLE handle = CreateFileW(WideFromUtf8(key).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

void WaitWhileKeyStands(const char* key) {
  const std::wstring wide = WideFromUtf8(key);
  for (int waited = 0; waited < 6000 && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES; ++waited) Sleep(10);
}

struct CutRun {
  const OsFile* file;
  const char* key;
  unsigned sum;
};

void ReadAcrossTheCut(void* context) {
  CutRun& run = *static_cast<CutRun*>(context);
  const volatile char* view = run.file->view;
  run.sum += static_cast<unsigned char>(view[0]);
  CreateKey(run.key);
  WaitWhileKeyStands(run.key);
  for (uint64_t at = 0; at < run.file->size; at += 512) run.sum += static_cast<unsigned char>(view[at]);
}

const char* RunName(ViewRun run) {
  switch (run) {
    case ViewRun::Intact: return "Intact";
    case ViewRun::Shortened: return "Shortened";
    case ViewRun::Abandoned: return "Abandoned";
    case ViewRun::Failed: return "Failed";
  }
  return "?";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: file_layer_probe hold|cut FILE KEY\n", stderr);
    return 2;
  }
  const std::string mode = Utf8FromWide(argv[1]), path = Utf8FromWide(argv[2]), key = Utf8FromWide(argv[3]);
  OsFile file;
  const OpenResult opened = OpenExclusive(path.c_str(), file);
  if (opened != OpenResult::Opened) {
    std::printf("open: %d %s\n", static_cast<int>(opened), LastErrorText());
    return 1;
  }
  if (mode == "hold") {
    CreateKey(key.c_str());
    WaitWhileKeyStands(key.c_str());
    CloseFile(file);
    return 0;
  }
  uint64_t size = 0;
  if (!QuerySize(file, size) || !CreateMapping(file, size) || !MapWholeFile(file)) {
    std::printf("map: %s\n", LastErrorText());
    return 1;
  }
  CutRun run{&file, key.c_str(), 0};
  const ViewRun ended = RunOverView(file, ReadAcrossTheCut, &run);
  std::printf("%s\n", RunName(ended));
  UnmapWholeFile(file);
  CloseMapping(file);
  CloseFile(file);
  return 0;
}
