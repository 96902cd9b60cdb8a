// The one contract between Tarnvel and the operating system: what the repair of a file and the front
// ends need of it, files made beside a file and temporary ones included (what only the command line
// needs of the standard streams and consoles is in streams.h). Each platform fulfils it in one file (os_posix.cpp, os_win32.cpp); nothing else in
// the project includes a system header for these services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A folder that files are made and renamed in, held so that its path is never looked up again: on POSIX
// a descriptor of the folder (O_PATH) that the walk ended in, links followed; on Windows its absolute
// path as the system's calls take it (UTF-8 here, with the "\\?\" mark), which is all Win32 offers:
// handle stays -1 there, and the folder is the one the path names, links not followed.
struct OsFolder {
  intptr_t handle = -1;
  std::string path;
};

// A file opened for repair, its mapping and its view. Platform handles are stored as integers so that
// this header needs no system header; each os_*.cpp knows what they hold.
struct OsFile {
  intptr_t handle = -1;   // the open file
  intptr_t mapping = 0;   // the mapping object, where the platform has one
  char* view = nullptr;   // the first byte of the read-write view of the whole file
  uint64_t size = 0;      // the length the view covers
  bool readOnly = false;  // opened by OpenForReading: the mapping and the view are read-only
  OsFolder folder;        // where the open's walk ended: the folder that holds the file (links followed)
  std::string name;       // and the file's name in it; both empty for a temporary file
};

// Every call that can fail returns false and leaves the reason as the thread's last error, so that
// LastErrorText, called straight after, gives the system's text for it.

// How an open ended: the file is open (Opened); or it is not, and the file is untouched.
enum class OpenResult {
  Opened,
  Failed,             // the reason is the last error
  HeldElsewhere,      // another program (or another repair) holds or locks the file
  LinkOfAnotherUser,  // a symbolic link on the way belongs neither to the caller nor to root
  NotRegularFile,     // the path names a pipe, a device or a socket
  IsFolder,           // the path names a folder
};

