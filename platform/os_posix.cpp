// The system contract on POSIX: the path walked in one openat2(2) that refuses symbolic links, or, where
// it meets one, a name at a time with openat(2) and O_PATH; open(2) with an flock(2) and an
// open-file-description fcntl(2) write lock held for the whole repair, fstat(2), one shared mmap(2) of
// the whole file (advised as read in order when larger than the system reads ahead), a SIGBUS handler
// only around the pass, ftruncate(2), posix_fallocate(3) for growth, a
// write lease (F_SETLEASE) around the last look at the length and the cut, msync(2) and fsync(2),
// CLOCK_MONOTONIC and strerror(3).
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <poll.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"
#include "platform/base_name.h"
#include "platform/boot_identity.h"
#include "platform/record_beside.h"
#include "platform/record_index.h"

namespace {
char errorText[ErrorTextSize];

// The most symbolic links one path may pass through, as the system allows for its own walk.
constexpr int LinkLimit = 40;

// Closes fd keeping errno as it was.
void CloseKeepingError(int fd) {
  const int error = errno;
  close(fd);
  errno = error;
}

// Where a walked path ends: the directory that holds the last name, held open, and that name.
struct WalkEnd {
  int directory = -1;  // an O_PATH descriptor the caller closes
  std::string name;
  bool wantsDirectory = false;  // the path ended in '/'
  bool looked = false;          // status holds what the name was at the end of the walk (never a link)
  bool missing = false;         // the last name does not exist (only where the walk allows it)
  struct stat status {};
};

// Most paths pass through no symbolic link at all, or none after the last one. The system walks such a
// path (from the directory from, or AT_FDCWD) to the folder of its last name in one call that refuses
// every link on the way (openat2 with RESOLVE_NO_SYMLINKS), and the last name is looked at without
// following it. Returns false, with nothing held, when that does not settle the walk: a link on the way
// or as the last name, a last name that is no plain name, any failure (the walk a name at a time then
// finds the reason), a system without the call.
bool WalkPathWithoutLinks(int from, const std::string& path, WalkEnd& end, bool mayBeMissing) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  // The folder keeps its last '/', so that "/zone.dns" walks to "/" and "zone.dns" to ".".
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long directory = syscall(SYS_openat2, from, folder.c_str(), &how, sizeof how);
  if (directory < 0) return false;
  const int fd = static_cast<int>(directory);
  const bool found = fstatat(fd, name.c_str(), &end.status, AT_SYMLINK_NOFOLLOW) == 0;
  if (found ? S_ISLNK(end.status.st_mode) : !(mayBeMissing && errno == ENOENT)) {
    close(fd);
    return false;
  }
  end.looked = found;
  end.missing = !found;
  end.directory = fd;
  end.name = name;
  return true;
}

