// pass_bench: times RepairFile inside one process, so that small files show the pass and not the
// start of a program, beside the same mapping and memchr count that line_count does.
// usage: pass_bench FILE RUNS   prints: size, median seconds of the repair, median seconds of the count,
// median seconds of the flushes alone. Each run repairs a fresh copy of FILE (FILE.work, copied and
// written to disk before the clock starts) and removes it. The flushes alone are what the repair
// spends to put a view whose every page it rewrote on the disk before and after the cut: the same
// FlushView, SetLength and FlushFile over a copy whose pages were all written through the view.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "count_lfs.h"
#include "platform/os.h"
#include "repair/repair_file.h"
#include "repair/report.h"

void Report(const RepairEvent&) {}
void ShowTitle(const char*) {}

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitFailed = 1;

// The count is printed, so that the compiler cannot leave out the loop that makes it.
unsigned long long LinesSeen = 0;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool CopyFile(const char* from, const char* to) {
  const int in = open(from, O_RDONLY);
  const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  struct stat status;
  bool copied = in >= 0 && out >= 0 && fstat(in, &status) == 0;
  for (off_t left = copied ? status.st_size : 0; copied && left > 0;) {
    const ssize_t moved = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
    copied = moved > 0;
    left -= moved;
  }
  if (in >= 0) close(in);
  // On a disk the copy's own pages must not wait for the repair's flush.
  if (out >= 0 && fsync(out) != 0) copied = false;
  if (out >= 0) close(out);
  return copied;
}

// Writes every page of the file at path through a view (each byte as it was), then times the flushes
// of the repair's finish over it. Returns the seconds, or a negative number on failure.
double FlushSeconds(const char* path) {
  OsFile file;
  uint64_t size = 0;
  if (OpenExclusive(path, file) != OpenResult::Opened) return -1;
  if (!QuerySize(file, size) || !CreateMap(file, size) || !MapView(file)) {
    CloseFile(file);
    return -1;
  }
  volatile char* view = file.view;
  for (uint64_t at = 0; at < size; at += 4096) view[at] = view[at];
  const auto start = std::chrono::steady_clock::now();
  bool flushed = FlushView(file);
  UnmapView(file);
  CloseMap(file);
  flushed = SetLength(file, size) && FlushFile(file) && flushed;
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  CloseFile(file);
  return flushed ? seconds : -1;
}

// Maps the file and counts its LF bytes with memchr, as line_count does.
bool CountLines(const char* path, unsigned long long& lines) {
  const int fd = open(path, O_RDONLY);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return false;
  const size_t size = static_cast<size_t>(status.st_size);
  void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (view == MAP_FAILED) return false;
  (void)madvise(view, size, MADV_SEQUENTIAL);  // the same hint the repair gives; failure changes nothing
  lines = CountLfs(static_cast<const char*>(view), size);
  munmap(view, size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: pass_bench FILE RUNS\n", stderr);
    return ExitUsage;
  }
  const char* path = argv[1];
  const int runs = std::max(1, std::atoi(argv[2]));
  const std::string work = std::string(path) + ".work";
  struct stat status;
  if (stat(path, &status) != 0) {
    std::perror(path);
    return ExitFailed;
  }
  std::vector<double> repairs, counts, flushes;
  for (int run = 0; run < runs; ++run) {
    if (!CopyFile(path, work.c_str())) {
      std::perror(work.c_str());
      return ExitFailed;
    }
    auto start = std::chrono::steady_clock::now();
    const bool repaired = RepairFile(work.c_str(), false);
    repairs.push_back(Seconds(std::chrono::steady_clock::now() - start));
    unlink(work.c_str());
    if (!CopyFile(path, work.c_str())) {
      std::perror(work.c_str());
      return ExitFailed;
    }
    flushes.push_back(FlushSeconds(work.c_str()));
    unlink(work.c_str());
    if (flushes.back() < 0) {
      std::fputs("pass_bench: the flushes failed\n", stderr);
      return ExitFailed;
    }
    unsigned long long lines = 0;
    start = std::chrono::steady_clock::now();
    const bool counted = CountLines(path, lines);
    counts.push_back(Seconds(std::chrono::steady_clock::now() - start));
    LinesSeen = lines;
    if (!repaired || !counted) {
      std::fprintf(stderr, "pass_bench: %s failed\n", repaired ? "the count" : "the repair");
      return ExitFailed;
    }
  }
  std::fprintf(stderr, "%llu lines\n", LinesSeen);
  std::printf("%lld %.6f %.6f %.6f\n", static_cast<long long>(status.st_size), Median(repairs), Median(counts),
              Median(flushes));
  return 0;
}
