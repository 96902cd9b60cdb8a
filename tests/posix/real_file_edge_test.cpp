// The byte-level edges of the view, through the real platform layer and real files (mmap of the whole
// file): sizes that are a multiple of the page size, so that no byte follows the data in the mapping;
// output that grows past the former end; zero bytes; excerpts around 100 bytes; and a large mixed file.
// Every result is checked against the reference model. The native-asan preset runs these with
// AddressSanitizer and UndefinedBehaviorSanitizer.
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "posix_support.h"
#include "reference_model.h"
#include "repair/repair_file.h"

using namespace posix_test;
using namespace std::string_literals;

namespace {

class RealFile : public testing::Test {
 protected:
  void SetUp() override {
    ClearReports();
    descriptors_ = OpenDescriptorCount();
  }

  // Writes input to a file, repairs it, and checks the file, the log and the titles against the model:
  // repaired, or, when it is not text, left exactly as it was with no title.
  void RepairAndCompare(const std::string& input, bool strict = false) {
    ClearReports();
    const std::string path = dir_ / "zone.dns";
    WriteFile(path, input);
    const bool result = RepairFile(path.c_str(), strict);
    // Not text, or text without a record that would lose lines: left as it was.
    const bool text = model::IsText(input) && !model::KeepsNoRecord(input, strict);
    const model::Repair expected = text ? model::RepairText(input, strict, "zone.dns") : model::Repair{input, {}, {}, 0};
    EXPECT_EQ(result, text);
    EXPECT_EQ(ReadFile(path), expected.output);
    EXPECT_EQ(MaskMilliseconds(Log), MaskMilliseconds(model::FileLog(input, strict, "zone.dns", 0)));
    Lines titles = expected.titles;
    if (text) titles.push_back("Tarnvel");
    EXPECT_EQ(Titles, titles);
    EXPECT_EQ(OpenDescriptorCount(), descriptors_);
    EXPECT_EQ(MappingsOf(path), 0);
    EXPECT_TRUE(CanLockExclusively(path));
  }

  TempDir dir_;
  int descriptors_ = 0;
};

const size_t Page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));

// Fills a text of exactly size bytes with good lines, then ends it with tail (cut or padded to fit).
std::string PageText(size_t size, const std::string& tail) {
  std::string text;
  while (text.size() + 12 + tail.size() <= size) text += "1 1.2.3.4 a\n";
  text += tail;
  if (text.size() < size) text.insert(0, std::string(size - text.size(), '\n'));  // empty lines in front
  return text.substr(0, size);
}

TEST_F(RealFile, PageMultipleSizesEndingInTheMiddleOfALine) {
  // The pass must read the end of the data as a zero byte: in a page-multiple mapping there is none.
  const std::string tails[] = {"1 1.2.3.4 abc", "1 1.2.3.4 *", "1 1.2.3.4 ", "1 1.2.3.4", "1 1.2.3.", "1 ",
                               "1", "x", "1 1.2.3.4 a\r", "1 1.2.3.4 a \t", "1 1.2.3.4 a\n"};
  for (size_t pages : {size_t{1}, size_t{2}, size_t{3}, size_t{16}}) {
    for (const std::string& tail : tails) {
      SCOPED_TRACE(std::to_string(pages) + " pages, ending " + testing::PrintToString(tail));
      const std::string input = PageText(pages * Page, tail);
      ASSERT_EQ(input.size(), pages * Page);
      RepairAndCompare(input);
      RepairAndCompare(input, true);
    }
  }
}

// The same, with an inaccessible page right after the view: a read one byte past the data faults, so
// the repair runs in a child and must end normally. The child checks, at the first title, that its
// mapping does end at the guard page (else the test would prove nothing).
TEST_F(RealFile, PageMultipleSizesWithAGuardPageAfterTheView) {
  const std::string tails[] = {
      "1 1.2.3.4 abc", "1 1.2.3.4 *", "1 1.2.3.4 ", "1 1.2.3.4 a\r", "1 1.2.3.4 a \t",
      // Long last lines that run past the fast scan's window and end in blanks and a CR at the last byte.
      "1 1.2.3.4 aaaaaaaaa" + std::string(108, ' ') + "\r", "1 1.2.3.4 " + std::string(53, 'a') + std::string(64, ' ') + "\r",
      "1 1.2.3.4 " + std::string(117, 'a') + "\r", "1 1.2.3.4 " + std::string(150, 'a') + std::string(79, '\t') + "\r",
  };
  for (size_t pages : {size_t{1}, size_t{2}, size_t{5}}) {
    for (const std::string& tail : tails) {
      for (const std::string& head : {std::string(), std::string("x\n")}) {  // with a bad line first, output lags
        SCOPED_TRACE(std::to_string(pages) + " pages, ending " + testing::PrintToString(tail) + (head.empty() ? "" : ", bad first line"));
        std::string input = PageText(pages * Page, tail);
        input.replace(0, head.size(), head);
        const std::string path = dir_ / "zone.dns";
        WriteFile(path, input);
        const ChildResult child = RunInChild([&](std::string& text) {
          // An allocation between the guard and the view can take the gap the guard left: then the
          // file is written afresh and the repair tried again.
          bool result = false;
          bool guarded = false;
          for (int attempt = 0; attempt < 5 && !guarded; ++attempt) {
            WriteFile(path, input);
            ClearReports();
            Log.reserve(16);
            Titles.reserve(16);
            void* guard = PlaceGuardPageAfterNextMapping(pages);
            OnTitle = [&](const char*) {
              if (!guarded) guarded = GuardedMappingOf(path, guard);
            };
            result = RepairFile(path.c_str(), false);
            OnTitle = nullptr;
            RemoveGuardPage(guard);
          }
          text = guarded ? "guarded" : "not guarded";
          return result ? 0 : 1;
        });
        EXPECT_EQ(child.status, 0) << "128 + 11 is a segmentation fault";
        EXPECT_EQ(child.text, "guarded");
        const model::Repair expected = model::RepairText(input, false, "zone.dns");
        EXPECT_EQ(ReadFile(path), expected.output);
        EXPECT_EQ(MaskMilliseconds(child.log), MaskMilliseconds(model::FileLog(input, false, "zone.dns", 0)));
      }
    }
  }
}