// Walks path so that no step can be swapped for another after it was looked at: in one call as far as
// no link lies ahead, otherwise one name at a time from a directory held open. A symbolic link on the
// way (the last name included) is followed only when it belongs to the caller or to root; otherwise
// result becomes LinkOfAnotherUser. Returns false with result set (Failed: the reason in errno) when
// the walk cannot end. With mayBeMissing a last name that does not exist ends the walk too (missing).
bool WalkPath(const char* path, WalkEnd& end, OpenResult& result, bool mayBeMissing = false) {
  result = OpenResult::Failed;
  const size_t length = std::strlen(path);
  if (length == 0 || length >= PATH_MAX) {
    errno = length == 0 ? ENOENT : ENAMETOOLONG;
    return false;
  }
  std::string rest = path;
  if (WalkPathWithoutLinks(AT_FDCWD, rest, end, mayBeMissing)) return true;
  size_t at = 0;
  int directory = open(rest[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return false;
  int links = 0;
  for (;;) {
    while (at < rest.size() && rest[at] == '/') ++at;
    if (at == rest.size()) {  // "/" or a path that ends in the directory itself
      end.directory = directory;
      end.name.assign(1, '.');  // not = ".": GCC 12 warns of a false overlap there
      return true;
    }
    const size_t nameEnd = std::min(rest.find('/', at), rest.size());
    const std::string name = rest.substr(at, nameEnd - at);
    at = nameEnd;
    size_t after = at;
    while (after < rest.size() && rest[after] == '/') ++after;
    const bool last = after == rest.size();

    const int step = openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (step < 0 && last && mayBeMissing && errno == ENOENT && at == rest.size()) {
      end.directory = directory;
      end.name = name;
      end.missing = true;
      return true;
    }
    if (step < 0 || fstat(step, &status) != 0) {
      if (step >= 0) CloseKeepingError(step);
      CloseKeepingError(directory);
      return false;
    }
    if (S_ISLNK(status.st_mode)) {
      if (status.st_uid != geteuid() && status.st_uid != 0) {
        close(step);
        close(directory);
        result = OpenResult::LinkOfAnotherUser;
        return false;
      }
      char target[PATH_MAX];
      const ssize_t targetLength = readlinkat(step, "", target, sizeof target);
      CloseKeepingError(step);
      if (targetLength <= 0 || static_cast<size_t>(targetLength) >= sizeof target || ++links > LinkLimit) {
        if (targetLength == 0) errno = ENOENT;
        if (targetLength > 0) errno = links > LinkLimit ? ELOOP : ENAMETOOLONG;
        CloseKeepingError(directory);
        return false;
      }
      rest = std::string(target, static_cast<size_t>(targetLength)) + rest.substr(at);
      at = 0;
      if (rest[0] == '/') {
        close(directory);
        directory = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) return false;
      }
      if (WalkPathWithoutLinks(directory, rest, end, mayBeMissing)) {  // no link past this one
        close(directory);
        return true;
      }
      continue;
    }
    if (last) {
      close(step);
      end.directory = directory;
      end.name = name;
      end.wantsDirectory = at != rest.size();
      end.looked = true;
      end.status = status;
      return true;
    }
    close(directory);
    directory = step;  // not a directory: the next openat fails with ENOTDIR
  }
}

// The file behind the SIGBUS guard of RunOverView on this thread, and where to jump back to.
thread_local const OsFile* guardedFile = nullptr;
thread_local sigjmp_buf* guardJump = nullptr;
thread_local bool viewShortened = false;
struct sigaction formerBusAction;
uintptr_t pageSize = 4096;  // set before the handler is installed: sysconf is no call for a handler

// An access to a page of the view that the file no longer has. Zero pages take the place of the rest
// of the view, so that the pass reads the end of the text there and ends as it would at a zero byte,
// its state whole; the access is then made again and succeeds. When they cannot be had, the pass is
// left at that access.
void OnBusError(int, siginfo_t* info, void*) {
  char* address = static_cast<char*>(info->si_addr);
  const OsFile* file = guardedFile;
  if (guardJump != nullptr && file != nullptr && address >= file->view && address < file->view + file->size) {
    viewShortened = true;
    char* from = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(address) & ~(pageSize - 1));
    const size_t length = static_cast<size_t>(file->view + file->size - from);
    if (mmap(from, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == from) return;
    siglongjmp(*guardJump, 1);
  }
  // Not a page of the guarded view: the former handling, which the faulting access meets again.
  sigaction(SIGBUS, &formerBusAction, nullptr);
}

}  // namespace

const char* FileBaseName(const char* path) { return PosixFileBaseName(path); }

namespace {

// Opens the regular file path names, with flags added to O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW,
// by the walk of WalkPath; when the result is Opened, file holds the descriptor, the folder the walk
// ended in and the file's name there.
OpenResult OpenRegularFile(const char* path, int flags, OsFile& file) {
  WalkEnd end;
  OpenResult result = OpenResult::Failed;
  if (!WalkPath(path, end, result)) return result;
  // Looked at before the real open, which would wake a device or wait on a pipe: by the walk itself,
  // unless it ended in a folder.
  struct stat status = end.status;
  const int looked = end.looked ? 0 : fstatat(end.directory, end.name.c_str(), &status, AT_SYMLINK_NOFOLLOW);
  if (looked == 0 && S_ISDIR(status.st_mode)) {
    close(end.directory);
    return OpenResult::IsFolder;
  }
  if (looked == 0 && !S_ISREG(status.st_mode)) {
    close(end.directory);
    return OpenResult::NotRegularFile;
  }
  if (looked == 0 && end.wantsDirectory) {
    close(end.directory);
    errno = ENOTDIR;
    return OpenResult::Failed;
  }
  const int fd = openat(end.directory, end.name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    CloseKeepingError(end.directory);
    if (errno == EISDIR) return OpenResult::IsFolder;  // made a folder meanwhile
    // Another program's lease: the open would have to wait for it to let go.
    return errno == EWOULDBLOCK ? OpenResult::HeldElsewhere : OpenResult::Failed;
  }
  // What was opened, looked at on the descriptor itself: the name may have been swapped meanwhile.
  if (fstat(fd, &status) != 0) {
    CloseKeepingError(fd);
    CloseKeepingError(end.directory);
    return OpenResult::Failed;
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    close(end.directory);
    return OpenResult::NotRegularFile;
  }
  file = OsFile{};
  file.handle = fd;
  file.folder.handle = end.directory;
  file.name = end.name;
  return OpenResult::Opened;
}

}  // namespace

OpenResult OpenExclusive(const char* path, OsFile& file) {
  const OpenResult opened = OpenRegularFile(path, O_RDWR, file);
  if (opened != OpenResult::Opened) return opened;
  const int fd = static_cast<int>(file.handle);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    CloseFile(file);
    return held ? OpenResult::HeldElsewhere : OpenResult::Failed;
  }
  // Most programs lock with fcntl or lockf, which flock does not see; an open-file-description lock
  // conflicts with those and goes with the descriptor, as the flock does. Where the file system has no
  // such locks (ENOLCK, EINVAL), the flock alone holds the file.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) {
    CloseFile(file);
    return OpenResult::HeldElsewhere;
  }
  return OpenResult::Opened;
}

