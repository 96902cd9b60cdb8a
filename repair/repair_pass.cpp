#include "repair_pass.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "byte_class.h"
#include "fast_scan.h"
#include "line_check.h"
#include "report.h"
#include "ui/log_text.h"

namespace {

// Good lines that follow carried output pass through the carry in slices of at most this many bytes.
constexpr uint64_t CarrySlice = 64 * 1024;

// The least input offset at which the progress tenth rises above lastTenth: 10 x offset / size > lastTenth.
uint64_t NextTenthOffset(uint64_t lastTenth, uint32_t size) { return ((lastTenth + 1) * size + 9) / 10; }

// The output of the pass, written over bytes that have already been read. A salvaged line can be up to
// two bytes longer than the bytes it replaces, so output may run ahead of the reading position; what
// does not fit below it waits in carry, in order, until reading has moved on.
struct Output {
  char* data = nullptr;
  uint64_t written = 0;  // bytes of output placed in data
  uint64_t readEnd = 0;  // input consumed so far; data below it may be overwritten
  std::string carry;     // output not yet placed, from carryHead on
  size_t carryHead = 0;

  bool Carrying() const { return carryHead != carry.size(); }

  // Appends count bytes to the output. bytes may point into data at or past written.
  void Put(const char* bytes, size_t count) {
    if (!Carrying()) {
      const size_t placed = static_cast<size_t>(std::min<uint64_t>(count, readEnd - written));
      if (data + written != bytes) std::memmove(data + written, bytes, placed);  // a clean file is never written
      written += placed;
      if (placed == count) return;
      carry.clear();
      carryHead = 0;
      bytes += placed;
      count -= placed;
    }
    carry.append(bytes, count);
  }

  // Appends the good lines data[start, readEnd) to the output, all of them read already: one move for
  // the whole run when nothing is carried, else through the carry a slice at a time, so that carried
  // output stays as large as it was and never takes a copy of the run.
  void PutRun(uint64_t start) {
    if (!Carrying()) {
      Put(data + start, static_cast<size_t>(readEnd - start));
      return;
    }
    for (uint64_t slice = start; slice < readEnd; slice += CarrySlice) {
      const uint64_t sliceEnd = std::min(readEnd, slice + CarrySlice);
      carry.append(data + slice, static_cast<size_t>(sliceEnd - slice));
      Drain(sliceEnd);
    }
  }

  // Places carried output below limit.
  void Drain(uint64_t limit) {
    if (!Carrying()) return;
    const size_t placed = static_cast<size_t>(std::min<uint64_t>(carry.size() - carryHead, limit - written));
    std::memcpy(data + written, carry.data() + carryHead, placed);
    written += placed;
    carryHead += placed;
    if (carryHead > carry.size() / 2) {  // keep the buffer no larger than what is still ahead
      carry.erase(0, carryHead);
      carryHead = 0;
    }
  }
};

// Logs a bad line, then drops it or writes its salvaged line. The line consumes its bytes up to and
// including its first CR or LF (a zero byte ends it unconsumed), and every LF right after.
void RepairBadLine(std::string_view text, const LineCheck& check, Output& output) {
  uint64_t end = 0;
  for (uint8_t byte = ByteAt(text, 0); byte != 0 && byte != '\r' && byte != '\n'; byte = ByteAt(text, end)) ++end;
  const uint8_t endByte = ByteAt(text, end);
  uint64_t consumed = end + (endByte != 0 ? 1 : 0);

  char excerpt[ExcerptLimit + 1];
  const size_t excerptLength = static_cast<size_t>(std::min<uint64_t>(consumed, ExcerptLimit));
  std::memcpy(excerpt, text.data(), excerptLength);
  excerpt[excerptLength] = '\0';

  while (ByteAt(text, consumed) == '\n') ++consumed;  // a bad line swallows the LFs after it
  LogLine(ComposeMessage("%s -- %s", {excerpt, check.reason}).text);

  output.readEnd += consumed;
  if (check.nameStart != 0) {
    output.Put(text.data(), check.nameStart);
    output.Put(endByte == '\r' ? "*\r\n" : "*\n", endByte == '\r' ? 3 : 2);
  }
}

}  // namespace

PassResult RepairBytes(char* data, uint32_t size, bool strict, const char* fileName, std::string& overflow) {
  Output output;
  output.data = data;
  uint32_t lineCount = 0;
  uint64_t lastTenth = 0;
  uint64_t nextTenthAt = NextTenthOffset(lastTenth, size);
  uint64_t runStart = 0;  // the good lines from here to readEnd are not placed yet: they move as one run
  while (output.readEnd < size && data[output.readEnd] != '\0') {
    // The fast scan passes over good lines up to the next progress tenth; the line it stops at, if it
    // is not one that reaches the tenth, goes to the step-by-step check.
    const GoodRun run = ScanGoodLines(data, size, static_cast<uint32_t>(output.readEnd),
                                      static_cast<uint32_t>(std::min<uint64_t>(nextTenthAt, size)), strict);
    output.readEnd = run.end;
    lineCount += run.lines;
    if (output.readEnd < nextTenthAt && output.readEnd < size && data[output.readEnd] != '\0') {
      ++lineCount;
      const std::string_view text(data + output.readEnd, static_cast<size_t>(size - output.readEnd));
      const LineCheck check = CheckRecordLine(text, strict);
      if (check.good) {
        output.readEnd += check.length;
      } else {
        output.PutRun(runStart);
        RepairBadLine(text, check, output);
        output.Drain(output.readEnd);
        runStart = output.readEnd;
      }
    }

    if (output.readEnd >= nextTenthAt) {
      lastTenth = output.readEnd * 10 / size;
      nextTenthAt = NextTenthOffset(lastTenth, size);
      ShowTitle(ComposeMessage("%s - %i%s", {fileName, lastTenth * 10, "%"}).text);
    }
  }

  output.PutRun(runStart);
  output.Drain(size);  // all input is read: the whole view is free
  overflow.assign(output.carry, output.carryHead);
  return {lineCount, output.written + overflow.size()};
}
