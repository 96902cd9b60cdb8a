// The system contract on Windows, with these calls: CreateFileW with share mode 0 and a whole-file
// LockFileEx on the path made absolute by the layer itself (system_path_win32.h: always "\\?\", every
// name kept exactly), GetFileSize with its high part, one unnamed PAGE_READWRITE mapping of the whole
// file, one FILE_MAP_ALL_ACCESS view, a vectored exception handler only around a pass over the view,
// SetFilePointer/SetEndOfFile for the cut, FlushViewOfFile and FlushFileBuffers for the order on disk;
// for files made beside others CREATE_NEW under a hidden name, GetSecurityInfo/SetSecurityInfo for the
// DACL, GetFileTime/SetFileTime and MoveFileExW; GetTickCount and FormatMessageW. Paths and texts are
// UTF-8 everywhere else; they become UTF-16 only here.
#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/base_name.h"
#include "platform/boot_identity.h"
#include "platform/record_beside.h"
#include "platform/record_index.h"
#include "platform/system_path_win32.h"
#include "platform/utf16_win32.h"

namespace {

// The one program-wide error-text buffer, all zero at start.
char errorText[ErrorTextSize];

HANDLE FileHandle(const OsFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

constexpr intptr_t NoHandle = -1;  // INVALID_HANDLE_VALUE, as OsFile and OsFolder hold it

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

// The system path of name in folder (both UTF-8; folder as OsFolder holds it, with no separator at its end).
std::wstring PathIn(const OsFolder& folder, const char* name) { return WideFromUtf8(folder.path) + L"\\" + WideFromUtf8(name); }

// Closes handle keeping the last error as the failure before it left it.
void CloseKeepingError(HANDLE handle) {
  const DWORD error = GetLastError();
  (void)CloseHandle(handle);  // released either way
  SetLastError(error);
}

}  // namespace

const char* FileBaseName(const char* path) { return WindowsFileBaseName(path); }

namespace {

// Whether path names a folder: a folder cannot be opened as a file, and the system says "access denied",
// which helps nobody. Changes the last error.
bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Wildcards cannot stand in a Windows file name: an argument that still holds one is a pattern that
// matched nothing (the C runtime expands the others), and it reads as the missing file it names.
bool RefusePattern(const char* path) {
  if (std::strpbrk(path, "*?") == nullptr) return false;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return true;
}

// Opens an existing file on a disk with access and share, never creating it. A folder, a file that another
// program holds (a sharing or lock violation) and what is no file on a disk (a console, a pipe, a device)
// each have their own result; any other failure leaves its reason as the last error. The folder and name
// of the path are kept in file.
OpenResult OpenDiskFile(const char* path, DWORD access, DWORD share, OsFile& file) {
  // The long-path mark passes a '?' of its own; a pattern stands in the rest.
  if (RefusePattern(std::strncmp(path, "\\\\?\\", 4) == 0 ? path + 4 : path)) return OpenResult::Failed;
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
  std::wstring folder, name;
  SplitSystemPath(systemPath, folder, name);
  file.folder.path = Utf8FromWide(folder);
  file.name = Utf8FromWide(name);
  return OpenResult::Opened;
}

}  // namespace

OpenResult OpenExclusive(const char* path, OsFile& file) {
  const OpenResult opened = OpenDiskFile(path, GENERIC_READ | GENERIC_WRITE, 0, file);  // share mode: nobody else
  if (opened != OpenResult::Opened) return opened;
  // The share mode keeps other opens off; the lock keeps off a program that reaches the file some other
  // way and locks it (under Wine it is a POSIX record lock on the host file, which the native program's
  // lock meets). Where the file system has no locks, the share mode alone holds the file.
  OVERLAPPED whole{};  // from offset 0
  if (LockFileEx(FileHandle(file),                                        // file
                 LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,    // nobody else, never wait
                 0,                                                      // reserved
                 MAXDWORD,                                               // length, low part
                 MAXDWORD,                                               // length, high part: every byte
                 &whole) == 0) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION) {
      CloseFile(file);
      SetLastError(error);
      return OpenResult::HeldElsewhere;
    }
  }
  return OpenResult::Opened;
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

