// The report batches over a fake port: the order of titles and log, the cut at a line end, the posts,
// the bound on what waits, a discard, the thinned titles and the wait for a stopped repair's end.
#include "ui/report_batches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fake_window_port.h"

namespace {

std::vector<std::u16string> shown;  // "log:" or "title:" and the text, as the window got them

void AppendLog(std::u16string_view text) { shown.push_back(u"log:" + std::u16string(text)); }
void ShowTitle(std::u16string_view title) { shown.push_back(u"title:" + std::u16string(title)); }

class ReportBatchesTest : public testing::Test {
 protected:
  void SetUp() override {
    fake_port::SetClock(1000);
    fake_port::SetWindowOpen(true);
    OpenReportBatches(&AppendLog, &ShowTitle, 40);
    shown.clear();
  }
};

void DeliverAll() {
  while (DeliverReportBatch()) {
  }
}

TEST_F(ReportBatchesTest, ProgressTitlesGoBeforeTheWaitingLogAndTheEndTitleAfterIt) {
  QueueLogText(u"a\n");
  QueueTitle(u"f - 50%", false);
  QueueLogText(u"b\n");
  QueueTitle(u"Tarnvel", true);
  QueueTitle(u"f - 100%", false);
  EXPECT_TRUE(ReportsWaiting());
  DeliverAll();
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"title:f - 50%", u"title:f - 100%", u"log:a\nb\n", u"title:Tarnvel"}));
  EXPECT_FALSE(ReportsWaiting());
}

TEST_F(ReportBatchesTest, ABatchEndsAtTheLastLineEndThatFitsAndALongerLineGoesWhole) {
  const std::u16string line(99, u'x');
  std::u16string lines;
  for (int i = 0; i < 3000; ++i) lines += line + u"\n";  // 300,000 characters
  QueueLogText(lines);
  EXPECT_TRUE(DeliverReportBatch());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].size() - 4, 2621u * 100);  // the whole lines within 256 Ki characters
  EXPECT_FALSE(DeliverReportBatch());
  EXPECT_EQ(shown[1].size() - 4, (3000u - 2621) * 100);

  shown.clear();
  const std::u16string longLine = std::u16string(300 * 1024, u'y') + u"\n";
  QueueLogText(longLine);
  EXPECT_FALSE(DeliverReportBatch());
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"log:" + longLine}));
}

TEST_F(ReportBatchesTest, LogIsPostedOnceEnoughWaitsOrAMomentHasPassedAndATitleAtOnce) {
  fake_port::SetClock(5000);  // long after any earlier post
  const unsigned before = fake_port::ReportPosts();
  QueueLogText(u"a\n");  // 50 ms after the last post: posted
  EXPECT_EQ(fake_port::ReportPosts(), before + 1);
  DeliverAll();
  QueueLogText(u"b\n");  // the same moment: waits
  EXPECT_EQ(fake_port::ReportPosts(), before + 1);
  QueueLogText(std::u16string(64 * 1024, u'c'));  // enough waits
  EXPECT_EQ(fake_port::ReportPosts(), before + 2);
  DeliverAll();
  fake_port::SetClock(5049);
  QueueLogText(u"d\n");
  EXPECT_EQ(fake_port::ReportPosts(), before + 2);
  fake_port::SetClock(5050);
  QueueLogText(u"e\n");
  EXPECT_EQ(fake_port::ReportPosts(), before + 3);
  DeliverAll();
  QueueTitle(u"t", false);
  EXPECT_EQ(fake_port::ReportPosts(), before + 4);
  DeliverAll();
}

// The repair thread waits while 8 Mi characters wait, until the window takes some, or a discard.
TEST_F(ReportBatchesTest, TheRepairThreadWaitsAtTheLimitUntilTheWindowTakesOrDiscards) {
  for (const bool discard : {false, true}) {
    const std::u16string lines(1024 * 1024 - 1, u'x');
    std::atomic<bool> queued{false};
    std::thread repair([&] {
      for (int i = 0; i < 9; ++i) QueueLogText(lines + u"\n");
      queued = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(queued);
    if (discard) {
      DiscardReports();
    } else {
      (void)DeliverReportBatch();  // takes some, or all of it
    }
    repair.join();
    EXPECT_TRUE(queued);
    if (!discard) DeliverAll();
  }
  EXPECT_FALSE(ReportsWaiting());
  QueueLogText(u"after the discard\n");
  EXPECT_FALSE(ReportsWaiting());
  ResumeReports();
  QueueLogText(u"resumed\n");
  shown.clear();
  DeliverAll();
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"log:resumed\n"}));
}

// While files wait, titles sooner than 40 ms after the last shown wait, the newest in the place of an
// older one; turned off, every title shows again and one waiting is dropped.
TEST_F(ReportBatchesTest, ThinnedTitlesShowTheNewestOnceTheGapHasPassed) {
  ThinTitles(true);
  QueueTitle(u"a - 100%", false);
  QueueTitle(u"Tarnvel", true);
  DeliverAll();  // the first title comes long after the last (none): shown; the second waits
  fake_port::SetClock(1020);
  QueueTitle(u"b - 50%", false);
  DeliverAll();  // within the gap: replaces the waiting one
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"title:a - 100%"}));
  fake_port::SetClock(1040);
  QueueLogText(u"b\n");
  DeliverAll();  // the gap has passed: the waiting title shows with the next batch
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"title:a - 100%", u"log:b\n", u"title:b - 50%"}));
  QueueTitle(u"b - 100%", false);
  DeliverAll();
  ThinTitles(false);
  QueueTitle(u"c - 50%", false);
  QueueTitle(u"Tarnvel", true);
  DeliverAll();
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"title:a - 100%", u"log:b\n", u"title:b - 50%", u"title:c - 50%",
                                                u"title:Tarnvel"}));
}

TEST_F(ReportBatchesTest, ShowsAStoppedRepairsReportsUntilItsEnd) {
  static unsigned ended = 0;
  std::thread repair([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QueueLogText(u"stopped\n");
    QueueTitle(u"Tarnvel", true);
    EndReports();
  });
  ShowReportsUntilEnded(++ended);
  repair.join();
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"log:stopped\n", u"title:Tarnvel"}));
}

}  // namespace
