// pass_bench: times RepairFile inside one process, so that small files show the pass and not the
// start of a program, against the memchr count that line_count does.
// usage: pass_bench FILE RUNS [flush]
// prints: size, median seconds of the repair, median seconds of the count, median seconds of the flushes
// alone (0 without "flush"), the median of the runs' ratios (count seconds / repair seconds), and the
// median page faults of the repair and of the count.
//
// The two start alike in every run: each on a fresh copy of FILE of its own (FILE.work, copied and
// written to disk before the clock starts, removed after), so the file is in the page cache and mapped
// afresh; then the processor's caches are filled with other data, so that neither reads the file from
// them (the copy would have left the last few MiB there, and the whole of a small file). The repair runs
// as shipped, its flushes included. The flushes alone are what the repair spends to put a view whose
// every page it rewrote on the disk before and after the cut: the same FlushView, SetLength and FlushFile
// over a copy whose pages were all written through the view.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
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
constexpr size_t MinBytes = size_t{64} << 20, MaxBytes = size_t{512} << 20;  // of the cache flood

// The count is printed, so that the compiler cannot leave out the loop that makes it.
unsigned long long LinesSeen = 0;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

long PageFaults() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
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

// Other data, written and read back, four times the last-level cache (as the system lists the caches
// of the first processor) and at least 64 MiB: afterwards no byte of the file is left in the processor's
// caches. The C library's own figure can be the whole package's, many times what one core reaches.
class CacheFlood {
 public:
  CacheFlood() {
    size_t kib = 0;
    if (FILE* size = std::fopen("/sys/devices/system/cpu/cpu0/cache/index3/size", "r")) {
      if (std::fscanf(size, "%zuK", &kib) != 1) kib = 0;
      std::fclose(size);
    }
    bytes_.resize(std::clamp(size_t{4} * kib * 1024, MinBytes, MaxBytes));
  }
  void Run() {
    ++round_;
    std::memset(bytes_.data(), static_cast<int>(round_), bytes_.size());
    unsigned sum = 0;
    for (size_t at = 0; at < bytes_.size(); at += 64) sum += static_cast<unsigned char>(bytes_[at]);
    Seen = sum;
  }
  static inline volatile unsigned Seen = 0;  // so that the reads stay

 private:
  std::vector<char> bytes_;
  unsigned round_ = 0;
};

// Writes every page of the file at path through a view (each byte as it was), then times the flushes
// of the repair's finish over it. Returns the seconds, or a negative number on failure.
double FlushSeconds(const char* path) {
  OsFile file;
  uint64_t size = 0;
  if (OpenExclusive(path, file) != OpenResult::Opened) return -1;
  if (!QuerySize(file, size) || !CreateMapping(file, size) || !MapWholeFile(file)) {
    CloseFile(file);
    return -1;
  }
  volatile char* view = file.view;
  for (uint64_t at = 0; at < size; at += 4096) view[at] = view[at];
  const auto start = std::chrono::steady_clock::now();
  bool flushed = FlushView(file);
  UnmapWholeFile(file);
  CloseMapping(file);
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
  if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "flush") == 0)) {
    std::fputs("usage: pass_bench FILE RUNS [flush]\n", stderr);
    return ExitUsage;
  }
  const char* path = argv[1];
  const int runs = std::max(1, std::atoi(argv[2]));
  const bool timeFlushes = argc == 4;
  const std::string work = std::string(path) + ".work";
  struct stat status;
  if (stat(path, &status) != 0) {
    std::perror(path);
    return ExitFailed;
  }
  CacheFlood flood;
  std::vector<double> repairs, counts, flushes, ratios, repairFaults, countFaults;
  for (int run = 0; run < runs; ++run) {
    if (!CopyFile(path, work.c_str())) {
      std::perror(work.c_str());
      return ExitFailed;
    }
    flood.Run();
    long faults = PageFaults();
    auto start = std::chrono::steady_clock::now();
    const bool repaired = RepairFile(work.c_str(), false);
    repairs.push_back(Seconds(std::chrono::steady_clock::now() - start));
    repairFaults.push_back(static_cast<double>(PageFaults() - faults));
    unlink(work.c_str());

    if (!CopyFile(path, work.c_str())) {
      std::perror(work.c_str());
      return ExitFailed;
    }
    flood.Run();
    unsigned long long lines = 0;
    faults = PageFaults();
    start = std::chrono::steady_clock::now();
    const bool counted = CountLines(work.c_str(), lines);
    counts.push_back(Seconds(std::chrono::steady_clock::now() - start));
    countFaults.push_back(static_cast<double>(PageFaults() - faults));
    LinesSeen = lines;
    ratios.push_back(counts.back() / repairs.back());
    if (!repaired || !counted) {
      std::fprintf(stderr, "pass_bench: %s failed\n", repaired ? "the count" : "the repair");
      return ExitFailed;
    }

    if (timeFlushes) {
      flushes.push_back(FlushSeconds(work.c_str()));
      if (flushes.back() < 0) {
        std::fputs("pass_bench: the flushes failed\n", stderr);
        return ExitFailed;
      }
    }
    unlink(work.c_str());
  }
  std::fprintf(stderr, "%llu lines\n", LinesSeen);
  std::printf("%lld %.6f %.6f %.6f %.4f %.0f %.0f\n", static_cast<long long>(status.st_size), Median(repairs),
              Median(counts), timeFlushes ? Median(flushes) : 0.0, Median(ratios), Median(repairFaults),
              Median(countFaults));
  return 0;
}