OpenResult OpenForReading(const char* path, OsFile& file) {
  const OpenResult opened = OpenRegularFile(path, O_RDONLY, file);
  if (opened == OpenResult::Opened) file.readOnly = true;
  return opened;
}

bool QuerySize(OsFile& file, uint64_t& size) {
  struct stat status;
  if (fstat(static_cast<int>(file.handle), &status) != 0) return false;
  size = static_cast<uint64_t>(status.st_size);
  return true;
}

// POSIX has no mapping object: CreateMapping only checks that size can be mapped, as the Windows layer's
// mapping object would, and MapWholeFile makes the one mmap.
bool CreateMapping(OsFile& file, uint64_t size) {
  if (size == 0 || size > SIZE_MAX) {
    errno = size == 0 ? EINVAL : EFBIG;
    return false;
  }
  file.size = size;
  return true;
}

// Linux reads ahead 128 KiB at a time unless told otherwise.
constexpr uint64_t SequentialHintBytes = 128 * 1024;

bool MapWholeFile(OsFile& file) {
  void* view = mmap(nullptr, static_cast<size_t>(file.size), file.readOnly ? PROT_READ : PROT_READ | PROT_WRITE,
                    MAP_SHARED, static_cast<int>(file.handle), 0);
  if (view == MAP_FAILED) return false;
  file.view = static_cast<char*>(view);
  // The repair reads the file front to back once. A file no longer than the system reads ahead by
  // default gains nothing by the hint, and a call a file is a cost of many small ones.
  if (file.size > SequentialHintBytes) {
    (void)madvise(file.view, static_cast<size_t>(file.size), MADV_SEQUENTIAL);  // a hint; failure changes nothing
  }
  return true;
}

void UnmapWholeFile(OsFile& file) {
  if (file.view != nullptr) munmap(file.view, static_cast<size_t>(file.size));
  file.view = nullptr;
}

void CloseMapping(OsFile&) {}

bool SetLength(OsFile& file, uint64_t length) {
  return ftruncate(static_cast<int>(file.handle), static_cast<off_t>(length)) == 0;
}

bool ExtendMappedFile(OsFile& file, uint64_t length) {
  if (length > SIZE_MAX) {
    errno = EFBIG;
    return false;
  }
  const int fd = static_cast<int>(file.handle);
  const int error = posix_fallocate(fd, static_cast<off_t>(file.size), static_cast<off_t>(length - file.size));
  if (error != 0) {
    errno = error;  // posix_fallocate returns its error instead of setting errno
    return false;
  }
  // The old view goes first, so that a view of nearly all the address space can still grow (32-bit);
  // its changes stay in the file. If the new view cannot be had, the old one comes back where it was.
  const size_t oldSize = static_cast<size_t>(file.size);
  munmap(file.view, oldSize);
  void* view = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    const int mapError = errno;
    void* back = mmap(file.view, oldSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
    if (back != file.view) abort();  // another thread took the place: no view the pass could go on with
    errno = mapError;
    return false;
  }
  file.view = static_cast<char*>(view);
  file.size = length;
  return true;
}

ViewRun RunOverView(const OsFile& file, void (*body)(void* context), void* context) {
  pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGBUS, &action, &formerBusAction) != 0) {  // cannot happen for SIGBUS; run unguarded
    body(context);
    return ViewRun::Intact;
  }
  sigjmp_buf jump;
  guardedFile = &file;
  guardJump = &jump;
  viewShortened = false;
  // 0: the mask is not saved, a system call a file spared. The jump comes from the handler, which added
  // SIGBUS alone to the mask (sa_mask is empty), and SIGBUS was not blocked before (a fault with it
  // blocked ends the program): unblocking SIGBUS gives the mask back as it was.
  const bool finished = sigsetjmp(jump, 0) == 0;
  if (finished) {
    body(context);
  } else {
    sigset_t bus;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    (void)pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);  // cannot fail with a valid set
  }
  guardJump = nullptr;
  guardedFile = nullptr;
  sigaction(SIGBUS, &formerBusAction, nullptr);
  return !finished ? ViewRun::Abandoned : viewShortened ? ViewRun::Shortened : ViewRun::Intact;
}

bool LeaseFile(OsFile& file) {
  const int fd = static_cast<int>(file.handle);
  // A lease break is signalled, SIGIO by default, which would end a program that does not handle it.
  // The repair needs no signal, as it lets go as soon as the cut is made: the signal becomes SIGURG,
  // ignored unless handled, and once the lease stands it has no recipient at all.
  if (fcntl(fd, F_SETSIG, SIGURG) != 0) return false;
  if (fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
    (void)fcntl(fd, F_SETSIG, 0);  // back to the default; nothing was leased either way
    return false;
  }
  (void)fcntl(fd, F_SETOWN, 0);  // no recipient for the signal; failing leaves SIGURG, which is harmless
  return true;
}

