// The reference model: a deliberately plain reading of the format and the repair, written from their
// rules and sharing no code with the product. It works line by line over a std::string, builds its
// output in a second string and never writes over its input. It exists only to be compared against:
// the fuzzers, the fault tests and the load test check the product's bytes, log and titles against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace model {

// The result of checking one line. reason is empty for a good line; nameStart is
// 0 when the check did not get as far as the DNS name.
struct Check {
  bool good = false;
  uint32_t length = 0;
  uint32_t nameStart = 0;
  std::string reason;
};

// Checks the line that begins at data[start]; the line runs on to the end of data, and every offset at
// or past data.size() reads as a zero byte.
Check CheckLine(const std::string& data, size_t start, bool strict);

// What the repair pass makes of one file's bytes.
struct Repair {
  std::string output;               // the repaired file, byte for byte
  std::vector<std::string> badLines;  // "%s -- %s" for every bad line, in order
  std::vector<std::string> titles;  // the progress titles, in order (without the final reset)
  uint32_t lineCount = 0;
};

// Whether the repair takes input as text: not when it starts with a UTF-16 byte-order mark (FF FE or
// FE FF), nor when a zero byte stands in it with any other byte after it.
bool IsText(const std::string& input);

// Whether the repair leaves input as it was because it is no DNS file: its repair would drop some
// bad line and its output would hold no record (no line but empty ones).
bool KeepsNoRecord(const std::string& input, bool strict);

// Repairs input as the pass does (a UTF-8 byte-order mark at the start is kept and is no line);
// fileName names the file in the titles. Meant for input that IsText takes.
Repair RepairText(const std::string& input, bool strict, const std::string& fileName);

// Every line RepairFile logs for a file that opens and maps (size 1 to 4 GiB - 1): "** name", the bad
// lines, and the finish line with the given milliseconds; or, for input that is not text, "** name"
// and "not a text file, left as it was"; or, for text without a record, "** name" and "no DNS record
// in the file, left as it was".
std::vector<std::string> FileLog(const std::string& input, bool strict, const std::string& fileName,
                                 uint32_t milliseconds);

// The finish line "Finished. %i lines, %ik, %ims".
std::string FinishLine(uint32_t lineCount, uint64_t fileSize, uint32_t milliseconds);

}  // namespace model
