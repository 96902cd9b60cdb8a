// Fuzz target for the fast scan (repair/fast_scan.h): the dispatcher and every build of the scan this
// program has and this processor can run (AvailableScans), called directly; RunRepairPass reaches only
// the one the processor picks. Input: two bytes that choose the start, two that choose the stop, then
// the data, which is copied into a heap buffer of exactly its size so that AddressSanitizer stops any
// read past it. The scan passes over exactly the lines the reference model calls good that begin below
// stop, up to the first bad one, and the run ends exactly after them. Reading on past bad lines
// (ScanSteps), with the pass's room for steps and with a room of 1 to 8 that the first and third
// bytes choose, each stretch holds exactly such good lines, then a bad line, up to where the pass goes
// on after it (later only where a zero byte ends it); the last one ends as the run does, unless the room
// ran out. Every build's look for zero bytes from start finds the first one a plain search finds.
#include <algorithm>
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

using StepsFunction = uint32_t (*)(const char*, uint32_t, uint32_t, uint32_t, bool, ScanStep*, uint32_t);

// Where the repair pass goes on after the line at position: past a good line by its length; past a bad
// one up to and including its first CR or LF, with every LF right after it (a zero byte ends it where
// it stands, and with it the text).
uint32_t PassLineEnd(const std::string& bytes, uint32_t position, bool strict) {
  const model::Check check = model::CheckLine(bytes, position, strict);
  if (check.good) return position + check.length;
  const size_t end = bytes.find_first_of(std::string("\r\n\0", 3), position);
  if (end == std::string::npos) return static_cast<uint32_t>(bytes.size());
  if (bytes[end] == '\0') return static_cast<uint32_t>(end);
  auto next = static_cast<uint32_t>(end + 1);
  while (next < bytes.size() && bytes[next] == '\n') ++next;
  return next;
}

// The stretches of one ScanSteps call, each against the reference model and the pass's rules.
void CheckSteps(StepsFunction scan, const std::string& bytes, const char* data, uint32_t start, uint32_t stop,
                uint32_t capacity, bool strict) {
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  const uint32_t end = std::min(stop, size);
  std::unique_ptr<ScanStep[]> steps(new ScanStep[capacity]);  // exactly the room
  const uint32_t count = scan(data, size, start, stop, strict, steps.get(), capacity);
  FUZZ_CHECK(count >= 1 && count <= capacity);
  uint32_t begin = start;
  for (uint32_t j = 0; j < count; ++j) {
    const ScanStep step = steps[j];
    // Good lines from where the stretch begins, each below stop.
    uint32_t position = begin;
    for (uint32_t line = 0; line < step.lines; ++line) {
      FUZZ_CHECK(position < end);
      const model::Check check = model::CheckLine(bytes, position, strict);
      FUZZ_CHECK(check.good);
      position += check.length;
    }
    FUZZ_CHECK(position == step.goodEnd);
    if (j + 1 == count) {
      // The last stretch holds good lines only and stops, unless its room ran out, at a bad line (or
      // the zero byte that ends the text), at stop or at the end, never at a good line.
      FUZZ_CHECK(step.checkEnd == step.goodEnd);
      if (count < capacity && position < end) FUZZ_CHECK(!model::CheckLine(bytes, position, strict).good);
      break;
    }
    // The others then a bad line, up to where the pass goes on after it; past that only where a zero
    // byte ends the bad line, and the text.
    FUZZ_CHECK(step.goodEnd < step.checkEnd && step.checkEnd <= stop);
    const uint32_t afterBad = PassLineEnd(bytes, step.goodEnd, strict);
    if (step.checkEnd != afterBad) FUZZ_CHECK(afterBad < step.checkEnd && bytes[afterBad] == '\0');
    FUZZ_CHECK(!model::CheckLine(bytes, position, strict).good);
    while (position < step.checkEnd && bytes[position] != '\0') position = PassLineEnd(bytes, position, strict);
    FUZZ_CHECK(position == step.checkEnd || bytes[position] == '\0');
    begin = step.checkEnd;
  }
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
  const uint32_t fewSteps = 1 + (input[0] ^ input[2]) % 8u;
  static const ScanVariantList builds = AvailableScans();
  const uint32_t zero = static_cast<uint32_t>(std::find(exact.get() + start, exact.get() + size, '\0') - exact.get());
  FUZZ_CHECK(FindZeroByte(exact.get(), size, start) == zero);
  for (uint32_t i = 0; i < builds.count; ++i) FUZZ_CHECK(builds.variants[i].zero(exact.get(), size, start) == zero);
  for (bool strict : {false, true}) {
    CheckRun(ScanGoodLines, bytes, exact.get(), start, stop, strict);
    for (uint32_t i = 0; i < builds.count; ++i) CheckRun(builds.variants[i].scan, bytes, exact.get(), start, stop, strict);
    for (uint32_t capacity : {ScanStepRoom, fewSteps}) {
      CheckSteps(ScanSteps, bytes, exact.get(), start, stop, capacity, strict);
      for (uint32_t i = 0; i < builds.count; ++i) {
        CheckSteps(builds.variants[i].steps, bytes, exact.get(), start, stop, capacity, strict);
      }
    }
  }
  return 0;
}
