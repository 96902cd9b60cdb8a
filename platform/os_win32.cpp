// The system contract on Windows, with these calls: CreateFileW with share mode 0 on the path made
// absolute by GetFullPathNameW, GetFileSize with its high part, one unnamed PAGE_READWRITE mapping of
// the whole file, one FILE_MAP_ALL_ACCESS view, SetFilePointer/SetEndOfFile for the cut,
// FlushViewOfFile and FlushFileBuffers for the order on disk, GetTickCount and FormatMessageW. Paths
// and texts are UTF-8 everywhere else; they become UTF-16 only here.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os.h"
#include "platform/base_name.h"
#include "platform/system_path_win32.h"
#include "platform/utf16_win32.h"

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

namespace {

// Wildcards cannot stand in a Windows file name: an argument that still holds one is a pattern that
// matched nothing (the C runtime expands the others), and it reads as the missing file it names.
// Whether path names a folder: a folder cannot be opened as a file, and the system says "access denied",
// which helps nobody. Changes the last error.
bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool RefusePattern(const char* path) {
  if (std::strpbrk(path, "*?") == nullptr) return false;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return true;
}

}  // namespace

namespace {

// Opens an existing file on a disk with access and share, never creating it. A folder, a file that another
// program holds (a sharing or lock violation) and what is no file on a disk (a console, a pipe, a device)
// each have their own result; any other failure leaves its reason as the last error.
OpenResult OpenDiskFile(const char* path, DWORD access, DWORD share, OsFile& file) {
  if (RefusePattern(path)) return OpenResult::Failed;
  const std::wstring systemPath = SystemPath(path);
  const HANDLE handle = CreateFileW(systemPath.c_str(),  // file name
                                    access,              // access
                                    share,               // share mode
                                    nullptr,             // security attributes
                                    OPEN_EXISTING,       // never create
                                    0,                   // flags and attributes
                                    nullptr);            // template
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (IsFolder(systemPath)) return OpenResult::IsFolder;
    SetLastError(error);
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

}  // namespace

OpenResult OpenExclusive(const char* path, OsFile& file) {
  return OpenDiskFile(path, GENERIC_READ | GENERIC_WRITE, 0, file);  // share mode: nobody else
}

OpenResult OpenForReading(const char* path, OsFile& file) {
  // Everyone may share it; a check never keeps another program off the file.
  const OpenResult opened = OpenDiskFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, file);
  if (opened == OpenResult::Opened) file.readOnly = true;
  return opened;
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
  const HANDLE mapping = CreateFileMappingW(FileHandle(file),                                // file
                                            nullptr,                                         // security attributes
                                            file.readOnly ? PAGE_READONLY : PAGE_READWRITE,  // protection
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
                             file.readOnly ? FILE_MAP_READ : FILE_MAP_ALL_ACCESS,  // read, or read and write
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
  const HANDLE mapping = CreateFileMappingW(FileHandle(file),                        // file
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

namespace {

// Writes all count bytes to handle.
bool WriteAll(HANDLE handle, const char* bytes, size_t count) {
  while (count > 0) {
    const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(handle, bytes, chunk, &written, nullptr)) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

// Closes handle keeping the last error as the failure before it left it.
void CloseKeepingError(HANDLE handle) {
  const DWORD error = GetLastError();
  (void)CloseHandle(handle);  // released either way
  SetLastError(error);
}

}  // namespace

bool WriteCopy(const OsFile& file, const char* path) {
  FILETIME created{}, accessed{}, written{};
  if (!GetFileTime(FileHandle(file), &created, &accessed, &written)) return false;
  const std::wstring systemPath = SystemPath(path);
  const DWORD attributes = GetFileAttributesW(systemPath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    (void)SetFileAttributesW(systemPath.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});  // the create below says if it failed
  }
  const HANDLE copy = CreateFileW(systemPath.c_str(),     // file name
                                  GENERIC_WRITE,          // access
                                  0,                      // share mode: nobody else
                                  nullptr,                // security attributes
                                  CREATE_ALWAYS,          // new, or replaced
                                  FILE_ATTRIBUTE_NORMAL,  // attributes
                                  nullptr);               // template
  if (copy == INVALID_HANDLE_VALUE) return false;
  if (!WriteAll(copy, file.view, static_cast<size_t>(file.size)) || !SetFileTime(copy, &created, &accessed, &written) ||
      !FlushFileBuffers(copy)) {
    CloseKeepingError(copy);
    return false;
  }
  return CloseHandle(copy) != 0;
}

bool CreateTemporaryFile(const char* folder, OsFile& file, std::string& path) {
  // GetTempFileNameW takes a folder of at most MAX_PATH - 14 characters, without the long-path mark.
  std::wstring directory(MAX_PATH + 1, L'\0');
  if (folder == nullptr) {
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory.data());
    if (length == 0 || length > MAX_PATH + 1) return false;
  } else {
    directory = WideFromUtf8(folder);
  }
  wchar_t name[MAX_PATH + 1];
  if (GetTempFileNameW(directory.c_str(), L"tvl", 0, name) == 0) return false;  // creates it, empty
  // Without a name to keep, the system deletes it when the last handle goes, whatever ends the program.
  const DWORD flags = folder == nullptr ? FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL;
  const HANDLE handle = CreateFileW(name,                          // file name
                                    GENERIC_READ | GENERIC_WRITE,  // access
                                    FILE_SHARE_DELETE,             // share mode: it may be renamed while open
                                    nullptr,                       // security attributes
                                    CREATE_ALWAYS,                 // empty
                                    flags,                         // attributes and flags
                                    nullptr);                      // template
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    (void)DeleteFileW(name);
    SetLastError(error);
    return false;
  }
  path = folder == nullptr ? std::string() : Utf8FromWide(name);
  file = OsFile{};
  file.handle = reinterpret_cast<intptr_t>(handle);
  return true;
}

bool ReadBytes(intptr_t handle, char* buffer, size_t room, size_t& got) {
  const DWORD chunk = room > 0x40000000u ? 0x40000000u : static_cast<DWORD>(room);
  DWORD count = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle), buffer, chunk, &count, nullptr)) {
    if (GetLastError() != ERROR_BROKEN_PIPE) return false;
    count = 0;  // the writing end of a pipe closed: the end of the input
  }
  got = count;
  return true;
}

