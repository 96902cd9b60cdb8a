/*
 * Walks a format once and appends each piece through the writer, whose Put does the cutting, so no
 * step here checks for room.
 */
#include "repair/message.h"

void MessageWriter::PutNumber(uint64_t value) {
  // Twenty digits hold the largest uint64_t; they fill from the back, so 405 stores 5, 0, 4.
  char digits[20];
  size_t count = 0;
  do {
    digits[sizeof digits - ++count] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Put(std::string_view(digits + sizeof digits - count, count));
}

size_t MessageWriter::Finish() {
  text[length] = '\0';
  return length;
}

Message ComposeMessage(const char* format, std::initializer_list<MessageArg> args) {
  Message message;
  MessageWriter writer(message.text);
  const MessageArg* arg = args.begin();
  for (const char* at = format; *at != '\0'; ++at) {
    // Once the values run out, a further "%s" is copied as it stands.
    if (at[0] == '%' && (at[1] == 's' || at[1] == 'i') && arg != args.end()) {
      if (at[1] == 's') {
        writer.Put(arg->text);
      } else {
        writer.PutNumber(arg->number);
      }
      ++arg;
      ++at;
    } else {
      writer.Put(std::string_view(at, 1));
    }
  }
  message.length = writer.Finish();
  return message;
}
