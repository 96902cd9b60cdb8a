// line_count: the yardstick of the benchmarks. Maps a file and counts its LF bytes with memchr, the
// fastest a one-pass tool over the same mapping can hope to go.
// usage: line_count FILE    prints the number of LF bytes
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "count_lfs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: line_count FILE\n", stderr);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const size_t size = static_cast<size_t>(status.st_size);
  unsigned long long lines = 0;
  if (size > 0) {
    void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
      std::perror(argv[1]);
      return 1;
    }
    (void)madvise(view, size, MADV_SEQUENTIAL);  // the same hint the repair gives; failure changes nothing
    lines = CountLfs(static_cast<const char*>(view), size);
    munmap(view, size);
  }
  close(fd);
  std::printf("%llu\n", lines);
  return 0;
}
