/*
 * Writes a boot identity as text and tells whether two such texts mean the same boot. ReadBoot
 * takes apart what ComposeBoot puts together, so a change of format must reach both.
 */
#include "platform/boot_identity.h"

#include <cstring>

namespace {

// The parts of a boot text.
struct BootParts {
  uint64_t seconds = 0;    // 0: none
  const char* id = "";     // points into the text
  bool readable = false;
};

// Reads digits (at most 19: no overflow), then the end, or one space and the ID.
BootParts ReadBoot(const char* text) {
  BootParts parts;
  size_t digits = 0;
  for (; text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    // A 20th digit leaves readable false, so the seconds gathered so far go unused.
    if (digits == 19) return parts;
    parts.seconds = parts.seconds * 10 + static_cast<uint64_t>(text[digits] - '0');
  }
  if (digits == 0 || (text[digits] != '\0' && text[digits] != ' ')) return parts;
  parts.id = text[digits] == ' ' ? text + digits + 1 : text + digits;
  parts.readable = true;
  return parts;
}

}  // namespace

void ComposeBoot(char* boot, size_t room, uint64_t seconds, const char* id) {
  boot[0] = '\0';
  if (seconds == 0 && id[0] == '\0') return;
  char digits[20];
  size_t count = 0;
  // Runs at least once, so unknown seconds with an ID give "0 ID": ReadBoot refuses a text without
  // a leading digit.
  do {
    digits[count++] = static_cast<char>('0' + seconds % 10);
    seconds /= 10;
  } while (seconds != 0);
  size_t at = 0;
  const size_t last = room - 1;
  while (count > 0 && at < last) boot[at++] = digits[--count];
  if (id[0] != '\0' && at < last) boot[at++] = ' ';
  for (size_t i = 0; id[i] != '\0' && at < last; ++i) boot[at++] = id[i];
  boot[at] = '\0';
}

bool SameBootText(const char* then, const char* now) {
  const BootParts was = ReadBoot(then), is = ReadBoot(now);
  if (!was.readable || !is.readable) return false;
  if (was.id[0] != '\0' && is.id[0] != '\0') return std::strcmp(was.id, is.id) == 0;
  if (was.seconds == 0 || is.seconds == 0) return false;
  // The smaller is taken from the larger because an unsigned difference would wrap: 100 and 102
  // match, 100 and 103 do not.
  return (was.seconds > is.seconds ? was.seconds - is.seconds : is.seconds - was.seconds) <= 2;
}