// Opens an existing regular file for reading and writing, held so that no other program can open (or
// lock) it until CloseFile; never creates it, never waits for another holder and never opens a device
// or a pipe for real. On POSIX a symbolic link, at any step of the path, is followed only when it
// belongs to the caller or to root, and the file is refused if any program holds an flock or an fcntl
// write or read lock on it (or a lease). On Windows the share mode keeps other opens off and a
// whole-file LockFileEx, taken at once or refused, keeps off other programs that lock, Wine's POSIX
// side among them. The folder the walk ended in is held in file.folder, the file's name in file.name.
// path is UTF-8 on Windows (any length: the layer makes it absolute itself, trailing dots and spaces
// of a name kept, and always gives the system the "\\?\" form, so a name means exactly the file it
// names), the system's bytes on POSIX.
OpenResult OpenExclusive(const char* path, OsFile& file);
// Opens an existing regular file for reading only, as OpenExclusive walks to it but without its hold
// or lock, sharing it with every other program, so that a check disturbs nobody; CreateMapping and
// MapWholeFile then map it read-only. Never creates it.
OpenResult OpenForReading(const char* path, OsFile& file);
// The file's length in bytes, which may be 4 GiB or more.
bool QuerySize(OsFile& file, uint64_t& size);
// Makes ready the mapping of the file's first size bytes (read-write, or read-only for a file opened
// by OpenForReading): the mapping object on Windows; on POSIX, where one call maps, only the checks
// that such a mapping can be had. Maps nothing into memory yet; fails for size 0.
bool CreateMapping(OsFile& file, uint64_t size);
// Maps the whole of that mapping into memory as file.view; writes through it are writes to the file.
bool MapWholeFile(OsFile& file);
// Ends the view, the changes made through it reaching the file; then CloseMapping releases the mapping.
void UnmapWholeFile(OsFile& file);
void CloseMapping(OsFile& file);
// Makes the file length bytes long, shorter or longer than before. Only after UnmapWholeFile and
// CloseMapping.
bool SetLength(OsFile& file, uint64_t length);
// While the file is mapped: makes it length bytes long, more than the view covers, with the new bytes
// allocated on disk so that writing through the view never meets a full disk, and replaces the view
// (and mapping) by one of the whole file; the bytes of the old view carry over. The old view is released
// before the new one is mapped, so the two never need address space at once. On failure the view is as
// it was, at the same address, though the file may already be longer.
bool ExtendMappedFile(OsFile& file, uint64_t length);
// How a run over the view went (RunOverView).
enum class ViewRun {
  Intact,     // body ran to its end, and the file backed every page it touched
  Shortened,  // another program shortened the file: from the first page it no longer backs on, the
              // view reads as zeros and what is written there reaches nothing; body ran to its end
  Abandoned,  // the same, but the zero pages could not be had: body was left at that access (it must
              // hold nothing that needs releasing), and the view must not be touched again
  Failed,     // a read or write of the view failed in the device (Windows: an in-page error of a failing
              // disk or a share that went away, the file still as long): body was left at that access
              // as for Abandoned, and the last error holds the reason
};
// Runs body(context), which reads and writes file's view (file.view may move meanwhile, by growth),
// and tells whether another program shortened the file under it. Only the calling thread is
// guarded, and only during the call. On Windows an in-page error inside the view ends body at that
// access: Abandoned when the file is now shorter than the view, Failed otherwise.
ViewRun RunOverView(const OsFile& file, void (*body)(void* context), void* context);
// Where the platform offers it, makes any other program's open of the file wait until EndLease, so
// that the file's length cannot change between a look at it and the cut. Returns false when it cannot
// be had (the file open elsewhere already, no right to it, not offered there); nothing is changed then.
bool LeaseFile(OsFile& file);
void EndLease(OsFile& file);
// Writes the changes made through the view to the disk and waits until they are there.
bool FlushView(OsFile& file);
// Writes the file's data and length to the disk and waits until they are there. Only after the view
// is flushed: the new length never reaches the disk before the bytes it keeps.
bool FlushFile(OsFile& file);
// Whether the open file still has its name in its folder (not another file put in its place, not
// deleted). The folder is the one held since the open, so a rename of the folder itself changes
// nothing. Where the hold of OpenExclusive rules out renaming and deleting, always true.
bool FileStillNamed(const OsFile& file);
// Releases the file and its folder; handle becomes invalid.
void CloseFile(OsFile& file);

// --- Files made beside others: backups and outputs ---

// Walks path as OpenExclusive does (a link of another user refused) to the folder that holds its last
// name, and holds that folder; name is the last name, which need not exist. IsFolder when the last
// name is a folder. Nothing is created.
OpenResult OpenFolderOf(const char* path, OsFolder& folder, std::string& name);
void CloseFolder(OsFolder& folder);
// Whether name in folder is the file itself (the same device and inode; on Windows the same volume
// serial number and file index), under that name or another: a hard link, a bind mount.
bool NamesSameFile(const OsFolder& folder, const char* name, const OsFile& file);

// A new file that takes a name in a folder only once it is whole. It has no name at all until then
// where the system can make it so (Linux's O_TMPFILE); elsewhere it has a hidden name of its own, made
// with O_EXCL or CREATE_NEW, that nothing else can have opened. A name that stands meanwhile is never
// opened, and stays whole until PublishStaged replaces it in one rename.
struct OsStaged {
  OsFile file;             // open for reading and writing, at position 0; private to the caller (0600 on
                           // POSIX, share mode 0 on Windows) until its access is given
  std::string hiddenName;  // its name in the folder, or empty while it has none
};
// Creates the staged file in folder; name is the name it will take, which its hidden name recalls.
bool CreateStaged(const OsFolder& folder, const char* name, OsStaged& staged);
// A backup's access: from's owner and group (where the caller may set them), its permission bits
// without set-user-id and set-group-id, its access and modification times; on Windows its DACL.
bool GiveBackupAccess(OsStaged& staged, const OsFile& from);
// An output's access: when a regular file stands as name in folder, its owner, group and permission
// bits (less set-id bits), which the output replaces; otherwise from's permission bits less the
// set-id bits and the umask (on Windows from's DACL), or, without from, what a new file gets.
bool GiveOutputAccess(OsStaged& staged, const OsFolder& folder, const char* name, const OsFile* from);
// Flushes the staged file to disk, gives it name in folder in one rename that replaces what stood
// there, makes the rename itself durable, and closes it, whether or not it succeeds. On failure
// nothing of it is left and name is as it was; a DiscardStaged after it does nothing.
bool PublishStaged(OsStaged& staged, const OsFolder& folder, const char* name);
// Closes a staged file that will never be published and removes its hidden name. Keeps the last error.
void DiscardStaged(OsStaged& staged, const OsFolder& folder);