// ReadFile itself waits: a stop from the console ends the process from its handler's thread.
bool WaitForInput(intptr_t, uint32_t) { return true; }

bool WriteBytes(OsFile& file, const char* bytes, size_t count) { return WriteAll(FileHandle(file), bytes, count); }

bool RewindFile(OsFile& file) { return SeekTo(file, 0); }

bool RenameOver(const char* from, const char* to) {
  return MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void RemoveFile(const char* path) { (void)DeleteFileW(SystemPath(path).c_str()); }  // a temporary file: nothing to do if it stays

intptr_t StandardInputHandle() { return reinterpret_cast<intptr_t>(GetStdHandle(STD_INPUT_HANDLE)); }

// Files are opened as handles here, never as C descriptors, so none can take the place of a closed
// standard stream; a closed stream is written to in vain, and the C runtime says so with an error.
void OpenMissingStandardStreams() {}

bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

bool IsDescriptorAlias(const char*) { return false; }

uint32_t TickMilliseconds() { return GetTickCount(); }

const char* LastErrorText() {
  // Untrimmed: the system's CR LF stays, and shows as an empty line after the failure line. When the
  // system has no text for the code, the buffer keeps what it held.
  wchar_t wide[ErrorTextSize];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,  // flags
                                      nullptr,                                    // source: the system
                                      GetLastError(),                             // the calling thread's last error
                                      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),  // the user's default language
                                      wide,                                       // a buffer of its own
                                      ErrorTextSize,                              // its size in characters
                                      nullptr);                                   // no arguments
  if (length == 0) return errorText;
  // As UTF-8, cut at a character boundary where it would not fit.
  const std::string text = Utf8FromWide(std::wstring_view(wide, length));
  size_t kept = text.size() < ErrorTextSize ? text.size() : ErrorTextSize - 1;
  while (kept > 0 && kept < text.size() && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
  std::memcpy(errorText, text.data(), kept);
  errorText[kept] = '\0';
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

bool StandardOutputIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;  // fails for a pipe or a file
}

namespace {
std::wstring consolePending;  // what WriteConsoleText gathered for the console
constexpr size_t ConsoleBatch = 32 * 1024;  // characters a write at the most, before the next is gathered
}  // namespace

void WriteConsoleText(std::string_view text, bool codePageBytes) {
  consolePending += codePageBytes ? WideFromCodePage(text) : WideFromUtf8(text);
  if (consolePending.size() >= ConsoleBatch) (void)FlushConsoleText();  // a failure shows at the next flush too
}

bool FlushConsoleText() {
  bool taken = true;
  for (size_t at = 0; at < consolePending.size() && taken;) {
    const DWORD count = static_cast<DWORD>(std::min(consolePending.size() - at, ConsoleBatch));
    DWORD written = 0;
    taken = WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE),  // the console
                          consolePending.data() + at,       // the text
                          count,                            // its characters
                          &written,                         // how many it took
                          nullptr) != 0 && written > 0;     // reserved
    at += written;
  }
  consolePending.clear();
  return taken;
}
