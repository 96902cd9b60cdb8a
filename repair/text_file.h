// What marks a file as text the repair may cut, and where its text begins. Pure: no system call.
#pragma once

#include <cstdint>

// Whether data[0, size) may be repaired as text. Not text: it starts with a UTF-16 byte-order mark
// (FF FE or FE FF), or a zero byte stands in it with any byte other than zero after it. Zero padding
// at the end (nothing but zero bytes from the first one on) is text: the pass cuts it. Reads each
// byte at most once and never past size.
bool IsTextFile(const char* data, uint32_t size);

// The offset of the first line: 3 past a UTF-8 byte-order mark (EF BB BF) at the start, else 0. The
// mark stays in the file as it is; it is no line and is never checked.
uint32_t TextStart(const char* data, uint32_t size);

// Whether data[0, size) begins with a byte-order mark (EF BB BF, FF FE or FE FF): bytes that change how
// a whole file is read when they stand at its start, and are only part of a line anywhere else.
bool StartsWithByteOrderMark(const char* data, uint32_t size);