// --- Crash records: what lets the next run finish a repair that was killed ---

// The identity of an open file: its device and inode on POSIX; on Windows its volume serial number and
// file index. Two opens name the same file when both parts match.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
};
bool QueryIdentity(const OsFile& file, FileIdentity& identity);

// The record of a repair in progress: a small file of its own, mapped shared as record.view (size
// bytes), whose stores outlive the process that made them. It lies beside the file it is for, as
// ".NAME.tarnvel-resume" in the file's folder (on Windows "NAME.tarnvel-resume", hidden), or, where that
// folder cannot be written, in the user's state folder ($XDG_STATE_HOME/tarnvel, by default
// ~/.local/state/tarnvel, mode 0700, made with its missing parents 0700; on Windows the local application
// data folder's Tarnvel), named after the file's identity: "VOLUME-INDEX.tarnvel-resume" in hexadecimal.
// On Windows a new record's DACL lets in the caller, the file's owner, the Administrators and the system
// alone; under Wine, which gives every file the caller as its owner, the owner tells nothing, and the
// host file's mode bits Wine makes from that DACL (0750) keep other users from writing it.
struct OsRecord {
  OsFile file;                  // the record's own file, mapping and view
  bool inStateFolder = false;   // where it was found or made
  bool otherBuildName = false;  // found beside the file under the other build's name (below)
  bool nameFlushed = false;     // its name made durable by a FlushRecordRange (POSIX: its folder's fsync)
};

enum class RecordFound {
  None,       // no record for the file: no repair of it was broken off (or its record is gone)
  Found,      // record.view maps it, read-write (read-only for a file opened by OpenForReading); an
              // empty record (its maker died before allocating it) is Found with size 0 and no view
  Untrusted,  // a record stands, but neither the caller, root (an administrator) nor the file's owner
              // owns it, or someone else may write it, or it is no plain file of one name (a link, a
              // folder, a pipe, a second hard link): it is not opened, and must not be used
  Failed,     // it stands but could not be opened or mapped; the reason is the last error
};
// Looks for the record of file (opened by OpenExclusive or OpenForReading): beside it first, under this
// build's name, then under the other build's (".NAME.tarnvel-resume" on Windows, "NAME.tarnvel-resume"
// on POSIX: a repair that tarnvel-cli.exe under Wine began, the native program finishes, and the other
// way round), with the same trust; then in the state folder, also when the one beside it is Untrusted
// (another user's file there hides no record of the caller's). A record whose first byte is zero (or that
// is empty) was never begun by its maker: one under the other build's name is passed over as none, and
// one under this build's name gives way to a begun one under the other's. Never follows a link to it,
// never creates anything.
RecordFound OpenCrashRecord(const OsFile& file, OsRecord& record);
// Makes a new record of size bytes for file, owned by the file's owner where the caller may give it,
// with no access for others (0600), made with O_EXCL or CREATE_NEW and allocated on disk in full before
// it is mapped, so that no store through the view meets a full disk: beside the file (under this
// build's name), or in the state folder when the file's folder cannot be written or another file (an
// untrusted record) holds the name. Its bytes are zero.
// On failure nothing is left and the last error says why.
bool CreateCrashRecord(const OsFile& file, uint64_t size, OsRecord& record);
// Writes the record's bytes [offset, offset + length) to the disk and waits until they are there; and
// the same for the view of a file under repair (FlushView for part of it), with the file's length. The record's first flush
// makes its name durable as well (a new name is not, on POSIX, until its folder is flushed), so that
// a record that was flushed is found after a power cut.
bool FlushRecordRange(OsRecord& record, uint64_t offset, uint64_t length);
bool FlushViewRange(OsFile& file, uint64_t offset, uint64_t length);
// Unmaps and closes the record, which stays where it is.
void CloseCrashRecord(OsRecord& record);
// Removes the record's name (the one it was found or made under), then unmaps and closes it. False
// (last error set) when the name stays.
bool DeleteCrashRecord(OsRecord& record);

