// The system contract on Windows, with these calls: CreateFileA with share mode 0,
// GetFileSize with its high part, one unnamed PAGE_READWRITE mapping of the whole file, one
// FILE_MAP_ALL_ACCESS view, SetFilePointer/SetEndOfFile for the cut, FlushViewOfFile and
// FlushFileBuffers for the order on disk, GetTickCount and FormatMessageA.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/os.h"
#include "platform/base_name.h"

namespace {

// The one program-wide error-text buffer, all zero at start.
char errorText[ErrorTextSize];

HANDLE FileHandle(const OsFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

// Moves the file position to offset from the beginning. The cut would call SetFilePointer with no high
// part; without one the low part counts as signed, so from 2 GiB on (a long file, or output that grew
// past 4 GiB) the high part is passed as well.
bool SeekTo(const OsFile& file, uint64_t offset) {
  LONG high = static_cast<LONG>(offset >> 32);
  const bool needsHigh = offset >= (uint64_t{1} << 31);
  const DWORD low = SetFilePointer(FileHandle(file),            // file
                                   static_cast<LONG>(offset & 0xFFFFFFFFu),  // low part of the position
                                   needsHigh ? &high : nullptr,  // high part, only when needed
                                   FILE_BEGIN);                  // from the first byte
  return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

}  // namespace

const char* FileBaseName(const char* path) { return WindowsFileBaseName(path); }

OpenResult OpenExclusive(const char* path, OsFile& file) {
  const HANDLE handle = CreateFileA(path,                          // file name
                                    GENERIC_READ | GENERIC_WRITE,  // access
                                    0,                             // share mode: nobody else
                                    nullptr,                       // security attributes
                                    OPEN_EXISTING,                 // never create
                                    0,                             // flags and attributes
                                    nullptr);                      // template
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? OpenResult::HeldElsewhere
                                                                             : OpenResult::Failed;
  }
  // A console, a pipe or a device opens as well; only a file on a disk can be repaired.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    (void)CloseHandle(handle);  // released either way
    return OpenResult::NotRegularFile;
  }
  file = OsFile{};
  file.handle = reinterpret_cast<intptr_t>(handle);
  return OpenResult::Opened;
}

