// The size arithmetic near 2^32 without 4 GiB of memory: RepairFile over the fake of platform/os.h,
// whose view here is one MiB of good lines mapped again and again, read-only, over 4 GiB of address
// space. At the largest size the program accepts (4 GiB - 1) and just below it, the titles rise by
// exact tenths, the finish line counts every line and the kilobytes, and nothing is written (a write
// into the read-only view would end the test). 4 GiB and more are refused before any mapping
// (repair_file_fault_test). Needs a 64-bit address space.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "os_fake.h"
#include "repair/repair_file.h"
#include "repair/report.h"
#include "repair/report_text.h"

namespace {

using Lines = std::vector<std::string>;

Lines Log;
Lines Titles;

// One page: 273 record lines of 15 bytes and an empty line, so that a view of 4 GiB - 1 bytes ends
// exactly after a record line's LF.
std::string Page() {
  std::string page;
  for (int i = 0; i < 273; ++i) page += "1 1.2.3.4 host\n";
  return page + "\n";
}

constexpr uint64_t FourGibibytes = uint64_t{1} << 32;
// The view's span in the address space: 0 where size_t has 32 bits (the test is skipped there).
const size_t Span = static_cast<size_t>(FourGibibytes - 1) + 1;
constexpr size_t Chunk = size_t{1} << 20;

class LargeViewTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
#if defined(__SANITIZE_ADDRESS__)
    return;
#endif
    if (sizeof(void*) < 8) return;
    const std::string page = Page();
    ASSERT_EQ(page.size(), 4096u);
    std::string chunk;
    while (chunk.size() < Chunk) chunk += page;
    const int fd = memfd_create("tarnvel-large-view", 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    void* reserved = mmap(nullptr, Span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    View = static_cast<char*>(reserved);
    for (size_t at = 0; at < Span; at += Chunk) {
      ASSERT_NE(mmap(View + at, Chunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0), MAP_FAILED);
    }
    close(fd);
  }

  static void TearDownTestSuite() {
    if (View != nullptr) munmap(View, Span);
    View = nullptr;
  }

  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "4 GiB through AddressSanitizer take minutes; the optimised builds run this";
#endif
    if (View == nullptr) GTEST_SKIP() << "a view of 4 GiB needs a 64-bit address space";
    Log.clear();
    Titles.clear();
  }

  // Repairs a file of size bytes whose view is the repeated page.
  bool Repair(uint64_t size) {
    fake::Reset();
    fake::PutFile("dns/zone.txt", "");
    fake::ReportSize(size);
    fake::ProvideView(View);
    fake::SetTicks({1000, 1042});
    return RepairFile("dns/zone.txt", false);
  }

  static char* View;
};

char* LargeViewTest::View = nullptr;

const Lines EveryTenth = {"zone.txt - 10%", "zone.txt - 20%", "zone.txt - 30%", "zone.txt - 40%", "zone.txt - 50%",
                          "zone.txt - 60%", "zone.txt - 70%", "zone.txt - 80%", "zone.txt - 90%", "zone.txt - 100%",
                          "Tarnvel"};

TEST_F(LargeViewTest, LargestSizeAccepted) {
  // 2^20 pages of 274 lines, less the empty line the last byte would have been.
  EXPECT_TRUE(Repair(FourGibibytes - 1));
  EXPECT_EQ(Log, (Lines{"** zone.txt", "Finished. 287309823 lines, 4194303k, 42ms"}));
  EXPECT_EQ(Titles, EveryTenth);
  EXPECT_EQ(fake::Calls(), (Lines{"open dns/zone.txt", "size", "map 4294967295", "view", "pass", "lease", "size",
                                  "samefile", "flushview", "unview", "unmap", "flushfile", "endlease", "close"}));
}

TEST_F(LargeViewTest, OnePageBelowTheLargestSize) {
  EXPECT_TRUE(Repair(FourGibibytes - 4096));
  EXPECT_EQ(Log, (Lines{"** zone.txt", "Finished. 287309550 lines, 4194300k, 42ms"}));
  EXPECT_EQ(Titles, EveryTenth);
}

}  // namespace

void Report(const RepairEvent& event) { Log.emplace_back(ComposeLogLine(event).text); }
void ShowTitle(const char* title) { Titles.emplace_back(title); }