bool CreateMapping(OsFile& file, uint64_t size) {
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

bool MapWholeFile(OsFile& file) {
  void* view = MapViewOfFile(reinterpret_cast<HANDLE>(file.mapping),  // mapping
                             file.readOnly ? FILE_MAP_READ : FILE_MAP_ALL_ACCESS,  // read, or read and write
                             0,                                       // offset, high part
                             0,                                       // offset, low part
                             0);                                      // length: the whole mapping
  if (view == nullptr) return false;
  file.view = static_cast<char*>(view);
  return true;
}

void UnmapWholeFile(OsFile& file) {
  if (file.view != nullptr) (void)UnmapViewOfFile(file.view);  // nothing to do if it fails: the pass is over
  file.view = nullptr;
}

void CloseMapping(OsFile& file) {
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
  CloseMapping(file);
  file.mapping = reinterpret_cast<intptr_t>(mapping);
  file.view = static_cast<char*>(view);
  file.size = length;
  return true;
}

namespace {

// A pass over a view, guarded on its thread by RunOverView: an in-page error inside the view (or the
// access violation Wine raises instead when the host file was cut under the mapping) ends the pass there.
struct ViewGuard {
  volatile LONG threadId = 0;     // the guarded thread, or 0 for a free slot
  const OsFile* file = nullptr;   // read at the fault: the view may have moved by growth meanwhile
  void* resume[5] = {};           // __builtin_setjmp's buffer in RunOverView
  bool faulted = false;           // what the fault was, for RunOverView's result
  DWORD code = 0;
  ULONG_PTR access = 0;           // ExceptionInformation[0]: 0 read, 1 write, 8 execute
  ULONG_PTR status = 0;           // ExceptionInformation[2] of an in-page error: the NTSTATUS
};

// One slot per thread that is in RunOverView at once. A slot, not thread-local storage, so that the
// handler, which sees every thread's exceptions, never allocates: it only compares thread ids.
ViewGuard viewGuards[8];

ViewGuard* GuardOfThisThread() {
  const LONG self = static_cast<LONG>(GetCurrentThreadId());
  for (ViewGuard& guard : viewGuards) {
    if (guard.threadId == self) return &guard;
  }
  return nullptr;
}

// Where a faulting pass goes on, in place of the access that faulted: back into RunOverView, at its
// __builtin_setjmp. Reached by a CONTEXT changed in the handler, after the system's exception dispatch
// has ended, never from inside the handler.
[[noreturn]] __attribute__((noinline)) void LeaveGuardedBody() {
  __builtin_longjmp(GuardOfThisThread()->resume, 1);
}

// A fault of the guarded thread inside its view: remembered, and the thread made to resume in
// LeaveGuardedBody. Any other exception (another thread, an address outside the view, another code)
// goes on to the handlers after this one as if it were not here.
//
// Jumping out of the handler itself would leave the system's exception dispatch half done (its frames
// and the CONTEXT it restores are on this very stack, below the faulting access). Instead the handler
// only edits the CONTEXT and lets the dispatch end normally with EXCEPTION_CONTINUE_EXECUTION: the
// thread then resumes in LeaveGuardedBody on a stack pointer below the one of the fault, with nothing
// written there before the dispatch is over, and __builtin_longjmp (which only reloads the frame and
// stack pointers saved by __builtin_setjmp; GCC keeps nothing in registers across it) lands in
// RunOverView. The pass's frames are dropped without running anything of theirs, which is why the body
// must hold nothing that needs releasing.
LONG CALLBACK OnViewFault(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if ((record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR && record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) ||
      record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  ViewGuard* guard = GuardOfThisThread();
  if (guard == nullptr || guard->file == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  const uintptr_t address = record->ExceptionInformation[1];
  const uintptr_t view = reinterpret_cast<uintptr_t>(guard->file->view);
  if (address < view || address - view >= guard->file->size) return EXCEPTION_CONTINUE_SEARCH;
  guard->faulted = true;
  guard->code = record->ExceptionCode;
  guard->access = record->ExceptionInformation[0];
  guard->status = record->NumberParameters >= 3 ? record->ExceptionInformation[2] : 0;
  CONTEXT* context = pointers->ContextRecord;
  // As if LeaveGuardedBody had been called: its return address slot below a 16-byte aligned stack.
  context->Esp = ((context->Esp - 64) & ~DWORD{15}) - 4;
  context->Eip = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&LeaveGuardedBody));
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The file's length now, or UINT64_MAX when it cannot be had.
uint64_t LengthNow(const OsFile& file) {
  DWORD high = 0;
  const DWORD low = GetFileSize(FileHandle(file), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return UINT64_MAX;
  return (uint64_t{high} << 32) | low;
}

}  // namespace

// With share mode 0 no other Windows program can open the file while it is held, so nobody can shorten,
// extend, rename or delete it there; a disk that fails or a share that goes away still can end an access
// with an in-page error, and under Wine a Linux program can cut the host file.
ViewRun RunOverView(const OsFile& file, void (*body)(void* context), void* context) {
  ViewGuard* guard = nullptr;
  const LONG self = static_cast<LONG>(GetCurrentThreadId());
  for (ViewGuard& slot : viewGuards) {
    if (InterlockedCompareExchange(&slot.threadId, self, 0) == 0) {
      guard = &slot;
      break;
    }
  }
  void* handler = guard != nullptr ? AddVectoredExceptionHandler(1, OnViewFault) : nullptr;  // 1: first in line
  if (handler == nullptr) {  // more guarded threads than slots, or no handler: unguarded, as before
    if (guard != nullptr) InterlockedExchange(&guard->threadId, 0);
    body(context);
    return ViewRun::Intact;
  }
  guard->faulted = false;
  guard->file = &file;
  if (__builtin_setjmp(guard->resume) == 0) body(context);
  guard->file = nullptr;
  (void)RemoveVectoredExceptionHandler(handler);  // it was added: removing it cannot fail
  const bool faulted = guard->faulted;
  const DWORD code = guard->code;
  const ULONG_PTR access = guard->access, status = guard->status;
  InterlockedExchange(&guard->threadId, 0);
  if (!faulted) return ViewRun::Intact;
  if (LengthNow(file) < file.size) return ViewRun::Abandoned;
  // The file is as long as the view: the device failed. An in-page error carries the system's status;
  // an access violation (Wine's) carries none, and says only whether a read or a write failed.
  const DWORD error = code == EXCEPTION_IN_PAGE_ERROR && status != 0
                          ? RtlNtStatusToDosError(static_cast<NTSTATUS>(status))
                          : (access == 1 ? ERROR_WRITE_FAULT : ERROR_READ_FAULT);
  SetLastError(error);
  return ViewRun::Failed;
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

// Share mode 0 rules out renaming and deleting the file while it is held.
bool FileStillNamed(const OsFile&) { return true; }

void CloseFile(OsFile& file) {
  if (file.handle != NoHandle) {
    // Closing releases the lock too, but only once the system gets to it; unlocking first frees the
    // file for the next program at once. A file that holds no lock says so, which changes nothing.
    OVERLAPPED whole{};
    if (!file.readOnly) (void)UnlockFileEx(FileHandle(file), 0, MAXDWORD, MAXDWORD, &whole);
    (void)CloseHandle(FileHandle(file));  // released either way
  }
  file.handle = NoHandle;
  CloseFolder(file.folder);
  file.name.clear();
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

}  // namespace

OpenResult OpenFolderOf(const char* path, OsFolder& folder, std::string& name) {
  const std::wstring systemPath = SystemPath(path);
  std::wstring folderPath, lastName;
  SplitSystemPath(systemPath, folderPath, lastName);
  if (lastName.empty() || IsFolder(systemPath)) {
    if (lastName.empty() && !IsFolder(folderPath + L"\\")) return OpenResult::Failed;  // its reason stays
    return OpenResult::IsFolder;
  }
  // The folder itself must stand, so that a missing one fails here rather than at the first file made.
  const DWORD attributes = GetFileAttributesW((folderPath + L"\\").c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return OpenResult::Failed;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    SetLastError(ERROR_DIRECTORY);
    return OpenResult::Failed;
  }
  folder.handle = NoHandle;
  folder.path = Utf8FromWide(folderPath);
  name = Utf8FromWide(lastName);
  return OpenResult::Opened;
}

void CloseFolder(OsFolder& folder) {
  folder.handle = NoHandle;
  folder.path.clear();
}

bool NamesSameFile(const OsFolder& folder, const char* name, const OsFile& file) {
  // Access 0 and every share flag: the name opens even while the file is held with share mode 0. A link
  // is looked at itself, not followed, as POSIX looks at a name.
  const HANDLE named = CreateFileW(PathIn(folder, name).c_str(),                                // file name
                                   0,                                                           // no access
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,      // share mode
                                   nullptr,                                                     // security attributes
                                   OPEN_EXISTING,                                               // never create
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,  // a link or folder too
                                   nullptr);                                                    // template
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION one{}, other{};
  const bool same = GetFileInformationByHandle(named, &one) != 0 && GetFileInformationByHandle(FileHandle(file), &other) != 0 &&
                    one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
                    one.nFileIndexLow == other.nFileIndexLow;
  CloseKeepingError(named);
  return same;
}

namespace {

// The longest name a Windows file system takes, in UTF-16 code units.
constexpr size_t NameLimit = 255;

// A hidden name beside name that no file has yet, for a staged file: ".NAME.tarnvel-" and eight
// letters from the counters below, NAME shortened where the whole would pass the limit of a name (at a
// character boundary); ".tarnvel-" and the letters alone for an empty name. CREATE_NEW keeps two makers
// apart, so the letters need only make a clash unlikely.
std::wstring HiddenName(const std::wstring& name) {
  static const wchar_t Letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  static LONG made = 0;
  LARGE_INTEGER counter{};
  (void)QueryPerformanceCounter(&counter);  // on failure the other parts still differ
  uint64_t mixed = static_cast<uint64_t>(counter.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32) ^
                   (uint64_t{GetTickCount()} << 16) ^ static_cast<uint64_t>(InterlockedIncrement(&made));
  std::wstring hidden;
  if (!name.empty()) {
    size_t kept = std::min(name.size(), NameLimit - 18);
    if (kept < name.size() && name[kept] >= 0xDC00 && name[kept] <= 0xDFFF) --kept;  // not half a pair
    hidden = L"." + name.substr(0, kept);
  }
  hidden += L".tarnvel-";
  for (int i = 0; i < 8; ++i) {
    mixed = (mixed ^ (mixed >> 31)) * 0x9E3779B97F4A7C15u;  // each letter from all of the bits
    hidden += Letters[(mixed >> 40) % (sizeof Letters / sizeof Letters[0] - 1)];
  }
  return hidden;
}

// How many hidden names a new file tries before it gives up: each is taken only by a file that another
// maker raced for, so one almost always does.
constexpr int NameTries = 100;

// Creates a new file under a hidden name in folder (a system path without a separator at its end),
// for reading, writing and giving it a DACL, with flags; hiddenName is the name it took.
HANDLE CreateHidden(const std::wstring& folder, const std::wstring& name, DWORD access, DWORD flags,
                    std::wstring& hiddenName) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int tries = 0; handle == INVALID_HANDLE_VALUE && tries < NameTries; ++tries) {
    hiddenName = HiddenName(name);
    handle = CreateFileW((folder + L"\\" + hiddenName).c_str(),  // file name
                         access,                                 // access
                         0,                                      // share mode: nobody else
                         nullptr,                                // security attributes: the folder's
                         CREATE_NEW,                             // never a file that stands
                         flags,                                  // attributes and flags
                         nullptr);                               // template
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return handle;
}

// The bytes an ACL's entries take (its header and each entry), which may be fewer than its size.
size_t AclBytesInUse(const ACL* acl) {
  size_t bytes = sizeof(ACL);
  const BYTE* entry = reinterpret_cast<const BYTE*>(acl) + sizeof(ACL);
  for (WORD i = 0; i < acl->AceCount; ++i) {
    const WORD size = reinterpret_cast<const ACE_HEADER*>(entry)->AceSize;
    bytes += size;
    entry += size;
  }
  return bytes;
}

// A file's DACL (nullptr: none, which lets everyone in) and whether it is protected from the folder's
// inheritance; descriptor holds them and is the caller's to LocalFree. The error is returned, not set.
DWORD ReadDacl(HANDLE file, PACL& dacl, bool& isProtected, PSECURITY_DESCRIPTOR& descriptor) {
  dacl = nullptr;
  descriptor = nullptr;
  const DWORD error = GetSecurityInfo(file,                       // object
                                      SE_FILE_OBJECT,             // a file
                                      DACL_SECURITY_INFORMATION,  // the DACL alone
                                      nullptr,                    // owner: not wanted
                                      nullptr,                    // group: not wanted
                                      &dacl,                      // the DACL, inside descriptor
                                      nullptr,                    // SACL: not wanted
                                      &descriptor);               // for LocalFree
  if (error != ERROR_SUCCESS) return error;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) return GetLastError();
  isProtected = (control & SE_DACL_PROTECTED) != 0;
  return ERROR_SUCCESS;
}

// Whether the program runs under Wine, whose ntdll alone exports wine_get_version. Wine keeps no DACL of
// a host file: it reads one made up from the file's mode bits and turns one that is set into mode bits,
// so that a copy of a mode 0600 file's DACL made the copy 0775. There a DACL is never copied, and a
// new file keeps the mode Wine gives it (0666 less the umask).
bool RunningUnderWine() {
  static const bool underWine = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");  // always loaded: no reference is taken
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return underWine;
}

// Gives to (a handle with WRITE_DAC and READ_CONTROL) the DACL of from (a handle with READ_CONTROL),
// protected from the folder's inheritance or not as from's is. Nothing is written when to has that
// DACL already, as a file made in from's own folder mostly has, nor under Wine (above).
bool CopyDacl(HANDLE from, HANDLE to) {
  if (RunningUnderWine()) return true;
  PACL dacl = nullptr, present = nullptr;
  bool isProtected = false, presentProtected = false;
  PSECURITY_DESCRIPTOR descriptor = nullptr, presentDescriptor = nullptr;
  DWORD error = ReadDacl(from, dacl, isProtected, descriptor);
  if (error == ERROR_SUCCESS) error = ReadDacl(to, present, presentProtected, presentDescriptor);
  if (error == ERROR_SUCCESS) {
    const bool same = isProtected == presentProtected && (dacl == nullptr) == (present == nullptr) &&
                      (dacl == nullptr || (AclBytesInUse(dacl) == AclBytesInUse(present) &&
                                           std::memcmp(dacl, present, AclBytesInUse(dacl)) == 0));
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (!same) error = SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  }
  if (descriptor != nullptr) (void)LocalFree(descriptor);                // nothing to do if it fails
  if (presentDescriptor != nullptr) (void)LocalFree(presentDescriptor);  // as above
  SetLastError(error);  // the security calls return their error instead of setting it
  return error == ERROR_SUCCESS;
}

}  // namespace

bool CreateStaged(const OsFolder& folder, const char* name, OsStaged& staged) {
  staged = OsStaged{};
  std::wstring hiddenName;
  const HANDLE handle = CreateHidden(WideFromUtf8(folder.path), WideFromUtf8(name), GENERIC_READ | GENERIC_WRITE | WRITE_DAC,
                                     FILE_ATTRIBUTE_HIDDEN, hiddenName);
  if (handle == INVALID_HANDLE_VALUE) return false;
  staged.file.handle = reinterpret_cast<intptr_t>(handle);
  staged.hiddenName = Utf8FromWide(hiddenName);
  return true;
}

bool GiveBackupAccess(OsStaged& staged, const OsFile& from) {
  FILETIME created{}, accessed{}, written{};
  return CopyDacl(FileHandle(from), FileHandle(staged.file)) &&
         GetFileTime(FileHandle(from), &created, &accessed, &written) != 0 &&
         SetFileTime(FileHandle(staged.file), &created, &accessed, &written) != 0;
}

bool GiveOutputAccess(OsStaged& staged, const OsFolder& folder, const char* name, const OsFile* from) {
  // The file the output replaces, looked at itself (a link is no regular file), only to read its DACL.
  const HANDLE standing = CreateFileW(PathIn(folder, name).c_str(),                            // file name
                                      READ_CONTROL,                                            // its DACL
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,  // share mode
                                      nullptr,                                                 // security attributes
                                      OPEN_EXISTING,                                           // never create
                                      FILE_FLAG_OPEN_REPARSE_POINT,                            // a link itself
                                      nullptr);                                                // template
  if (standing != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information{};
    const bool regular = GetFileType(standing) == FILE_TYPE_DISK && GetFileInformationByHandle(standing, &information) != 0 &&
                         (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (regular) {
      const bool given = CopyDacl(standing, FileHandle(staged.file));
      CloseKeepingError(standing);
      return given;
    }
    (void)CloseHandle(standing);  // released either way
  }
  // No file to follow: the source's DACL, or, without a source, the one the folder gave it.
  return from == nullptr || CopyDacl(FileHandle(*from), FileHandle(staged.file));
}

bool PublishStaged(OsStaged& staged, const OsFolder& folder, const char* name) {
  const std::wstring hidden = PathIn(folder, staged.hiddenName.c_str());
  const std::wstring target = PathIn(folder, name);
  bool done = FlushFileBuffers(FileHandle(staged.file)) != 0;
  DWORD error = done ? NO_ERROR : GetLastError();
  if (CloseHandle(FileHandle(staged.file)) == 0 && done) {  // the rename needs it closed
    error = GetLastError();
    done = false;
  }
  staged.file.handle = NoHandle;
  // The published file shows: it is no longer hidden, and read-only when the file it replaces was.
  const DWORD standing = GetFileAttributesW(target.c_str());
  const bool standingReadOnly = standing != INVALID_FILE_ATTRIBUTES && (standing & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                                (standing & FILE_ATTRIBUTE_READONLY) != 0;
  if (done) done = SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
  if (done) {
    done = MoveFileExW(hidden.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    // A read-only file refuses to be replaced; only then does it lose the attribute, and gets it back
    // if the replace fails all the same.
    if (!done && GetLastError() == ERROR_ACCESS_DENIED && standingReadOnly &&
        SetFileAttributesW(target.c_str(), standing & ~DWORD{FILE_ATTRIBUTE_READONLY}) != 0) {
      done = MoveFileExW(hidden.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      if (!done) {
        error = GetLastError();
        (void)SetFileAttributesW(target.c_str(), standing);  // as it was; the failure is the replace's
        SetLastError(error);
      }
    }
    error = GetLastError();
  }
  if (done) {
    staged.hiddenName.clear();
    if (standingReadOnly) (void)SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);  // the file is in place either way
    return true;
  }
  (void)DeleteFileW(hidden.c_str());  // nothing more to do if it stays: hidden, and named as no other file
  staged.hiddenName.clear();
  SetLastError(error);
  return false;
}

void DiscardStaged(OsStaged& staged, const OsFolder& folder) {
  const DWORD error = GetLastError();
  if (staged.file.handle != NoHandle) (void)CloseHandle(FileHandle(staged.file));  // released either way
  staged.file.handle = NoHandle;
  if (!staged.hiddenName.empty()) (void)DeleteFileW(PathIn(folder, staged.hiddenName.c_str()).c_str());  // as above
  staged.hiddenName.clear();
  SetLastError(error);
}

bool CreateNamelessFile(OsFile& file) {
  wchar_t temporary[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
  if (length == 0 || length > MAX_PATH + 1) return false;
  std::wstring folder = SystemPath(Utf8FromWide(std::wstring_view(temporary, length)).c_str());
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  // Windows gives a file no way to have no name; deleted when its last handle goes, whatever ends the
  // program, it comes as close as Windows allows.
  std::wstring hiddenName;
  const HANDLE handle = CreateHidden(folder, std::wstring(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, hiddenName);
  if (handle == INVALID_HANDLE_VALUE) return false;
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

// --- Crash records ---
//
// A record beside the file is made with CREATE_NEW, hidden, share mode 0, with a protected DACL that
// lets in only the caller, the file's owner, the Administrators and the system; its length is set
// with SetFilePointerEx and SetEndOfFile (NTFS allocates what a file's end covers) before it is mapped.
// The state folder is SHGetFolderPathW's local application data folder (XP has no %LOCALAPPDATA%)
// plus "Tarnvel". The boot is the clock (GetSystemTimeAsFileTime) less GetTickCount, and under Wine the
// host's boot_id as well.

namespace {

constexpr const wchar_t* RecordSuffix = L".tarnvel-resume";

using SidBytes = std::string;  // a SID copied into bytes of its own

SidBytes CopyOfSid(PSID sid) { return SidBytes(static_cast<const char*>(sid), GetLengthSid(sid)); }
PSID SidOf(const SidBytes& bytes) { return const_cast<char*>(bytes.data()); }

// The owner of the object behind handle (which has READ_CONTROL); empty when it cannot be had.
SidBytes OwnerOf(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetSecurityInfo(handle,                      // object
                                      SE_FILE_OBJECT,              // a file
                                      OWNER_SECURITY_INFORMATION,  // the owner alone
                                      &owner,                      // inside descriptor
                                      nullptr,                     // group: not wanted
                                      nullptr,                     // DACL: not wanted
                                      nullptr,                     // SACL: not wanted
                                      &descriptor);                // for LocalFree
  SidBytes bytes;
  if (error == ERROR_SUCCESS && owner != nullptr) bytes = CopyOfSid(owner);
  if (descriptor != nullptr) (void)LocalFree(descriptor);  // nothing to do if it fails
  return bytes;
}

// The users a record of file may belong to and be written by: the caller, the file's owner, the
// Administrators and the system. The ones that cannot be had are left out.
std::vector<SidBytes> TrustedUsers(const OsFile& file) {
  std::vector<SidBytes> users;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    char buffer[256];  // a TOKEN_USER and its SID, at most 8 + 68 bytes
    DWORD length = 0;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length)) {
      users.push_back(CopyOfSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid));
    }
    (void)CloseHandle(token);  // released either way
  }
  const SidBytes owner = OwnerOf(FileHandle(file));
  if (!owner.empty()) users.push_back(owner);
  for (WELL_KNOWN_SID_TYPE type : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
    char sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    if (CreateWellKnownSid(type, nullptr, sid, &size)) users.push_back(SidBytes(sid, size));
  }
  return users;
}

bool IsOneOf(PSID sid, const std::vector<SidBytes>& users) {
  for (const SidBytes& user : users) {
    if (EqualSid(sid, SidOf(user))) return true;
  }
  return false;
}

// Whether the record open as handle may be used: a plain file of one name (no folder, no link, no
// second hard link), owned by one of users, whose DACL lets nobody else write it. Wine makes up a
// DACL and an owner for every host file (the caller, and the DACL from the mode bits); there the
// owner is all it can tell, and the record's mode, which Wine sets from the DACL it was made with,
// keeps others out.
bool TrustedRecord(HANDLE handle, const std::vector<SidBytes>& users) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information) || information.nNumberOfLinks != 1 ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return false;
  }
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle,                                                   // object
                      SE_FILE_OBJECT,                                           // a file
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,  // its owner and DACL
                      &owner,                                                   // inside descriptor
                      nullptr,                                                  // group: not wanted
                      &dacl,                                                    // inside descriptor
                      nullptr,                                                  // SACL: not wanted
                      &descriptor) != ERROR_SUCCESS) {                          // for LocalFree
    return false;
  }
  bool trusted = owner != nullptr && IsOneOf(owner, users);
  if (!RunningUnderWine()) {
    trusted = trusted && dacl != nullptr;  // no DACL at all lets everyone in
    constexpr DWORD Writes = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; trusted && i < dacl->AceCount; ++i) {
      ACCESS_ALLOWED_ACE* ace = nullptr;
      if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) {
        trusted = false;
      } else if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (ace->Mask & Writes) != 0) {
        trusted = IsOneOf(&ace->SidStart, users);
      }
    }
  }
  (void)LocalFree(descriptor);  // nothing to do if it fails
  return trusted;
}

