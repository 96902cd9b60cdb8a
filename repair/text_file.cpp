/*
 * Judges from the leading bytes and the position of the first zero byte whether data counts as
 * text, and where its first line begins.
 */
#include "repair/text_file.h"

#include <cstring>

#include "repair/fast_scan/fast_scan.h"

namespace {

// Compared against a block at a time, so that zero padding of any length costs little.
constexpr size_t ZeroBlockSize = 256;
constexpr char ZeroBlock[ZeroBlockSize] = {};

// Whole blocks first, then the remainder of under 256 bytes; a count of 0 gives true.
bool AllZero(const char* data, size_t count) {
  for (; count >= ZeroBlockSize; data += ZeroBlockSize, count -= ZeroBlockSize) {
    if (std::memcmp(data, ZeroBlock, ZeroBlockSize) != 0) return false;
  }
  return std::memcmp(data, ZeroBlock, count) == 0;
}

bool StartsWith(const char* data, uint32_t size, const char* mark, size_t markSize) {
  return size >= markSize && std::memcmp(data, mark, markSize) == 0;
}

}  // namespace

bool IsTextFile(const char* data, uint32_t size) {
  if (StartsWith(data, size, "\xFF\xFE", 2) || StartsWith(data, size, "\xFE\xFF", 2)) return false;
  const uint32_t zero = FindZeroByte(data, size, 0);
  if (zero == size) return true;
  // zero is below size here, so the count can't wrap; a single zero as the last byte leaves 0
  // bytes to compare and counts as padding.
  return AllZero(data + zero + 1, size - zero - 1);
}

uint32_t TextStart(const char* data, uint32_t size) { return StartsWith(data, size, "\xEF\xBB\xBF", 3) ? 3 : 0; }

bool StartsWithByteOrderMark(const char* data, uint32_t size) {
  return TextStart(data, size) != 0 || StartsWith(data, size, "\xFF\xFE", 2) || StartsWith(data, size, "\xFE\xFF", 2);
}