void EndLease(OsFile& file) {
  (void)fcntl(static_cast<int>(file.handle), F_SETLEASE, F_UNLCK);  // closing the file ends it as well
}

bool FlushView(OsFile& file) {
  return file.view == nullptr || msync(file.view, static_cast<size_t>(file.size), MS_SYNC) == 0;
}

bool FlushFile(OsFile& file) { return fsync(static_cast<int>(file.handle)) == 0; }

namespace {

// Whether name in folder is the file whose status opened holds.
bool NameIsFile(const OsFolder& folder, const char* name, const struct stat& opened) {
  struct stat named;
  return fstatat(static_cast<int>(folder.handle), name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

}  // namespace

bool FileStillNamed(const OsFile& file) {
  struct stat opened;
  if (fstat(static_cast<int>(file.handle), &opened) != 0 || opened.st_nlink == 0) return false;
  return NameIsFile(file.folder, file.name.c_str(), opened);
}

void CloseFile(OsFile& file) {
  if (file.handle >= 0) close(static_cast<int>(file.handle));  // closing also drops the flock
  file.handle = -1;
  CloseFolder(file.folder);
  file.name.clear();
}

namespace {

// Writes all count bytes to fd, going on after a short write or an interrupted one.
bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

OpenResult OpenFolderOf(const char* path, OsFolder& folder, std::string& name) {
  WalkEnd end;
  OpenResult result = OpenResult::Failed;
  if (!WalkPath(path, end, result, true)) return result;
  if ((end.looked && S_ISDIR(end.status.st_mode)) || end.name == "." || end.name == "..") {
    close(end.directory);
    return OpenResult::IsFolder;
  }
  if (end.wantsDirectory) {
    close(end.directory);
    errno = end.missing ? ENOENT : ENOTDIR;
    return OpenResult::Failed;
  }
  folder.handle = end.directory;
  name = end.name;
  return OpenResult::Opened;
}

void CloseFolder(OsFolder& folder) {
  if (folder.handle >= 0) close(static_cast<int>(folder.handle));
  folder.handle = -1;
}

bool NamesSameFile(const OsFolder& folder, const char* name, const OsFile& file) {
  struct stat opened;
  return fstat(static_cast<int>(file.handle), &opened) == 0 && NameIsFile(folder, name, opened);
}

namespace {

// A hidden name beside name that no file has yet, for a staged file: ".NAME.tarnvel-" and eight
// random letters, NAME shortened where the whole would pass the system's limit of a name.
std::string HiddenName(const char* name) {
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[8];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the system's random bytes the clock will do: O_EXCL keeps two makers apart anyway.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t mixed = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(getpid());
    std::memcpy(random, &mixed, sizeof random);
  }
  std::string hidden = ".";
  hidden.append(name, std::min<size_t>(std::strlen(name), NAME_MAX - 24));
  hidden += ".tarnvel-";
  for (unsigned char byte : random) hidden += Letters[byte % (sizeof Letters - 1)];
  return hidden;
}

// How many hidden names a staged file tries before it gives up: each is taken only by a file that
// another maker raced for, so one almost always does.
constexpr int NameTries = 100;

// The mode bits of a copy: no set-user-id or set-group-id bit, which a copy made by root would
// otherwise hand to whatever the copy holds.
mode_t WithoutSetId(mode_t mode) { return mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID); }

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Gives fd the owner and group of status where the caller may (root may give any, others may give a
// group of their own); a refused change leaves the caller's, which is no wider.
void GiveOwner(int fd, const struct stat& status) {
  if (fchown(fd, status.st_uid, status.st_gid) == 0) return;
  (void)fchown(fd, static_cast<uid_t>(-1), status.st_gid);  // refused as well: the caller's group stays
}

// Copies from's extended attributes to to, the access control list among them, each where the caller
// may set it (a label only root may set is left out); a backup has no others of its own to lose.
void CopyExtendedAttributes(int from, int to) {
  char names[4096];
  const ssize_t length = flistxattr(from, names, sizeof names);
  if (length <= 0) return;  // none, or more than a text file carries: the mode bits still hold
  char value[4096];
  for (const char* name = names; name < names + length; name += std::strlen(name) + 1) {
    const ssize_t size = fgetxattr(from, name, value, sizeof value);
    if (size >= 0) (void)fsetxattr(to, name, value, static_cast<size_t>(size), 0);  // refused: left out
  }
}

}  // namespace

bool CreateStaged(const OsFolder& folder, const char* name, OsStaged& staged) {
  staged = OsStaged{};
  const int directory = static_cast<int>(folder.handle);
  // Nameless until PublishStaged links it through /proc, so that no end of the program leaves it
  // behind; a file system without O_TMPFILE says so, and it gets a hidden name made with O_EXCL
  // instead, as it does where /proc is not there to link it by.
  static const bool linkable = access("/proc/self/fd", X_OK) == 0;
  int fd = linkable ? openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
  if (fd < 0 && linkable && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  for (int tries = 0; fd < 0 && tries < NameTries; ++tries) {
    staged.hiddenName = HiddenName(name);
    fd = openat(directory, staged.hiddenName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    staged.hiddenName.clear();
    return false;
  }
  staged.file.handle = fd;
  return true;
}

bool GiveBackupAccess(OsStaged& staged, const OsFile& from) {
  struct stat status;
  const int fd = static_cast<int>(staged.file.handle);
  if (fstat(static_cast<int>(from.handle), &status) != 0) return false;
  GiveOwner(fd, status);
  CopyExtendedAttributes(static_cast<int>(from.handle), fd);
  const timespec times[2] = {status.st_atim, status.st_mtim};
  return fchmod(fd, WithoutSetId(status.st_mode)) == 0 && futimens(fd, times) == 0;
}

bool GiveOutputAccess(OsStaged& staged, const OsFolder& folder, const char* name, const OsFile* from) {
  const int fd = static_cast<int>(staged.file.handle);
  struct stat status;
  if (fstatat(static_cast<int>(folder.handle), name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
    GiveOwner(fd, status);
    return fchmod(fd, WithoutSetId(status.st_mode)) == 0;
  }
  mode_t mode = 0666;
  if (from != nullptr) {
    if (fstat(static_cast<int>(from->handle), &status) != 0) return false;
    mode = WithoutSetId(status.st_mode);
  }
  return fchmod(fd, mode & ~CurrentUmask()) == 0;
}

bool PublishStaged(OsStaged& staged, const OsFolder& folder, const char* name) {
  const int directory = static_cast<int>(folder.handle);
  const int fd = static_cast<int>(staged.file.handle);
  bool done = fsync(fd) == 0;
  if (done && staged.hiddenName.empty()) {
    // A nameless file takes a hidden name first: linkat refuses a name that stands, and rename alone
    // replaces one. The link goes through /proc, which any user may use, where AT_EMPTY_PATH would
    // need a privilege.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    done = false;
    for (int tries = 0; !done && tries < NameTries; ++tries) {
      staged.hiddenName = HiddenName(name);
      done = linkat(AT_FDCWD, self.c_str(), directory, staged.hiddenName.c_str(), AT_SYMLINK_FOLLOW) == 0;
      if (!done && errno != EEXIST) break;
    }
    if (!done) staged.hiddenName.clear();
  }
  done = done && renameat(directory, staged.hiddenName.c_str(), directory, name) == 0;
  if (done) {
    staged.hiddenName.clear();
    // The rename reaches the disk with the folder; a file system that cannot flush a folder has
    // made it as durable as it can.
    const int flushable = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (flushable >= 0) {
      (void)fsync(flushable);
      close(flushable);
    }
    done = close(fd) == 0;
    staged.file.handle = -1;
    return done;
  }
  DiscardStaged(staged, folder);
  return false;
}

void DiscardStaged(OsStaged& staged, const OsFolder& folder) {
  const int error = errno;
  if (staged.file.handle >= 0) close(static_cast<int>(staged.file.handle));
  staged.file.handle = -1;
  if (!staged.hiddenName.empty()) (void)unlinkat(static_cast<int>(folder.handle), staged.hiddenName.c_str(), 0);
  staged.hiddenName.clear();
  errno = error;
}

bool CreateNamelessFile(OsFile& file) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = folder + "/.tarnvel-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    (void)unlink(name.c_str());  // nameless from here on; a temporary folder cleaned later would take it anyway
  }
  file = OsFile{};
  file.handle = fd;
  return true;
}

bool ReadBytes(intptr_t handle, char* buffer, size_t room, size_t& got) {
  const ssize_t count = read(static_cast<int>(handle), buffer, room);
  if (count < 0) return false;  // EINTR included: a stop signal ends a read that waits
  got = static_cast<size_t>(count);
  return true;
}

// Ready, at its end, or an error the read will meet; a signal ends the wait too. 0: the time ran out.
bool WaitForInput(intptr_t handle, uint32_t milliseconds) {
  pollfd wait{static_cast<int>(handle), POLLIN, 0};
  return poll(&wait, 1, static_cast<int>(milliseconds)) != 0;
}

bool WriteBytes(OsFile& file, const char* bytes, size_t count) { return WriteAll(static_cast<int>(file.handle), bytes, count); }

bool RewindFile(OsFile& file) { return lseek(static_cast<int>(file.handle), 0, SEEK_SET) == 0; }

uint32_t TickMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t milliseconds = static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
  return static_cast<uint32_t>(milliseconds);
}

const char* LastErrorText() {
  const int error = errno;
  const char* text = strerror(error);
  std::strncpy(errorText, text, ErrorTextSize - 1);
  errorText[ErrorTextSize - 1] = '\0';
  return errorText;
}

// --- Crash records ---
//
// A record beside the file is made with openat(2) O_EXCL in the folder the open's walk held, never
// through a link, allocated with fallocate(2) (zeros written where the file system has none) and
// mapped MAP_SHARED; the state folder is made with mkdir(2) mode 0700; the index is rewritten whole
// and renamed into place under an flock(2) of the state folder.

namespace {

constexpr const char* RecordSuffix = ".tarnvel-resume";

// The name of file's record beside it: ".NAME.tarnvel-resume"; the Windows build's is
// "NAME.tarnvel-resume".
std::string BesideName(const OsFile& file) { return "." + file.name + RecordSuffix; }
std::string WindowsBuildName(const OsFile& file) { return file.name + RecordSuffix; }

// The name of the record in the state folder of the file with identity: "VOLUME-INDEX.tarnvel-resume",
// both in hexadecimal.
std::string StateName(const FileIdentity& identity) {
  char name[64];
  std::snprintf(name, sizeof name, "%llx-%llx%s", static_cast<unsigned long long>(identity.volume),
                static_cast<unsigned long long>(identity.index), RecordSuffix);
  return name;
}

// The user's state folder: $XDG_STATE_HOME/tarnvel when that is an absolute path, otherwise
// $HOME/.local/state/tarnvel; empty when neither can be had.
std::string StateFolderPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/tarnvel";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/tarnvel";
  return std::string();
}

// Opens the state folder (O_PATH); with create, makes it first, and each folder above it that is
// missing, mode 0700. -1 with errno set when it is not there or cannot be made.
int OpenStateFolder(bool create) {
  const std::string path = StateFolderPath();
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (create) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
      const std::string step = path.substr(0, slash);
      if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return -1;
      if (slash == std::string::npos) break;
    }
  }
  return open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Whether a record of status may be used for the file of fileStatus: a plain file of one name, owned
// by the caller, root or the file's owner, that nobody else may write.
bool TrustedRecord(const struct stat& status, const struct stat& fileStatus) {
  const bool owner = status.st_uid == geteuid() || status.st_uid == 0 || status.st_uid == fileStatus.st_uid;
  return S_ISREG(status.st_mode) && status.st_nlink == 1 && owner && (status.st_mode & 022) == 0;
}

// Looks for a record named name in folder (which is kept, not closed) for the file of fileStatus,
// and opens and maps it as OpenCrashRecord does. The name is looked at, then opened without following
// a link, and the open file looked at again: it must be what was looked at.
RecordFound OpenRecordIn(int folder, const std::string& name, const struct stat& fileStatus, bool readOnly,
                         OsRecord& record) {
  struct stat named;
  if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT || errno == ENAMETOOLONG ? RecordFound::None : RecordFound::Failed;
  }
  if (!TrustedRecord(named, fileStatus)) return RecordFound::Untrusted;
  const int fd = openat(folder, name.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return RecordFound::None;  // removed meanwhile: its repair ended
    return errno == ELOOP ? RecordFound::Untrusted : RecordFound::Failed;
  }
  struct stat opened;
  if (fstat(fd, &opened) != 0) {
    CloseKeepingError(fd);
    return RecordFound::Failed;
  }
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || !TrustedRecord(opened, fileStatus)) {
    close(fd);
    return RecordFound::Untrusted;
  }
  if (static_cast<uint64_t>(opened.st_size) > SIZE_MAX) {
    close(fd);
    errno = EFBIG;
    return RecordFound::Failed;
  }
  const size_t size = static_cast<size_t>(opened.st_size);
  void* view = size == 0 ? nullptr : mmap(nullptr, size, readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    CloseKeepingError(fd);
    return RecordFound::Failed;
  }
  const int held = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (held < 0) {
    const int error = errno;
    if (view != nullptr) munmap(view, size);
    close(fd);
    errno = error;
    return RecordFound::Failed;
  }
  record = OsRecord{};
  record.file.handle = fd;
  record.file.view = static_cast<char*>(view);
  record.file.size = size;
  record.file.readOnly = readOnly;
  record.file.folder.handle = held;
  record.file.name = name;
  return RecordFound::Found;
}