// The state folder (a system path, no separator at its end), made first with create; empty with the
// last error set when it cannot be had.
std::wstring StateFolder(bool create) {
  wchar_t base[MAX_PATH];
  const HRESULT found = SHGetFolderPathW(nullptr,                                                  // no window
                                         CSIDL_LOCAL_APPDATA | (create ? CSIDL_FLAG_CREATE : 0),  // the folder
                                         nullptr,                                                  // this user
                                         SHGFP_TYPE_CURRENT,                                       // where it is now
                                         base);
  if (found != S_OK) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::wstring();
  }
  std::wstring folder = SystemPath(Utf8FromWide(base).c_str());
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  folder += L"\\Tarnvel";
  if (create && !CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
  return folder;
}

// value's digits in base (10 or 16, lower case), made here: the C runtime's printf of XP knows no %ll.
std::wstring Digits(uint64_t value, unsigned base) {
  std::wstring digits;
  do {
    digits.insert(digits.begin(), L"0123456789abcdef"[value % base]);
    value /= base;
  } while (value != 0);
  return digits;
}

// The record's name in the state folder: the volume serial number and file index, in hexadecimal.
std::wstring StateName(const FileIdentity& identity) {
  return Digits(identity.volume, 16) + L"-" + Digits(identity.index, 16) + RecordSuffix;
}

