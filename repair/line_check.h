// The record line check: decides whether one line of a DNS file is good, and if not, why not.
#pragma once

#include <cstdint>
#include <string_view>

// The outcome of checking one line.
struct LineCheck {
  bool good;           // an empty line or a record line
  uint32_t length;     // bytes of a good line including its line end; 0 for a bad line
  uint32_t nameStart;  // offset of the DNS name once the check got that far; 0 for none (never below 10)
  const char* reason;  // for a bad line, one of the seven reason texts; nullptr for a good line
};

// Checks the line at the start of text, which runs on to the end of the data. Reads forward from
// offset 0 and never past one byte beyond where it stops; offsets at or past text.size() read as 0.
// strict selects the strict set of DNS-name characters. Pure: no state, no allocation, no system call.
LineCheck CheckRecordLine(std::string_view text, bool strict);
