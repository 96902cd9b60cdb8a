#include "repair_pass.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string_view>

#include "byte_class.h"
#include "fast_scan.h"
#include "line_check.h"
#include "report.h"
#include "ui/log_text.h"

namespace {

// Room for the reason in a bad line's message; the longest reason text has 34 characters.
constexpr size_t ReasonRoom = 64;

// Good lines that follow carried output pass through the carry in slices of at most this many bytes.
constexpr uint64_t CarrySlice = 64 * 1024;

// The least input offset at which the progress tenth rises above lastTenth: 10 x offset / size > lastTenth.
uint64_t NextTenthOffset(uint64_t lastTenth, uint32_t size) { return ((lastTenth + 1) * size + 9) / 10; }

// The output of the pass, written over bytes that have already been read. A salvaged line can be up to
// two bytes longer than the bytes it replaces, so output may run ahead of the reading position; what
// does not fit below it waits in carry, in order, until reading has moved on. The carry is a deque of
// small blocks, so that its memory follows how far output runs ahead, with no doubling and no copy
// when it grows.
struct Output {
  char* data = nullptr;
  uint64_t written = 0;    // bytes of output placed in data
  uint64_t readEnd = 0;    // input consumed so far; data below it may be overwritten
  std::deque<char> carry;  // output not yet placed, in order

  bool Carrying() const { return !carry.empty(); }

  // Appends count bytes to the output. bytes may point into data at or past written.
  void Put(const char* bytes, size_t count) {
    if (!Carrying()) {
      const size_t placed = static_cast<size_t>(std::min<uint64_t>(count, readEnd - written));
      if (data + written != bytes) std::memmove(data + written, bytes, placed);  // a clean file is never written
      written += placed;
      if (placed == count) return;
      bytes += placed;
      count -= placed;
    }
    carry.insert(carry.end(), bytes, bytes + count);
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
      carry.insert(carry.end(), data + slice, data + sliceEnd);
      Drain(sliceEnd);
    }
  }

  // Places carried output below limit.
  void Drain(uint64_t limit) {
    if (!Carrying()) return;
    const auto placed = static_cast<std::ptrdiff_t>(std::min<uint64_t>(carry.size(), limit - written));
    std::copy_n(carry.begin(), placed, data + written);
    carry.erase(carry.begin(), carry.begin() + placed);
    written += static_cast<uint64_t>(placed);
  }

  // Moves what is still carried into overflow, a slice at a time, so that it is never held twice.
  void MoveCarryTo(std::string& overflow) {
    overflow.clear();
    overflow.reserve(carry.size());
    while (Carrying()) {
      const auto slice = static_cast<std::ptrdiff_t>(std::min<uint64_t>(carry.size(), CarrySlice));
      overflow.append(carry.begin(), carry.begin() + slice);
      carry.erase(carry.begin(), carry.begin() + slice);
    }
  }
};

// Logs a bad line, then drops it or writes its salvaged line. The line consumes its bytes up to and
// including its first CR or LF (a zero byte ends it unconsumed), and every LF right after.
void RepairBadLine(std::string_view text, const LineCheck& check, Output& output) {
  const uint64_t end = FindLineEnd(text.data(), static_cast<uint32_t>(text.size()), 0);
  const uint8_t endByte = ByteAt(text, end);
  uint64_t consumed = end + (endByte != 0 ? 1 : 0);

  // The message "%s -- %s" of excerpt and reason, put together here: a file can hold millions of bad
  // lines, and the excerpt holds no zero byte, so this is the text the format would give.
  constexpr std::string_view Separator = " -- ";
  const std::string_view reason = check.reason;
  char message[ExcerptLimit + Separator.size() + ReasonRoom + 1];
  const size_t excerptLength = static_cast<size_t>(std::min<uint64_t>(consumed, ExcerptLimit));
  const size_t reasonLength = std::min(reason.size(), ReasonRoom);
  std::memcpy(message, text.data(), excerptLength);
  std::memcpy(message + excerptLength, Separator.data(), Separator.size());
  std::memcpy(message + excerptLength + Separator.size(), reason.data(), reasonLength);
  message[excerptLength + Separator.size() + reasonLength] = '\0';

  while (ByteAt(text, consumed) == '\n') ++consumed;  // a bad line swallows the LFs after it
  LogLine(message);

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
  output.MoveCarryTo(overflow);
  return {lineCount, output.written + overflow.size()};
}