TEST_F(RealFile, PageMultipleSizesAroundTheBoundary) {
  for (size_t size : {Page - 1, Page, Page + 1, 2 * Page - 1, 2 * Page, 2 * Page + 1}) {
    SCOPED_TRACE(size);
    RepairAndCompare(PageText(size, "1 1.2.3.4 abc"));
    RepairAndCompare(PageText(size, "1 1.2.3.4 "));
  }
}

TEST_F(RealFile, GrowthPastTheEndOfAPage) {
  // One page of lines that each grow by one byte, then by two at the very end.
  std::string input;
  while (input.size() + 11 + 10 <= Page) input += "7 1.2.3.4 \n";
  input += std::string(Page - 10 - input.size(), '\n');
  input += "7 1.2.3.4 ";
  ASSERT_EQ(input.size(), Page);
  RepairAndCompare(input);
  // Grows by one byte at a lone CR at the end of the page.
  RepairAndCompare(PageText(Page, "1 1.2.3.4 a\r"));
  RepairAndCompare(PageText(Page, "1 1.2.3.4 \r"));
}

TEST_F(RealFile, GrowthByManyBytesOverManyPages) {
  std::string input;
  for (int i = 0; input.size() < 40 * Page; ++i) input += std::to_string(i) + " 10.0.0." + std::to_string(i % 256) + " \r";
  RepairAndCompare(input);
}

// Zero padding at the end is cut; a zero byte with anything else after it leaves the file as it was.
TEST_F(RealFile, ZeroBytes) {
  RepairAndCompare("\0"s);
  RepairAndCompare("1 1.2.3.4 a\n"s + std::string(3 * Page, '\0'));
  RepairAndCompare("\0\0\0\n1 1.2.3.4 a\n"s);
  RepairAndCompare("1 1.2.3.4 a\n\0002 1.1.1.1 b\n"s);
  RepairAndCompare("1 1.2.3.4 ab\0cd\n2 1.1.1.1 b\n"s);
  RepairAndCompare("1 1.2.3.4 \0"s);
  RepairAndCompare("1 1.2.3.\0"s);
  RepairAndCompare(PageText(Page - 1, "1 1.2.3.4 a\n") + "\0"s);  // a zero byte as the last byte of a page
  RepairAndCompare(std::string(Page, '\0'));
}

TEST_F(RealFile, ExcerptsAroundOneHundredBytes) {
  for (size_t length : {0u, 1u, 97u, 98u, 99u, 100u, 101u, 102u, 150u, 1000u, 5000u}) {
    for (const std::string& endBytes : {"\n"s, "\r\n"s, "\r"s, ""s, "\0"s}) {
      SCOPED_TRACE(std::to_string(length) + " bytes before " + testing::PrintToString(endBytes));
      RepairAndCompare(std::string(length, 'x') + endBytes + "1 1.2.3.4 a\n");
      // A bad DNS name of that length: salvaged, the excerpt cut at 100 bytes.
      RepairAndCompare("1 1.2.3.4 " + std::string(length, 'n') + " !" + endBytes + "2 1.1.1.1 b\n");
    }
  }
}

TEST_F(RealFile, PerCentSignsInBadLines) { RepairAndCompare("%s%d bad\r\n%i%n%%\n1 1.2.3.4 a\n"); }

TEST_F(RealFile, LargeMixedFileInBothSets) {
  // About 2 MiB of lines from every corner of the grammar, in a fixed pseudo-random order.
  const std::string pieces[] = {
      "1 1.2.3.4 host\r\n", "2 5.6.7.8 bad name\r\n", "3 9.9.9.9 *\r\n", "\r\n", "\n",    "x\n",
      "1 1.2.3.4 \n",       "1 1.2.3.4 a#b_c\n",      "12\n",            "1 1..2.3 a\n", "\r", "1 1.2.3.4 a\r",
      "1\t1.2.3.4\t\t~\n", "1 1.2.3.4 *x\n",         "\xE9\n",          "1 1.2.3.4 a \t\r\n",
  };
  std::mt19937 random(4);
  std::string input;
  while (input.size() < (2u << 20)) input += pieces[random() % std::size(pieces)];
  RepairAndCompare(input);
  RepairAndCompare(input, true);
}

}  // namespace
