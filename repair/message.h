// Message assembly for the log and the titles: a format's "%s" and "%i" filled in, cut to one log line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

// A log line holds at most this many characters; with CR, LF and the terminating zero it fills 1000 bytes.
inline constexpr size_t MessageLimit = 997;

// One value for a "%s" (a text) or a "%i" (a number in decimal) of a message format.
struct MessageArg {
  MessageArg(const char* value) : text(value) {}
  MessageArg(uint64_t value) : number(value) {}
  const char* text = nullptr;
  uint64_t number = 0;
};

// A message built in a buffer of its own, zero-terminated, cut to MessageLimit characters.
struct Message {
  char text[MessageLimit + 1];
  size_t length;  // the characters before the terminating zero
};

// Appends to a buffer of MessageLimit + 1 bytes, dropping whatever would pass MessageLimit; Finish
// terminates it. The buffer is filled only up to length, so a writer costs nothing whatever the limit.
struct MessageWriter {
  explicit MessageWriter(char* buffer) : text(buffer) {}
  char* text;  // the caller's buffer; nothing is copied
  size_t length = 0;

  // Inline: a bad line's log line is three of these, and a file can hold millions of bad lines.
  void Put(std::string_view bytes) {
    const size_t count = bytes.size() < MessageLimit - length ? bytes.size() : MessageLimit - length;
    std::memcpy(text + length, bytes.data(), count);
    length += count;
  }
  void PutNumber(uint64_t value);
  // Terminates the text so far and returns its length; the writer may go on appending after it.
  size_t Finish();
};

// Fills in format: each "%s" takes the next text and each "%i" the next number, in order; any other
// byte, a '%' included, stands as it is. A value's own '%' is never read as a format.
Message ComposeMessage(const char* format, std::initializer_list<MessageArg> args);