// Maps the record open as handle (size bytes; none for size 0) into record, which takes the handle.
bool MapRecord(HANDLE handle, uint64_t size, bool readOnly, const std::wstring& folder, const std::wstring& name,
               OsRecord& record) {
  record = OsRecord{};
  record.file.handle = reinterpret_cast<intptr_t>(handle);
  record.file.readOnly = readOnly;
  record.file.folder.path = Utf8FromWide(folder);
  record.file.name = Utf8FromWide(name);
  if (size == 0) return true;
  if (size > SIZE_MAX) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return false;
  }
  if (!CreateMapping(record.file, size) || !MapWholeFile(record.file)) {
    CloseMapping(record.file);
    return false;
  }
  return true;
}

// Looks for a record named name in folder for file, as OpenCrashRecord does.
RecordFound OpenRecordIn(const std::wstring& folder, const std::wstring& name, const OsFile& file, OsRecord& record) {
  // A check shares the record as it shares the file; a repair keeps everyone else off it.
  const HANDLE handle = CreateFileW((folder + L"\\" + name).c_str(),                                     // file name
                                    file.readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,       // access
                                    file.readOnly ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0,             // share mode
                                    nullptr,                                                           // security attributes
                                    OPEN_EXISTING,                                                     // never create
                                    FILE_FLAG_OPEN_REPARSE_POINT,                                      // a link itself
                                    nullptr);                                                          // template
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return RecordFound::None;
    // Kept out by its DACL, or a folder: it stands, and it is not one this user made.
    return error == ERROR_ACCESS_DENIED ? RecordFound::Untrusted : RecordFound::Failed;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK || !TrustedRecord(handle, TrustedUsers(file))) {
    (void)CloseHandle(handle);  // released either way
    return RecordFound::Untrusted;
  }
  uint64_t size = 0;
  OsFile sized;
  sized.handle = reinterpret_cast<intptr_t>(handle);
  if (!QuerySize(sized, size) || !MapRecord(handle, size, file.readOnly, folder, name, record)) {
    CloseKeepingError(handle);
    record = OsRecord{};
    return RecordFound::Failed;
  }
  return RecordFound::Found;
}

