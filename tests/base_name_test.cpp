/*
 * Feeds tables of paths to the Windows and POSIX base-name functions through one helper, which
 * checks the returned text and its address.
 */
#include "platform/base_name.h"

#include <gtest/gtest.h>

namespace {

struct BaseNameCase {
  const char* path;
  const char* name;
};

void ExpectNames(const char* (*baseName)(const char*), const BaseNameCase* begin, const BaseNameCase* end) {
  for (const BaseNameCase* c = begin; c != end; ++c) {
    const char* name = baseName(c->path);
    EXPECT_STREQ(name, c->name) << c->path;
    // Compares addresses, not text: a result that starts before the path fails.
    EXPECT_GE(name, c->path) << "points into the path";
  }
}

TEST(FileBaseNameTest, WindowsRule) {
  // The later of backslash and colon splits; a slash does not, so "C:/logs/zone.txt" is cut after
  // the colon.
  const BaseNameCase cases[] = {
      {"C:\\logs\\zone.txt", "zone.txt"}, {"D:zone.txt", "zone.txt"},  {"zone.txt", "zone.txt"},
      {"C:\\logs\\", ""},                 {"C:/logs/zone.txt", "/logs/zone.txt"},
      {"logs\\a:b", "b"},                 {"C:\\a:b\\c", "c"},         {"", ""},
  };
  ExpectNames(WindowsFileBaseName, std::begin(cases), std::end(cases));
}

TEST(FileBaseNameTest, PosixRule) {
  // Only the slash splits here: "a\\b:c.txt" stays whole.
  const BaseNameCase cases[] = {
      {"/var/lib/zone.txt", "zone.txt"}, {"/var/lib/a\\b:c.txt", "a\\b:c.txt"}, {"zone.txt", "zone.txt"},
      {"/var/lib/", ""},
  };
  ExpectNames(PosixFileBaseName, std::begin(cases), std::end(cases));
}

}  // namespace