// Gives fd (a record just made, size bytes) its blocks: fallocate, or zeros written where the file
// system cannot allocate. False with errno set when the disk is full or it fails otherwise.
bool AllocateRecord(int fd, uint64_t size) {
  int allocated;
  do {
    allocated = fallocate(fd, 0, 0, static_cast<off_t>(size));
  } while (allocated != 0 && errno == EINTR);
  if (allocated == 0) return true;
  if (errno != EOPNOTSUPP) return false;
  static const char Zeros[65536] = {};
  for (uint64_t done = 0; done < size;) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - done, sizeof Zeros));
    if (!WriteAll(fd, Zeros, chunk)) return false;
    done += chunk;
  }
  return true;
}

// Writes [offset, offset + length) of view (size bytes) to the disk, from the page it starts in.
bool SyncRange(char* view, uint64_t size, uint64_t offset, uint64_t length) {
  if (view == nullptr || offset >= size || length == 0) return true;
  const uint64_t end = std::min(size, offset + std::min(length, size - offset));
  const uint64_t start = offset & ~(static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) - 1);
  return msync(view + start, static_cast<size_t>(end - start), MS_SYNC) == 0;
}

}  // namespace

bool QueryIdentity(const OsFile& file, FileIdentity& identity) {
  struct stat status;
  if (fstat(static_cast<int>(file.handle), &status) != 0) return false;
  identity.volume = static_cast<uint64_t>(status.st_dev);
  identity.index = static_cast<uint64_t>(status.st_ino);
  return true;
}