// A protected DACL that lets users alone at a record, in descriptor (for CreateFileW's attributes);
// acl holds its entries.
bool RecordSecurity(const std::vector<SidBytes>& users, std::string& acl, SECURITY_DESCRIPTOR& descriptor) {
  DWORD size = sizeof(ACL);
  for (const SidBytes& user : users) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + static_cast<DWORD>(user.size());
  acl.assign(size + sizeof(DWORD), '\0');  // and room to align it
  ACL* list = reinterpret_cast<ACL*>((reinterpret_cast<uintptr_t>(acl.data()) + 3) & ~uintptr_t{3});
  if (!InitializeAcl(list, size, ACL_REVISION)) return false;
  for (const SidBytes& user : users) {
    if (!AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, SidOf(user))) return false;
  }
  return InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
         SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) &&
         SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

// Creates a record of size bytes named name in folder, as CreateCrashRecord does; INVALID_HANDLE_VALUE
// with the last error set when it cannot be made, and nothing left then.
HANDLE CreateRecordIn(const std::wstring& folder, const std::wstring& name, uint64_t size, SECURITY_ATTRIBUTES* security) {
  const std::wstring path = folder + L"\\" + name;
  const HANDLE handle = CreateFileW(path.c_str(),                  // file name
                                    GENERIC_READ | GENERIC_WRITE,  // access
                                    0,                             // share mode: nobody else while it is open
                                    security,                      // the record's own DACL
                                    CREATE_NEW,                    // never a name that stands
                                    FILE_ATTRIBUTE_HIDDEN,         // attributes
                                    nullptr);                      // template
  if (handle == INVALID_HANDLE_VALUE) return handle;
  // Under Wine a file's end is a host ftruncate, which allocates nothing: the zeros are written there.
  static const char Zeros[65536] = {};
  bool allocated = true;
  for (uint64_t done = 0; RunningUnderWine() && allocated && done < size; done += sizeof Zeros) {
    allocated = WriteAll(handle, Zeros, static_cast<size_t>(std::min<uint64_t>(size - done, sizeof Zeros)));
  }
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!allocated || !SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    CloseKeepingError(handle);
    const DWORD error = GetLastError();
    (void)DeleteFileW(path.c_str());  // made just now by this call: nobody else has it open
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// The path of the record's file (UTF-16, a system path).
std::wstring RecordPath(const OsRecord& record) { return PathIn(record.file.folder, record.file.name.c_str()); }

// Writes [offset, offset + length) of the view of file (size bytes) to the disk.
bool FlushRange(OsFile& file, uint64_t offset, uint64_t length) {
  if (file.view == nullptr || offset >= file.size || length == 0) return true;
  const uint64_t kept = std::min(length, file.size - offset);
  return FlushViewOfFile(file.view + offset, static_cast<SIZE_T>(kept)) != 0 && FlushFileBuffers(FileHandle(file)) != 0;
}

}  // namespace

