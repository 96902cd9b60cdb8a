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
  void* view = mmap(nullptr, static_cast<size_t>(file.size), PROT_READ | PROT_WRITE, MAP_SHARED,
                    static_cast<int>(file.handle), 0);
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

void CloseFile(OsFile& file) {
  if (file.handle >= 0) close(static_cast<int>(file.handle));  // closing also drops the flock
  file.handle = -1;
}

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