RecordFound OpenCrashRecord(const OsFile& file, OsRecord& record) {
  struct stat status;
  if (fstat(static_cast<int>(file.handle), &status) != 0) return RecordFound::Failed;
  const int folder = static_cast<int>(file.folder.handle);
  RecordFound found = OpenRecordBeside(
      [&](OsRecord& into) { return OpenRecordIn(folder, BesideName(file), status, file.readOnly, into); },
      [&](OsRecord& into) { return OpenRecordIn(folder, WindowsBuildName(file), status, file.readOnly, into); }, record);
  // A record beside the file that no one can trust must not hide the user's own in the state folder.
  if (found != RecordFound::None && found != RecordFound::Untrusted) return found;
  const RecordFound beside = found;
  const int state = OpenStateFolder(false);
  // A state folder this user cannot reach holds no record of this user's.
  if (state < 0) {
    const bool unreachable = errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EPERM || errno == ELOOP;
    return unreachable ? beside : RecordFound::Failed;
  }
  const FileIdentity identity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  found = OpenRecordIn(state, StateName(identity), status, file.readOnly, record);
  CloseKeepingError(state);
  if (found == RecordFound::Found) record.inStateFolder = true;
  return found == RecordFound::None ? beside : found;
}

bool CreateCrashRecord(const OsFile& file, uint64_t size, OsRecord& record) {
  if (size == 0 || size > SIZE_MAX) {
    errno = size == 0 ? EINVAL : EFBIG;
    return false;
  }
  struct stat status;
  if (fstat(static_cast<int>(file.handle), &status) != 0) return false;
  constexpr int Flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  int folder = fcntl(static_cast<int>(file.folder.handle), F_DUPFD_CLOEXEC, 0);
  if (folder < 0) return false;
  std::string name = BesideName(file);
  bool inStateFolder = false;
  int fd = openat(folder, name.c_str(), Flags, 0600);
  // A folder the caller may not write (or a name too long for it), or a name that someone else's file
  // holds (a record that is not to be trusted, which is left alone): the state folder instead.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENAMETOOLONG || errno == EEXIST)) {
    close(folder);
    folder = OpenStateFolder(true);
    if (folder < 0) return false;
    name = StateName(FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)});
    inStateFolder = true;
    fd = openat(folder, name.c_str(), Flags, 0600);
  }
  if (fd < 0) {
    CloseKeepingError(folder);
    return false;
  }
  // Beside the file, root's record belongs to the file's owner, as the file does: that user's next
  // run may then finish it. Refused, the caller's stays, which the owner's run trusts as root's.
  if (!inStateFolder && geteuid() == 0 && status.st_uid != 0) (void)fchown(fd, status.st_uid, status.st_gid);
  void* view = MAP_FAILED;
  if (AllocateRecord(fd, size)) view = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    const int error = errno;
    (void)unlinkat(folder, name.c_str(), 0);  // made just now by this call: nobody else has it
    close(fd);
    close(folder);
    errno = error;
    return false;
  }
  record = OsRecord{};
  record.file.handle = fd;
  record.file.view = static_cast<char*>(view);
  record.file.size = size;
  record.file.folder.handle = folder;
  record.file.name = name;
  record.inStateFolder = inStateFolder;
  return true;
}

