/*
 * Checks the boot text from both ends: how ComposeBoot writes seconds and an id into a caller's
 * buffer, and when SameBootText takes two such texts for one boot. The first is tested directly
 * through a small wrapper, the second by a table whose rows each become a named test.
 */
#include "platform/boot_identity.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// room is the size ComposeBoot is told, so it must not exceed the 64 bytes of boot. The return
// reads up to the terminating NUL, which the tests thus need even for an empty or cut text.
std::string Composed(uint64_t seconds, const char* id, size_t room = 64) {
  char boot[64];
  ComposeBoot(boot, room, seconds, id);
  return boot;
}

TEST(BootIdentityTest, TextIsSecondsThenTheId) {
  EXPECT_EQ(Composed(1799107495, "0097cb4e-8659-4ba5-8bbc-dfba8217f41d"), "1799107495 0097cb4e-8659-4ba5-8bbc-dfba8217f41d");
  EXPECT_EQ(Composed(1799107495, ""), "1799107495");
  EXPECT_EQ(Composed(0, "abc"), "0 abc");
  EXPECT_EQ(Composed(0, ""), "") << "nothing known";
  // A room of 14 counts the NUL: ten digits, a space and "ab" make 13 characters.
  EXPECT_EQ(Composed(1799107495, "abcdef", 14), "1799107495 ab") << "cut to its room";
}

struct SameCase {
  const char* name;
  const char* then;
  const char* now;
  bool same;
};

// What one build wrote against what this one reads now: Linux ("SECONDS ID"), Windows ("SECONDS"), and
// texts no build writes.
const SameCase SameCases[] = {
    {"SameId", "100 abc", "100 abc", true},
    {"SameIdOtherSeconds", "100 abc", "5000 abc", true},  // the clock was set; the kernel knows its boot
    {"OtherIdSameSeconds", "100 abc", "100 abd", false},
    {"WindowsWithinTwoSeconds", "1000", "1002", true},
    {"WindowsTwoSecondsEarlier", "1002", "1000", true},
    {"WindowsThreeSecondsApart", "1000", "1003", false},
    {"LinuxAgainstWindows", "1000 abc", "1001", true},
    {"WindowsAgainstLinux", "1001", "1000 abc", true},
    {"WindowsAgainstLinuxLater", "1001", "1100 abc", false},
    {"NoSecondsOnEitherSide", "0 abc", "1000", false},
    {"NoSecondsNow", "1000", "0 abc", false},
    {"EmptyThen", "", "1000 abc", false},
    {"EmptyNow", "1000 abc", "", false},
    {"OldRecordOfABootIdAlone", "0097cb4e-8659-4ba5-8bbc-dfba8217f41d", "1000 0097cb4e-8659-4ba5-8bbc-dfba8217f41d", false},
    {"NotDigits", "12x", "12", false},
    {"TooManyDigits", "99999999999999999999", "99999999999999999999", false},
};

// Found by argument-dependent lookup, so it must stay in SameCase's namespace; otherwise
// GoogleTest dumps a failing parameter's raw bytes.
void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }
// GoogleTest requires these names to be unique and free of spaces and punctuation.
std::string CaseName(const testing::TestParamInfo<SameCase>& info) { return info.param.name; }

class SameBootTest : public testing::TestWithParam<SameCase> {};

TEST_P(SameBootTest, ComparesAsTheCaseSays) {
  const SameCase& test = GetParam();
  EXPECT_EQ(SameBootText(test.then, test.now), test.same) << test.then << " | " << test.now;
}

INSTANTIATE_TEST_SUITE_P(Boots, SameBootTest, testing::ValuesIn(SameCases), CaseName);

}  // namespace