bool QueryIdentity(const OsFile& file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(FileHandle(file), &information)) return false;
  identity.volume = information.dwVolumeSerialNumber;
  identity.index = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  return true;
}

RecordFound OpenCrashRecord(const OsFile& file, OsRecord& record) {
  const std::wstring folder = WideFromUtf8(file.folder.path);
  // A name longer than a name may be names no record (Wine says "not found" for it).
  const auto openBeside = [&](const std::wstring& name, OsRecord& into) {
    return name.size() <= NameLimit ? OpenRecordIn(folder, name, file, into) : RecordFound::None;
  };
  RecordFound found = OpenRecordBeside(
      [&](OsRecord& into) { return openBeside(WideFromUtf8(file.name) + RecordSuffix, into); },
      [&](OsRecord& into) { return openBeside(L"." + WideFromUtf8(file.name) + RecordSuffix, into); }, record);
  // A record beside the file that no one can trust must not hide the user's own in the state folder.
  if (found != RecordFound::None && found != RecordFound::Untrusted) return found;
  const RecordFound beside = found;
  FileIdentity identity;
  if (!QueryIdentity(file, identity)) return RecordFound::Failed;
  const std::wstring state = StateFolder(false);
  if (state.empty()) return beside;
  found = OpenRecordIn(state, StateName(identity), file, record);
  if (found == RecordFound::Found) record.inStateFolder = true;
  return found == RecordFound::None ? beside : found;
}