bool QuerySize(OsFile& file, uint64_t& size) {
  DWORD high = 0;
  const DWORD low = GetFileSize(FileHandle(file), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  size = (uint64_t{high} << 32) | low;
  return true;
}

bool CreateMap(OsFile& file, uint64_t size) {
  // Maximum size 0: the mapping covers the file's current length, which is size; for length 0 it fails.
  const HANDLE mapping = CreateFileMappingA(FileHandle(file),  // file
                                            nullptr,           // security attributes
                                            PAGE_READWRITE,    // protection
                                            0,                 // maximum size, high part
                                            0,                 // maximum size, low part
                                            nullptr);          // no name
  if (mapping == nullptr) return false;
  file.mapping = reinterpret_cast<intptr_t>(mapping);
  file.size = size;
  return true;
}

bool MapView(OsFile& file) {
  void* view = MapViewOfFile(reinterpret_cast<HANDLE>(file.mapping),  // mapping
                             FILE_MAP_ALL_ACCESS,                     // read and write
                             0,                                       // offset, high part
                             0,                                       // offset, low part
                             0);                                      // length: the whole mapping
  if (view == nullptr) return false;
  file.view = static_cast<char*>(view);
  return true;
}

void UnmapView(OsFile& file) {
  if (file.view != nullptr) (void)UnmapViewOfFile(file.view);  // nothing to do if it fails: the pass is over
  file.view = nullptr;
}

void CloseMap(OsFile& file) {
  if (file.mapping != 0) (void)CloseHandle(reinterpret_cast<HANDLE>(file.mapping));  // released either way
  file.mapping = 0;
}

bool SetLength(OsFile& file, uint64_t length) {
  return SeekTo(file, length) && SetEndOfFile(FileHandle(file)) != 0;
}

bool ExtendMappedFile(OsFile& file, uint64_t length) {
  // A mapping larger than the file extends the file, its new bytes allocated. The old view goes before
  // the new one is mapped, so that a view of nearly all the address space can still grow; its changes
  // stay in the file. If the new view cannot be had, the old one comes back at the same address.
  const HANDLE mapping = CreateFileMappingA(FileHandle(file),                        // file
                                            nullptr,                                 // security attributes
                                            PAGE_READWRITE,                          // protection
                                            static_cast<DWORD>(length >> 32),        // maximum size, high part
                                            static_cast<DWORD>(length & 0xFFFFFFFFu),  // low part: the new length
                                            nullptr);                                // no name
  if (mapping == nullptr) return false;
  char* const oldView = file.view;
  (void)UnmapViewOfFile(oldView);  // nothing to do if it fails: the new view is tried all the same
  void* view = MapViewOfFile(mapping,              // mapping
                             FILE_MAP_ALL_ACCESS,  // read and write
                             0,                    // offset, high part
                             0,                    // offset, low part
                             0);                   // length: the whole mapping
  if (view == nullptr) {
    const DWORD error = GetLastError();
    (void)CloseHandle(mapping);  // released either way
    void* back = MapViewOfFileEx(reinterpret_cast<HANDLE>(file.mapping),  // the old mapping
                                 FILE_MAP_ALL_ACCESS,                     // read and write
                                 0,                                       // offset, high part
                                 0,                                       // offset, low part
                                 0,                                       // length: the whole mapping
                                 oldView);                                // where the pass holds it
    if (back != oldView) ExitProcess(1);  // another thread took the place: no view the pass could go on with
    SetLastError(error);
    return false;
  }
  CloseMap(file);
  file.mapping = reinterpret_cast<intptr_t>(mapping);
  file.view = static_cast<char*>(view);
  file.size = length;
  return true;
}

// With share mode 0 no other program can open the file while it is held: nobody can shorten, extend,
// rename or delete it, and no lease is needed to keep them off.
ViewRun RunOverView(const OsFile&, void (*body)(void* context), void* context) {
  body(context);
  return ViewRun::Intact;
}

bool LeaseFile(OsFile&) { return true; }
void EndLease(OsFile&) {}

// FlushViewOfFile hands the view's pages to the file system without waiting for the disk; the
// FlushFileBuffers after it waits, so that the pages are on the disk before the cut is made.
bool FlushView(OsFile& file) {
  if (file.view == nullptr) return true;
  return FlushViewOfFile(file.view,  // first byte
                         0) != 0 &&  // length: to the end of the view
         FlushFileBuffers(FileHandle(file)) != 0;
}

bool FlushFile(OsFile& file) { return FlushFileBuffers(FileHandle(file)) != 0; }

bool PathStillNamesFile(const char*, const OsFile&) { return true; }

void CloseFile(OsFile& file) {
  if (file.handle != reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)) (void)CloseHandle(FileHandle(file));  // released either way
  file.handle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
}

uint32_t TickMilliseconds() { return GetTickCount(); }

const char* LastErrorText() {
  // Untrimmed: the system's CR LF stays, and shows as an empty line after the failure line. When the
  // system has no text for the code, the buffer keeps what it held.
  (void)FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,  // flags
                       nullptr,                                    // source: the system
                       GetLastError(),                             // the calling thread's last error
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),  // the user's default language
                       errorText,                                  // the program-wide buffer
                       ErrorTextSize,                              // its size
                       nullptr);                                   // no arguments
  return errorText;
}

bool StandardErrorIsTerminal() {
  // The live progress line uses VT sequences: a terminal here is a console that takes them, so a
  // classic console shows no escape codes and gets no live line.
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!_isatty(_fileno(stderr)) || !GetConsoleMode(error, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void UseBinaryStandardOutput() { (void)_setmode(_fileno(stdout), _O_BINARY); }  // stdout is always open
