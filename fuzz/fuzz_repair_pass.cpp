// Differential fuzz target for the repair pass: RepairBytes over a byte buffer against the
// reference model, in both character sets. The input is the whole file; it is repaired in a heap buffer
// of exactly its size, so AddressSanitizer stops any read or write past the view. Compared: the output
// bytes (those in the buffer and those left in overflow past the former end), the output length, the
// line count, every bad-line log line and every progress title, in order.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "reference_model.h"
#include "repair/repair_pass.h"
#include "repair/report.h"

namespace {

std::vector<std::string> Logged;
std::vector<std::string> Titles;

const char FileName[] = "zone.txt";

void RepairOne(const std::string& bytes, bool strict) {
  Logged.clear();
  Titles.clear();
  std::unique_ptr<char[]> exact(new char[bytes.size()]);  // new char[0] is a valid, empty allocation
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  std::string overflow = "left over from an earlier call";  // RepairBytes clears it first

  const PassResult result = RepairBytes(exact.get(), static_cast<uint32_t>(bytes.size()), strict, FileName, overflow);
  const model::Repair expected = model::RepairText(bytes, strict, FileName);

  FUZZ_CHECK(result.lineCount == expected.lineCount);
  FUZZ_CHECK(result.outputLength == expected.output.size());
  if (expected.output.size() <= bytes.size()) {
    FUZZ_CHECK(overflow.empty());
    FUZZ_CHECK(std::memcmp(exact.get(), expected.output.data(), expected.output.size()) == 0);
  } else {
    // Output grew: the buffer holds the first size bytes, overflow the rest.
    FUZZ_CHECK(overflow.size() == expected.output.size() - bytes.size());
    FUZZ_CHECK(std::memcmp(exact.get(), expected.output.data(), bytes.size()) == 0);
    FUZZ_CHECK(overflow == expected.output.substr(bytes.size()));
  }
  FUZZ_CHECK(Logged == expected.badLines);
  FUZZ_CHECK(Titles == expected.titles);
  FUZZ_CHECK(Titles.size() <= 10);
}

}  // namespace

void LogLine(const char* message) { Logged.emplace_back(message); }
void ShowTitle(const char* title) { Titles.emplace_back(title); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  RepairOne(bytes, false);
  RepairOne(bytes, true);
  return 0;
}
