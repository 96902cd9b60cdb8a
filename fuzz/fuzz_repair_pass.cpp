// Differential fuzz target for the repair pass: IsTextFile, KeepsNoRecord and RunRepairPass over a byte
// buffer against the reference model, in both character sets. The input is the whole file; it is judged text or not,
// and text is repaired in a heap buffer of exactly its size (and grows into another), so AddressSanitizer
// stops any read or write past the view. Compared: whether it is text, the output bytes, the output
// length, the line count, every bad-line log line and every progress title, in order. Then the same
// bytes again with a stop at a point drawn from them: the stopped text must be the repaired lines before
// the stop and every byte after it as it was, and repairing it again must give exactly the bytes of the
// repair without a stop.
#include <algorithm>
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
#include "repair/text_file.h"
#include "testing/growable_view.h"

namespace {

std::vector<std::string> Logged;
std::vector<std::string> Titles;

const char FileName[] = "zone.txt";

void RepairOne(const std::string& bytes, bool strict) {
  Logged.clear();
  Titles.clear();
  GrowableView view(bytes);  // grows, when it must, into a new exact buffer
  const bool text = IsTextFile(view.data.get(), static_cast<uint32_t>(bytes.size()));
  FUZZ_CHECK(text == model::IsText(bytes));
  if (!text) return;  // left as it was: the pass never sees it
  // A text that would lose lines and keep no record is left as it was too; the pass still runs
  // below, since it must hold for any text.
  FUZZ_CHECK(KeepsNoRecord(view.data.get(), static_cast<uint32_t>(bytes.size()), strict) == model::KeepsNoRecord(bytes, strict));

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

// The stop: the pass asks at every line boundary (an interval of one byte) and hears stop at question
// StopAt.
int questions = 0;
int stopAt = 0;
bool StopAtQuestion() { return ++questions > stopAt; }

// A stop point from the bytes themselves, so that the corpus keeps its meaning: FNV-1a over them.
uint32_t StopPointOf(const std::string& bytes, uint32_t lines) {
  uint32_t hash = 2166136261u;
  for (char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return hash % (lines + 2);
}

void RepairWithStop(const std::string& bytes, bool strict) {
  const model::Repair whole = model::RepairText(bytes, strict, FileName);
  Logged.clear();
  Titles.clear();
  questions = 0;
  stopAt = static_cast<int>(StopPointOf(bytes, whole.lineCount));
  GrowableView view(bytes);
  const PassResult result = RunRepairPass(view.data.get(), static_cast<uint32_t>(bytes.size()), strict, FileName,
                                          view.Growth(), {StopAtQuestion, 1});
  const std::string text = view.Text(result.outputLength);
  if (!result.stopped) {
    FUZZ_CHECK(result.complete);
    FUZZ_CHECK(text == whole.output);
    return;
  }
  FUZZ_CHECK(!result.complete);
  FUZZ_CHECK(result.keptFrom < bytes.size());
  const std::string before = bytes.substr(0, static_cast<size_t>(result.keptFrom));
  const model::Repair prefix = model::RepairText(before, strict, FileName);
  FUZZ_CHECK(text == prefix.output + bytes.substr(static_cast<size_t>(result.keptFrom)));
  FUZZ_CHECK(Logged.size() <= whole.badLines.size());
  FUZZ_CHECK(Logged.size() - prefix.badLines.size() <= 1);  // the line whose room was being measured
  FUZZ_CHECK(std::equal(Logged.begin(), Logged.end(), whole.badLines.begin()));
  FUZZ_CHECK(result.lineCount == prefix.lineCount + (Logged.size() - prefix.badLines.size()));
  for (const std::string& title : Titles) FUZZ_CHECK(title.find("100%") == std::string::npos);

  GrowableView again(text);
  const PassResult rerun = RunRepairPass(again.data.get(), static_cast<uint32_t>(text.size()), strict, FileName, again.Growth());
  FUZZ_CHECK(rerun.complete);
  FUZZ_CHECK(again.Text(rerun.outputLength) == whole.output);
}

}  // namespace

void Report(const RepairEvent& event) { Logged.emplace_back(ComposeLogLine(event).text); }
void ShowTitle(const char* title) { Titles.emplace_back(title); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  RepairOne(bytes, false);
  RepairOne(bytes, true);
  RepairWithStop(bytes, false);
  RepairWithStop(bytes, true);
  return 0;
}
