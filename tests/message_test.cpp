/*
 * Checks how ComposeMessage fills %s and %i from its values in order, what it leaves as it stands,
 * and where it cuts.
 */
#include "repair/message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ComposeMessageTest, FillsTextsAndNumbersInOrder) {
  EXPECT_STREQ(ComposeMessage("Finished. %i lines, %ik, %ims", {uint64_t{3}, uint64_t{0}, uint64_t{17}}).text,
               "Finished. 3 lines, 0k, 17ms");
  EXPECT_STREQ(ComposeMessage("%s - %i%s", {"hosts.txt", uint64_t{30}, "%"}).text, "hosts.txt - 30%");
  EXPECT_STREQ(ComposeMessage("** %s", {""}).text, "** ");
}

// 4294967295 is 2^32 - 1, which a signed 32-bit conversion would print as -1.
TEST(ComposeMessageTest, NumbersAreUnsignedAndWide) {
  EXPECT_STREQ(ComposeMessage("%i", {uint64_t{4294967295u}}).text, "4294967295");
  EXPECT_STREQ(ComposeMessage("%i", {uint64_t{0}}).text, "0");
}

// A value's own "%s%d" comes out unread, and with no values "%%" isn't folded into one sign, nor
// is a lone "%" at the end dropped.
TEST(ComposeMessageTest, PercentSignsInValuesAreNeverFormats) {
  EXPECT_STREQ(ComposeMessage("%s -- %s", {"%s%d bad\r", "missing number at start"}).text,
               "%s%d bad\r -- missing number at start");
  EXPECT_STREQ(ComposeMessage("50%% %d %", {}).text, "50%% %d %");
}

// 997 characters pass whole; 22 of prefix plus 1200 come to 1222, so only 975 of the value remain.
TEST(ComposeMessageTest, CutsAtTheLineLimit) {
  const std::string exact(997, 'e');
  EXPECT_EQ(std::string(ComposeMessage("%s", {exact.c_str()}).text), exact);
  const std::string systemText(1200, 's');
  const std::string cut = ComposeMessage("couldn't open file -- %s", {systemText.c_str()}).text;
  EXPECT_EQ(cut.size(), 997u);
  EXPECT_EQ(cut.substr(0, 22), "couldn't open file -- ");
}

}  // namespace
