#include "repair_pass.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "byte_class.h"
#include "line_check.h"
#include "report.h"
#include "ui/log_text.h"

namespace {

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
  while (output.readEnd < size && data[output.readEnd] != '\0') {
    ++lineCount;
    const std::string_view text(data + output.readEnd, static_cast<size_t>(size - output.readEnd));
    const LineCheck check = CheckRecordLine(text, strict);
    if (check.good) {
      output.readEnd += check.length;
      output.Put(text.data(), check.length);
    } else {
      RepairBadLine(text, check, output);
    }
    output.Drain(output.readEnd);

    const uint64_t tenth = output.readEnd * 10 / size;
    if (tenth > lastTenth) {
      lastTenth = tenth;
      ShowTitle(ComposeMessage("%s - %i%s", {fileName, tenth * 10, "%"}).text);
    }
  }

  output.Drain(size);  // all input is read: the whole view is free
  overflow.assign(output.carry, output.carryHead);
  return {lineCount, output.written + overflow.size()};
}
