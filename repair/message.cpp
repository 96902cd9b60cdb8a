#include "repair/message.h"

#include <cstring>

namespace {

// Appends bytes to a message, dropping whatever would pass MessageLimit.
struct MessageWriter {
  Message message;  // filled up to length, then terminated: no need to clear all of it first
  size_t length = 0;

  void Put(const char* bytes, size_t count) {
    const size_t room = MessageLimit - length;
    if (count > room) count = room;
    std::memcpy(message.text + length, bytes, count);
    length += count;
  }
  void PutNumber(uint64_t value) {
    char digits[20];
    size_t count = 0;
    do {
      digits[sizeof digits - ++count] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    Put(digits + sizeof digits - count, count);
  }
};

}  // namespace

Message ComposeMessage(const char* format, std::initializer_list<MessageArg> args) {
  MessageWriter writer;
  const MessageArg* arg = args.begin();
  for (const char* at = format; *at != '\0'; ++at) {
    if (at[0] == '%' && (at[1] == 's' || at[1] == 'i') && arg != args.end()) {
      if (at[1] == 's') {
        writer.Put(arg->text, std::strlen(arg->text));
      } else {
        writer.PutNumber(arg->number);
      }
      ++arg;
      ++at;
    } else {
      writer.Put(at, 1);
    }
  }
  writer.message.text[writer.length] = '\0';
  return writer.message;
}
