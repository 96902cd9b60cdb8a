// The system contract on POSIX: open(2) with an flock(2) held for the whole repair, fstat(2), one shared
// mmap(2) of the whole file, ftruncate(2), posix_fallocate(3) for growth, CLOCK_MONOTONIC and strerror(3).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/os.h"
#include "platform/base_name.h"

namespace {
char errorText[ErrorTextSize];
}  // namespace

const char* FileBaseName(const char* path) { return PosixFileBaseName(path); }

bool OpenExclusive(const char* path, OsFile& file) {
  const int fd = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lockError = errno;
    close(fd);
    errno = lockError;
    return false;
  }
  file = OsFile{};
  file.handle = fd;
  return true;
}

bool OpenForReading(const char* path, OsFile& file) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  file = OsFile{};
  file.handle = fd;
  file.readOnly = true;
  return true;
}

bool QuerySize(OsFile& file, uint64_t& size) {
  struct stat status;
  if (fstat(static_cast<int>(file.handle), &status) != 0) return false;
  size = static_cast<uint64_t>(status.st_size);
  return true;
}

// POSIX has no mapping object: CreateMap only checks that size can be mapped, as the Windows layer's
// mapping object would, and MapView makes the one mmap.
bool CreateMap(OsFile& file, uint64_t size) {
  if (size == 0 || size > SIZE_MAX) {
    errno = size == 0 ? EINVAL : EFBIG;
    return false;
  }
  file.size = size;
  return true;
}

bool MapView(OsFile& file) {
  void* view = mmap(nullptr, static_cast<size_t>(file.size), file.readOnly ? PROT_READ : PROT_READ | PROT_WRITE,
                    MAP_SHARED, static_cast<int>(file.handle), 0);
  if (view == MAP_FAILED) return false;
  file.view = static_cast<char*>(view);
  // The repair reads the file front to back once.
  (void)madvise(file.view, static_cast<size_t>(file.size), MADV_SEQUENTIAL);  // a hint; failure changes nothing
  return true;
}

void UnmapView(OsFile& file) {
  if (file.view != nullptr) munmap(file.view, static_cast<size_t>(file.size));
  file.view = nullptr;
}

void CloseMap(OsFile&) {}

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
  void* view = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return false;
  munmap(file.view, static_cast<size_t>(file.size));
  file.view = static_cast<char*>(view);
  file.size = length;
  return true;
}

void CloseFile(OsFile& file) {
  if (file.handle >= 0) close(static_cast<int>(file.handle));  // closing also drops the flock
  file.handle = -1;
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

// Closes fd keeping errno as the failure before it left it.
void CloseKeepingError(int fd) {
  const int error = errno;
  close(fd);
  errno = error;
}

}  // namespace

bool WriteCopy(const OsFile& file, const char* path) {
  struct stat status;
  if (fstat(static_cast<int>(file.handle), &status) != 0) return false;
  // O_NOFOLLOW: a link standing where the copy goes is refused, never written through.
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const timespec times[2] = {status.st_atim, status.st_mtim};
  if (!WriteAll(fd, file.view, static_cast<size_t>(file.size)) || fchmod(fd, status.st_mode & 07777) != 0 ||
      futimens(fd, times) != 0 || fsync(fd) != 0) {
    CloseKeepingError(fd);
    return false;
  }
  return close(fd) == 0;
}

bool CreateTemporaryFile(const char* folder, OsFile& file, std::string& path) {
  const char* tmp = std::getenv("TMPDIR");
  std::string name = folder != nullptr ? folder : tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  name += "/.tarnvel-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  if (folder == nullptr) {
    (void)unlink(name.c_str());  // nameless from here on; a temporary folder cleaned later would take it anyway
    path.clear();
  } else {
    // mkostemp gives 0600; a new file of the user's gets what the umask leaves of 0666.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
      CloseKeepingError(fd);
      (void)unlink(name.c_str());
      return false;
    }
    path = name;
  }
  file = OsFile{};
  file.handle = fd;
  return true;
}

bool ReadBytes(intptr_t handle, char* buffer, size_t room, size_t& got) {
  for (;;) {
    const ssize_t count = read(static_cast<int>(handle), buffer, room);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    got = static_cast<size_t>(count);
    return true;
  }
}

bool WriteBytes(OsFile& file, const char* bytes, size_t count) { return WriteAll(static_cast<int>(file.handle), bytes, count); }

bool RewindFile(OsFile& file) { return lseek(static_cast<int>(file.handle), 0, SEEK_SET) == 0; }

bool FlushFile(OsFile& file) { return fsync(static_cast<int>(file.handle)) == 0; }

bool RenameOver(const char* from, const char* to) { return rename(from, to) == 0; }

void RemoveFile(const char* path) { (void)unlink(path); }  // a temporary file: nothing to do if it stays

intptr_t StandardInputHandle() { return STDIN_FILENO; }

void OpenMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, since the ones below it are open by now.
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd && opened >= 0) close(opened);  // cannot happen; never leave a stray descriptor
  }
}

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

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

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void UseBinaryStandardOutput() {}