bool FlushRecordRange(OsRecord& record, uint64_t offset, uint64_t length) {
  if (!SyncRange(record.file.view, record.file.size, offset, length)) return false;
  if (record.nameFlushed) return true;
  const int folder = openat(static_cast<int>(record.file.folder.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  const bool flushed = fsync(folder) == 0 || errno == EINVAL;  // EINVAL: a folder that cannot be flushed
  CloseKeepingError(folder);
  record.nameFlushed = flushed;
  return flushed;
}

bool FlushViewRange(OsFile& file, uint64_t offset, uint64_t length) {
  // The length as well: a growth is durable before the state that counts on it.
  return SyncRange(file.view, file.size, offset, length) && fdatasync(static_cast<int>(file.handle)) == 0;
}

void CloseCrashRecord(OsRecord& record) {
  if (record.file.view != nullptr) munmap(record.file.view, static_cast<size_t>(record.file.size));
  record.file.view = nullptr;
  CloseFile(record.file);
}

bool DeleteCrashRecord(OsRecord& record) {
  // Only the record's own name: one that now names another file is not the record's any more.
  const bool removed = !FileStillNamed(record.file) ||
                       unlinkat(static_cast<int>(record.file.folder.handle), record.file.name.c_str(), 0) == 0 || errno == ENOENT;
  const int error = errno;
  CloseCrashRecord(record);
  errno = error;
  return removed;
}

std::string FullPathOf(const OsFile& file) {
  if (file.name.empty() || file.folder.handle < 0) return std::string();
  const std::string self = "/proc/self/fd/" + std::to_string(file.folder.handle);
  char target[PATH_MAX];
  const ssize_t length = readlink(self.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target || target[0] != '/') return std::string();
  // A removed folder reads as "PATH (deleted)", which names no folder any more.
  struct stat status;
  if (fstat(static_cast<int>(file.folder.handle), &status) != 0 || status.st_nlink == 0) return std::string();
  std::string path(target, static_cast<size_t>(length));
  if (path != "/") path += '/';
  return path + file.name;
}

namespace {

// The whole of a small file of /proc (whose size reads as 0), at most room bytes; empty when it cannot
// be read.
std::string ReadProcFile(const char* path, size_t room) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t got;
  while (text.size() < room && ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))) {
    if (got > 0) text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

// The time the system started, in seconds since 1970: btime of /proc/stat (whose "intr" line before it
// may be long); 0 when it cannot be read.
uint64_t BootSeconds() {
  const std::string stat = ReadProcFile("/proc/stat", size_t{1} << 20);
  const size_t at = stat.find("\nbtime ");
  if (at == std::string::npos) return 0;
  uint64_t seconds = 0;
  for (size_t i = at + 7; i < stat.size() && i < at + 26 && stat[i] >= '0' && stat[i] <= '9'; ++i) {
    seconds = seconds * 10 + static_cast<uint64_t>(stat[i] - '0');
  }
  return seconds;
}

// This boot as CurrentBoot gives it.
struct BootText {
  char text[BootIdSize] = {};
  BootText() {
    std::string id = ReadProcFile("/proc/sys/kernel/random/boot_id", 64);
    while (!id.empty() && static_cast<unsigned char>(id.back()) <= ' ') id.pop_back();
    ComposeBoot(text, BootIdSize, BootSeconds(), id.c_str());
  }
};

}  // namespace

void CurrentBoot(char (&boot)[BootIdSize]) {
  static const BootText known;  // made once, on whichever thread asks first: the boot does not change
  std::memcpy(boot, known.text, BootIdSize);
}

bool SameBoot(const char* boot) {
  char now[BootIdSize];
  CurrentBoot(now);
  return SameBootText(boot, now);
}

namespace {

constexpr const char* IndexName = "index";

// Reads the index in the state folder folder: true with its paths, or none when it is not there.
bool ReadIndexIn(int folder, std::vector<std::string>& paths) {
  paths.clear();
  const int fd = openat(folder, IndexName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT;
  std::string text;
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      CloseKeepingError(fd);
      return false;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  paths = IndexPaths(text);
  return true;
}

// Changes the index, creating the state folder when it is missing and create: change edits its paths
// and returns whether they changed; the new index goes to a name of its own, then replaces the old
// one in one rename. Two programs wait for each other through an flock of the folder.
void ChangeRecordIndex(bool create, const std::function<bool(std::vector<std::string>&)>& change) {
  const int state = OpenStateFolder(create);
  if (state < 0) return;  // best effort: no index is kept
  const int folder = openat(state, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(state);
  if (folder < 0) return;
  std::vector<std::string> paths;
  if (flock(folder, LOCK_EX) == 0 && ReadIndexIn(folder, paths) && change(paths)) {
    const std::string staged = std::string(IndexName) + ".new-" + std::to_string(getpid());
    const std::string text = IndexText(paths);
    const int fd = openat(folder, staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const bool written = WriteAll(fd, text.data(), text.size());
      close(fd);
      if (!written || renameat(folder, staged.c_str(), folder, IndexName) != 0) (void)unlinkat(folder, staged.c_str(), 0);  // left as it was
    }
  }
  close(folder);  // and the flock with it
}

}  // namespace

bool ReadRecordIndex(std::vector<std::string>& paths) {
  paths.clear();
  const int state = OpenStateFolder(false);
  if (state < 0) return errno == ENOENT;
  const bool read = ReadIndexIn(state, paths);
  CloseKeepingError(state);
  return read;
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