bool CreateCrashRecord(const OsFile& file, uint64_t size, OsRecord& record) {
  FileIdentity identity;
  if (size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (size > SIZE_MAX) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return false;
  }
  if (!QueryIdentity(file, identity)) return false;
  std::string acl;
  SECURITY_DESCRIPTOR descriptor{};
  if (!RecordSecurity(TrustedUsers(file), acl, descriptor)) return false;
  SECURITY_ATTRIBUTES security{};
  security.nLength = sizeof security;
  security.lpSecurityDescriptor = &descriptor;
  std::wstring folder = WideFromUtf8(file.folder.path);
  std::wstring name = WideFromUtf8(file.name) + RecordSuffix;
  bool inStateFolder = false;
  // A name longer than a name may be (told here: Wine says "not found"), a folder the caller may not
  // write, a read-only disk: the state folder instead.
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILENAME_EXCED_RANGE;
  if (name.size() <= NameLimit) {
    handle = CreateRecordIn(folder, name, size, &security);
    error = GetLastError();
  }
  // A folder the caller may not write (or a name too long for it), or a name that someone else's file
  // holds (a record that is not to be trusted, which is left alone): the state folder instead.
  if (handle == INVALID_HANDLE_VALUE && (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
                                         error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_FILE_EXISTS)) {
    folder = StateFolder(true);
    if (folder.empty()) return false;
    name = StateName(identity);
    inStateFolder = true;
    handle = CreateRecordIn(folder, name, size, &security);
  }
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (!MapRecord(handle, size, false, folder, name, record)) {
    CloseKeepingError(handle);
    const DWORD mapError = GetLastError();
    (void)DeleteFileW((folder + L"\\" + name).c_str());  // made just now by this call
    record = OsRecord{};
    SetLastError(mapError);
    return false;
  }
  record.inStateFolder = inStateFolder;
  return true;
}

bool FlushRecordRange(OsRecord& record, uint64_t offset, uint64_t length) {
  // NTFS logs a new name with the file's own metadata, which FlushFileBuffers writes.
  record.nameFlushed = true;
  return FlushRange(record.file, offset, length);
}

bool FlushViewRange(OsFile& file, uint64_t offset, uint64_t length) { return FlushRange(file, offset, length); }

void CloseCrashRecord(OsRecord& record) {
  UnmapWholeFile(record.file);
  CloseMapping(record.file);
  CloseFile(record.file);
}

