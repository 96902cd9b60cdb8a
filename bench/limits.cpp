// limits: the two limits of the machine a repair pass is measured against, on the same kind of mapping
// the repair and the line counter use.
// usage: limits read FILE   maps FILE and reads every byte of it once (prints a checksum)
//        limits move FILE   maps FILE for writing and moves all of it down by 64 bytes with one memmove,
//                           which a repair that drops a line near the start must nearly do
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Every byte once, eight at a time into four independent sums, which the compiler makes vectors of.
uint64_t ReadAll(const unsigned char* at, size_t size) {
  uint64_t sums[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    for (int lane = 0; lane < 4; ++lane) {
      uint64_t word;
      std::memcpy(&word, at + i + 8 * lane, 8);
      sums[lane] ^= word;
    }
  }
  for (; i < size; ++i) sums[0] ^= at[i];
  return sums[0] ^ sums[1] ^ sums[2] ^ sums[3];
}

}  // namespace

int main(int argc, char** argv) {
  const bool move = argc == 3 && std::strcmp(argv[1], "move") == 0;
  if (argc != 3 || (!move && std::strcmp(argv[1], "read") != 0)) {
    std::fputs("usage: limits read|move FILE\n", stderr);
    return 2;
  }
  const int fd = open(argv[2], move ? O_RDWR : O_RDONLY);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  const size_t size = static_cast<size_t>(status.st_size);
  uint64_t result = 0;
  if (size > 64) {
    void* view = mmap(nullptr, size, move ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
      std::perror(argv[2]);
      return 1;
    }
    (void)madvise(view, size, MADV_SEQUENTIAL);  // the hint the repair and the counter give
    auto* bytes = static_cast<unsigned char*>(view);
    if (move) {
      std::memmove(bytes, bytes + 64, size - 64);
      result = bytes[0];
    } else {
      result = ReadAll(bytes, size);
    }
    munmap(view, size);
  }
  close(fd);
  std::printf("%llu\n", static_cast<unsigned long long>(result));
  return 0;
}
