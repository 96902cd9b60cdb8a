// Fuzz target for the fast scan (repair/fast_scan.h): the dispatcher and every build of the scan this
// program has and this processor can run (AvailableScans), called directly; RunRepairPass reaches only
// the one the processor picks. Input: two bytes that choose the start, two that choose the stop, then
// the data, which is copied into a heap buffer of exactly its size so that AddressSanitizer stops any
// read past it. The scan passes over exactly the lines the reference model calls good that begin below
// stop, up to the first bad one, and the run ends exactly after them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "reference_model.h"
#include "repair/fast_scan/fast_scan.h"
#include "repair/fast_scan/fast_scan_variants.h"

namespace {

using ScanFunction = GoodRun (*)(const char*, uint32_t, uint32_t, uint32_t, bool);

void CheckRun(ScanFunction scan, const std::string& bytes, const char* data, uint32_t start, uint32_t stop,
              bool strict) {
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  const GoodRun run = scan(data, size, start, stop, strict);
  FUZZ_CHECK(run.end >= start);
  FUZZ_CHECK(run.end <= size || run.lines == 0);
  if (start >= stop) FUZZ_CHECK(run.end == start && run.lines == 0);
  uint32_t position = start;
  uint32_t lines = 0;
  while (position < run.end) {
    FUZZ_CHECK(position < stop);  // only lines that begin below stop
    const model::Check check = model::CheckLine(bytes, position, strict);
    FUZZ_CHECK(check.good);
    position += check.length;
    ++lines;
  }
  FUZZ_CHECK(position == run.end);
  FUZZ_CHECK(lines == run.lines);
  // It stops at a bad line, at stop or at the end, never at a good line.
  if (position < size && position < stop) FUZZ_CHECK(!model::CheckLine(bytes, position, strict).good);
  // The scan reads and never writes.
  FUZZ_CHECK(std::memcmp(data, bytes.data(), bytes.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
  if (inputSize < 4) return 0;
  const std::string bytes(reinterpret_cast<const char*>(input) + 4, inputSize - 4);
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  // Start and stop anywhere from 0 to size (0xFFFF: the end); most often start 0 and stop at the end.
  const uint32_t startChoice = uint32_t{input[0]} << 8 | input[1];
  const uint32_t stopChoice = uint32_t{input[2]} << 8 | input[3];
  const uint32_t start = startChoice == 0xFFFF ? size : startChoice % (size + 1);
  const uint32_t stop = stopChoice == 0xFFFF ? size : stopChoice % (size + 1);

  std::unique_ptr<char[]> exact(new char[bytes.size()]);
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  static const ScanVariantList builds = AvailableScans();
  for (bool strict : {false, true}) {
    CheckRun(ScanGoodLines, bytes, exact.get(), start, stop, strict);
    for (uint32_t i = 0; i < builds.count; ++i) CheckRun(builds.variants[i].scan, bytes, exact.get(), start, stop, strict);
  }
  return 0;
}
