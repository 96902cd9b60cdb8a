// Fuzz target for the line check. Each input is one line and the rest of the data after it.
// It is copied into a heap buffer of exactly its size, so AddressSanitizer stops any read past the data
// (the check must read the end of the data as a zero byte, never the byte after it). The result must be
// consistent in itself and agree with the reference model, in both character sets, and the check the
// pass calls (CheckLineInWindow) must give the same result.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "reference_model.h"
#include "repair/fast_scan/fast_scan.h"
#include "repair/line_check.h"

namespace {

const char* const Reasons[] = {
    "missing number at start",           "missing space after initial number", "misformed ip number, missing digit",
    "misformed ip number, missing dot",  "missing space after ip",             "missing dns name",
    "illegal space in dns name",
};

bool IsKnownReason(const char* reason) {
  for (const char* known : Reasons) {
    if (std::strcmp(reason, known) == 0) return true;
  }
  return false;
}

bool IsNameReason(const char* reason) {
  return std::strcmp(reason, "missing dns name") == 0 || std::strcmp(reason, "illegal space in dns name") == 0;
}

void CheckOne(const std::string& bytes, bool strict) {
  // An exact-size heap copy: one byte past the data is outside the allocation. A zero-length input gets a
  // view with no data at all.
  std::unique_ptr<char[]> exact(bytes.empty() ? nullptr : new char[bytes.size()]);
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  const std::string_view text(exact.get(), bytes.size());

  const LineCheck check = CheckRecordLine(text, strict);

  // The check reads and never writes.
  FUZZ_CHECK(bytes.empty() || std::memcmp(exact.get(), bytes.data(), bytes.size()) == 0);

  // Consistent in itself.
  if (check.good) {
    FUZZ_CHECK(check.length > 0);
    FUZZ_CHECK(check.length <= bytes.size());
    FUZZ_CHECK(check.reason == nullptr);
    FUZZ_CHECK(text[check.length - 1] == '\n');  // a good line ends with its line end
    FUZZ_CHECK(check.nameStart == 0 || check.nameStart >= 10);
    FUZZ_CHECK((check.nameStart == 0) == (check.length <= 2));  // only an empty line has no name start
  } else {
    FUZZ_CHECK(check.length == 0);
    FUZZ_CHECK(check.reason != nullptr);
    FUZZ_CHECK(IsKnownReason(check.reason));
    FUZZ_CHECK((check.nameStart != 0) == IsNameReason(check.reason));
    FUZZ_CHECK(check.nameStart == 0 || check.nameStart >= 10);
    FUZZ_CHECK(check.nameStart <= bytes.size());
  }

  // The same bytes and flag always give the same result, and the check the pass calls gives it too.
  const LineCheck again = CheckRecordLine(text, strict);
  FUZZ_CHECK(again.good == check.good && again.length == check.length && again.nameStart == check.nameStart &&
             again.reason == check.reason);
  const LineCheck windowed = CheckLineInWindow(text, strict);
  FUZZ_CHECK(windowed.good == check.good && windowed.length == check.length && windowed.nameStart == check.nameStart);
  FUZZ_CHECK((windowed.reason == nullptr) == (check.reason == nullptr));  // the texts: each check has its own copy
  FUZZ_CHECK(check.reason == nullptr || std::strcmp(windowed.reason, check.reason) == 0);

  // Agreement with the model.
  const model::Check expected = model::CheckLine(bytes, 0, strict);
  FUZZ_CHECK(check.good == expected.good);
  FUZZ_CHECK(check.length == expected.length);
  FUZZ_CHECK(check.nameStart == expected.nameStart);
  FUZZ_CHECK(std::string(check.reason == nullptr ? "" : check.reason) == expected.reason);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckOne(bytes, false);
  CheckOne(bytes, true);
  return 0;
}
