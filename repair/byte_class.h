// Byte classes of the DNS file format, one bit each, in a table built at compile time.
// WARNING: blank is space and tab only. <ctype.h> is not used because it follows the locale and counts
// VT, FF and CR as space; here they are ordinary bytes, and every byte from 0x80 up is in no class.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum ByteClassBit : uint8_t {
  DigitBit = 1 << 0,       // '0' to '9'
  BlankBit = 1 << 1,       // space, horizontal tab
  StrictNameBit = 1 << 2,  // letters, digits, '-', '.'
  LaxNameBit = 1 << 3,     // the strict set and '#', '@', '_', '~', '/', '*'
};

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (size_t c = '0'; c <= '9'; ++c) classes[c] = DigitBit | StrictNameBit | LaxNameBit;
  for (size_t c = 'a'; c <= 'z'; ++c) classes[c] = StrictNameBit | LaxNameBit;
  for (size_t c = 'A'; c <= 'Z'; ++c) classes[c] = StrictNameBit | LaxNameBit;
  classes['-'] = classes['.'] = StrictNameBit | LaxNameBit;
  for (char c : std::string_view("#@_~/*")) classes[static_cast<uint8_t>(c)] = LaxNameBit;
  classes[' '] = classes['\t'] = BlankBit;
  return classes;
}

inline constexpr std::array<uint8_t, 256> ByteClasses = MakeByteClasses();

// The byte at offset in text, or 0 at and past its end. 0 is in no class, so it stops every scan.
inline uint8_t ByteAt(std::string_view text, uint64_t offset) {
  return offset < text.size() ? static_cast<uint8_t>(text[static_cast<size_t>(offset)]) : 0;
}

inline bool IsInClass(uint8_t byte, uint8_t classBits) { return (ByteClasses[byte] & classBits) != 0; }
