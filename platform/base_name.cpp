#include "platform/base_name.h"

#include <cstring>

namespace {

// Everything after the last byte of path that is one of separators. UTF-8 never holds an ASCII byte
// inside a multi-byte character, so a name in any script is never cut in its middle.
const char* BaseNameAfter(const char* path, const char* separators) {
  const char* name = path;
  for (const char* at = path; *at != '\0'; ++at) {
    if (std::strchr(separators, *at) != nullptr) name = at + 1;
  }
  return name;
}

}  // namespace

const char* WindowsFileBaseName(const char* path) { return BaseNameAfter(path, "\\:"); }

const char* PosixFileBaseName(const char* path) { return BaseNameAfter(path, "/"); }