// The file's full path as the system names it now: absolute, in the form the programs take (UTF-8 on
// Windows). Empty when it cannot be had.
std::string FullPathOf(const OsFile& file);

// This boot of the system, as BootIdSize bytes at most, with a terminating zero, in one form that every
// build reads (platform/boot_identity.h): "SECONDS ID", SECONDS the time the system started in seconds
// since 1970, ID the kernel's boot_id. On Linux: btime of /proc/stat, and the boot_id; on Windows: the
// clock less GetTickCount, and no ID, except under Wine, which gives the host's boot_id as well (its
// tick count runs on a clock that NTP does not steer, and parts from the host's boot time by some 2 s a
// day). Empty when nothing of it can be read. SameBoot tells whether a boot identity taken earlier, by
// either build, is this boot's: by the IDs when both have one, else by the seconds within 2 s (a clock
// set since, or a tick count that wrapped after 49.7 days, reads as another boot: the safe side); a boot
// that cannot be told is never the same.
inline constexpr size_t BootIdSize = 64;
void CurrentBoot(char (&boot)[BootIdSize]);
bool SameBoot(const char* boot);

// The user's index of the records made: the paths of the files they are for, in the file "index" of
// the state folder, one a line, '\' written "\\" and LF written "\n" (platform/record_index.h), so that
// a name with an LF in it cannot forge an entry. Read gives the paths, in the order they were added,
// and false when the index stands but cannot be read (none at all reads as empty). Add (a path already
// there is not added again) and Remove keep it, best effort and silent, each in one rename of a whole
// new index; on POSIX an flock of the state folder keeps two programs' changes from crossing.
bool ReadRecordIndex(std::vector<std::string>& paths);
void AddToRecordIndex(const std::string& path);
void RemoveFromRecordIndex(const std::string& path);

// --- Standard input ---

// A new empty file for reading and writing in the system's temporary folder, with no name at all, so
// that it vanishes when it is closed, whatever ends the program.
bool CreateNamelessFile(OsFile& file);
// Reads up to room bytes from the file's position on (handle as in OsFile::handle, or
// StandardInputHandle() of streams.h); got is 0 at the end. A signal that interrupts the read fails it (EINTR), so
// that a stop ends a wait for input.
bool ReadBytes(intptr_t handle, char* buffer, size_t room, size_t& got);
// Waits at most milliseconds for handle to have bytes to read (or its end); false when the time ran out.
// A signal ends the wait as it ends a read.
bool WaitForInput(intptr_t handle, uint32_t milliseconds);
// Writes count bytes at the file's position, all of them or fails.
bool WriteBytes(OsFile& file, const char* bytes, size_t count);
// Moves the file's position back to its first byte.
bool RewindFile(OsFile& file);
// A millisecond count that wraps at 2^32; only differences of two counts mean anything.
uint32_t TickMilliseconds();

// The system's text for the calling thread's last error, as the system words it and untrimmed, in one
// program-wide buffer of ErrorTextSize bytes that the next call overwrites.
inline constexpr size_t ErrorTextSize = 1000;
const char* LastErrorText();