bool DeleteCrashRecord(OsRecord& record) {
  // Share mode 0 keeps the name from being deleted while it is open, so it goes once it is closed.
  const std::wstring path = RecordPath(record);
  CloseCrashRecord(record);
  return DeleteFileW(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

std::string FullPathOf(const OsFile& file) {
  if (file.name.empty() || file.folder.path.empty()) return std::string();
  // As a user writes it: the layer's own resolution keeps every name exact without the mark.
  const std::string path = file.folder.path + "\\" + file.name;
  if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + path.substr(8);
  if (path.compare(0, 4, "\\\\?\\") == 0) return path.substr(4);
  return path;
}

namespace {

// The time the system started, in seconds since 1970: the clock less the time since the start, in
// 100 ns units before it is rounded down once.
uint64_t BootSeconds() {
  constexpr uint64_t UnixEpoch = 116444736000000000u;  // 1970-01-01 in FILETIME's 100 ns units since 1601
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t boot = ((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) - uint64_t{GetTickCount()} * 10000u;
  return boot > UnixEpoch ? (boot - UnixEpoch) / 10000000u : 0;
}

// Under Wine, the host kernel's boot_id, read through Wine's path to host files ("\\?\unix\...");
// empty elsewhere, or when it cannot be read.
std::string HostBootId() {
  if (!RunningUnderWine()) return std::string();
  const HANDLE handle = CreateFileW(L"\\\\?\\unix\\proc\\sys\\kernel\\random\\boot_id",  // file name
                                    GENERIC_READ,                                           // access
                                    FILE_SHARE_READ | FILE_SHARE_WRITE,                     // share mode
                                    nullptr,                                                // security attributes
                                    OPEN_EXISTING,                                          // never create
                                    0,                                                      // attributes
                                    nullptr);                                               // template
  if (handle == INVALID_HANDLE_VALUE) return std::string();
  char buffer[64];
  size_t got = 0;
  const bool read = ReadBytes(reinterpret_cast<intptr_t>(handle), buffer, sizeof buffer, got);
  (void)CloseHandle(handle);  // released either way
  std::string id = read ? std::string(buffer, got) : std::string();
  while (!id.empty() && static_cast<unsigned char>(id.back()) <= ' ') id.pop_back();
  return id;
}

}  // namespace

void CurrentBoot(char (&boot)[BootIdSize]) { ComposeBoot(boot, BootIdSize, BootSeconds(), HostBootId().c_str()); }

bool SameBoot(const char* boot) {
  char now[BootIdSize];
  CurrentBoot(now);
  return SameBootText(boot, now);
}

namespace {

// The index in the state folder folder: true with its paths, or none when it is not there.
bool ReadIndexIn(const std::wstring& folder, std::vector<std::string>& paths) {
  paths.clear();
  const HANDLE handle = CreateFileW((folder + L"\\index").c_str(),         // file name
                                    GENERIC_READ,                         // access
                                    FILE_SHARE_READ | FILE_SHARE_DELETE,  // share mode: a rename may replace it
                                    nullptr,                              // security attributes
                                    OPEN_EXISTING,                        // never create
                                    FILE_FLAG_OPEN_REPARSE_POINT,         // a link itself
                                    nullptr);                             // template
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
  std::string text;
  char buffer[65536];
  size_t got = 0;
  bool read = true;
  while ((read = ReadBytes(reinterpret_cast<intptr_t>(handle), buffer, sizeof buffer, got)) && got > 0) text.append(buffer, got);
  CloseKeepingError(handle);
  if (read) paths = IndexPaths(text);
  return read;
}

// Changes the index (made with the state folder when create): change edits its paths and returns
// whether they changed; the new index is written under a name of its own and replaces the old one.
template <typename Change>
void ChangeRecordIndex(bool create, Change change) {
  const std::wstring folder = StateFolder(create);
  std::vector<std::string> paths;
  if (folder.empty() || !ReadIndexIn(folder, paths) || !change(paths)) return;  // best effort: as it was
  const std::wstring staged = folder + L"\\index.new-" + Digits(GetCurrentProcessId(), 10);
  const HANDLE handle = CreateFileW(staged.c_str(),          // file name
                                    GENERIC_WRITE,           // access
                                    0,                       // share mode: nobody else
                                    nullptr,                 // security attributes: the state folder's
                                    CREATE_ALWAYS,           // this program's own name: a leftover is replaced
                                    FILE_ATTRIBUTE_NORMAL,   // attributes
                                    nullptr);                // template
  if (handle == INVALID_HANDLE_VALUE) return;
  const std::string text = IndexText(paths);
  const bool written = WriteAll(handle, text.data(), text.size());
  (void)CloseHandle(handle);  // released either way
  if (!written || !MoveFileExW(staged.c_str(), (folder + L"\\index").c_str(), MOVEFILE_REPLACE_EXISTING)) {
    (void)DeleteFileW(staged.c_str());  // the index stays as it was
  }
}

}  // namespace

bool ReadRecordIndex(std::vector<std::string>& paths) {
  paths.clear();
  const std::wstring folder = StateFolder(false);
  return folder.empty() || ReadIndexIn(folder, paths);
}

void AddToRecordIndex(const std::string& path) {
  ChangeRecordIndex(true, [&](std::vector<std::string>& paths) {
    if (std::find(paths.begin(), paths.end(), path) != paths.end()) return false;
    paths.push_back(path);
    return true;
  });
}

void RemoveFromRecordIndex(const std::string& path) {
  ChangeRecordIndex(false, [&](std::vector<std::string>& paths) {
    const size_t before = paths.size();
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    return paths.size() != before;
  });
}
