// Differential fuzz target for the repair pass: RunRepairPass over a byte buffer against the
// reference model, in both character sets. The input is the whole file; it is repaired in a heap buffer
// of exactly its size (and grows into another), so AddressSanitizer stops any read or write past the
// view. Compared: the output bytes, the output length, the line count, every bad-line log line and
// every progress title, in order.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "reference_model.h"
#include "repair/repair_pass.h"
#include "repair/report.h"
#include "repair/report_text.h"
#include "testing/growable_view.h"

namespace {

std::vector<std::string> Logged;
std::vector<std::string> Titles;

const char FileName[] = "zone.txt";

void RepairOne(const std::string& bytes, bool strict) {
  Logged.clear();
  Titles.clear();
  GrowableView view(bytes);  // grows, when it must, into a new exact buffer

  const PassResult result = RunRepairPass(view.data.get(), static_cast<uint32_t>(bytes.size()), strict, FileName, view.Growth());
  const model::Repair expected = model::RepairText(bytes, strict, FileName);

  FUZZ_CHECK(result.complete);
  FUZZ_CHECK(result.lineCount == expected.lineCount);
  FUZZ_CHECK(result.outputLength == expected.output.size());
  FUZZ_CHECK(view.size >= result.outputLength);
  FUZZ_CHECK(view.grows <= 1);  // the first growth makes room for the whole rest
  FUZZ_CHECK(view.Text(result.outputLength) == expected.output);
  FUZZ_CHECK(Logged == expected.badLines);
  FUZZ_CHECK(Titles == expected.titles);
  FUZZ_CHECK(Titles.size() <= 10);
}

}  // namespace

void Report(const RepairEvent& event) { Logged.emplace_back(ComposeLogLine(event).text); }
void ShowTitle(const char* title) { Titles.emplace_back(title); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  RepairOne(bytes, false);
  RepairOne(bytes, true);
  return 0;
}
