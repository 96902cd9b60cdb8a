// line_count: the yardstick of the benchmarks. Maps each file named and counts its LF bytes with
// memchr, the fastest a one-pass tool over the same mapping can hope to go.
// usage: line_count FILE...    prints the number of LF bytes of all of them
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "count_lfs.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: line_count FILE...\n", stderr);
    return 2;
  }
  unsigned long long lines = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = open(argv[i], O_RDONLY);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
      std::perror(argv[i]);
      return 1;
    }
    const size_t size = static_cast<size_t>(status.st_size);
    if (size > 0) {
      void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
      if (view == MAP_FAILED) {
        std::perror(argv[i]);
        return 1;
      }
      // The same hint the repair gives a file of that size; failure changes nothing.
      if (size > 128 * 1024) (void)madvise(view, size, MADV_SEQUENTIAL);
      lines += CountLfs(static_cast<const char*>(view), size);
      munmap(view, size);
    }
    close(fd);
  }
  std::printf("%llu\n", lines);
  return 0;
}
