// The queue of drops over a fake port and real files: the order of the repairs, a drop during a repair,
// items that are no local file, the backup toggle, and the stops (a close, the session's save, the
// window going on after a stop).
#include "ui/repair_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_window_port.h"
#include "repair/report.h"
#include "repair/report_text.h"
#include "repair/stop_request.h"
#include "tarnvel/build_config.h"
#include "ui/log_line.h"
#include "ui/report_batches.h"

namespace {

std::thread::id windowThread;
std::vector<std::string> shown;  // the log lines and "title: " lines, as the window showed them

// A gate in the repair: while closed, the repair thread waits at its first bad line until it opens or
// a stop is asked for.
std::mutex gateLock;
std::condition_variable gateMoved;
bool gateClosed = false;
bool atGate = false;

std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }  // ASCII in these tests
std::u16string Wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

void AppendLog(std::u16string_view text) {
  std::istringstream lines(Narrow(text));
  for (std::string line; std::getline(lines, line);) shown.push_back(line);
}
void SetTitle(std::u16string_view title) { shown.push_back("title: " + Narrow(title)); }

void PutLine(const std::string& line) {
  if (std::this_thread::get_id() == windowThread) {
    shown.push_back(line);
  } else {
    QueueLogText(Wide(line + "\n"));
  }
}

bool backups = false;
bool KeepBackups() { return backups; }
std::vector<void*> released;
void Release(void* drop) { released.push_back(drop); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class RepairQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    windowThread = std::this_thread::get_id();
    const std::filesystem::path made = std::filesystem::path(testing::TempDir()) /
                                       (std::string("repair_queue_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(made);
    folder = made.string() + static_cast<char>(std::filesystem::path::preferred_separator);
    OpenReportBatches(&AppendLog, &SetTitle, 0);
    OpenRepairQueue(&KeepBackups, &Release);
    fake_port::SetWindowCalls(&StartNextRepair, &OnRepairDone);
    shown.clear();
    released.clear();
    backups = false;
    gateClosed = false;
  }
  void TearDown() override {
    StopRepairs();  // nothing left running for the next test
    ResumeAfterStop();
  }
  std::string File(const char* name, const std::string& bytes) {
    const std::string path = folder + name;
    WriteFile(path, bytes);
    std::remove((path + ".bak").c_str());
    return path;
  }
  static bool Idle() { return !RepairsPending(); }
  std::string folder;
};

std::string LongFile() {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += i == 10 ? "1 1.2.3.4 bad name\n" : "1 1.2.3.4 a\n";
  return bytes;
}

void OpenGate() {
  const std::lock_guard<std::mutex> held(gateLock);
  gateClosed = false;
  gateMoved.notify_all();
}
void WaitAtGate() {
  std::unique_lock<std::mutex> held(gateLock);
  ASSERT_TRUE(gateMoved.wait_for(held, std::chrono::seconds(10), [] { return atGate; }));
}

TEST_F(RepairQueueTest, RepairsEachItemInTurnAndReleasesTheDropAfterItsLast) {
  int drop = 0;
  const std::string a = File("a.dns", "1 1.2.3.4 a b\n");
  const std::string b = File("b.dns", "1 1.2.3.4 b\n");
  QueueDrop({{a, true}, {"http://host/c.dns", false}, {b, true}}, &drop);
  EXPECT_TRUE(RepairsPending());
  ASSERT_TRUE(fake_port::RunPostsUntil(&Idle));
  EXPECT_EQ(ReadFile(a), "1 1.2.3.4 *\n");
  std::vector<std::string> names;
  for (const std::string& line : shown) {
    if (line.rfind("** ", 0) == 0 || line.rfind("ignored", 0) == 0 || line == "title: Tarnvel") names.push_back(line);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"** a.dns", "title: Tarnvel", "ignored, not a local file -- http://host/c.dns",
                                             "** b.dns", "title: Tarnvel"}));
  EXPECT_EQ(released, std::vector<void*>{&drop});
}

// A drop while a file is repaired goes behind it; each file takes the backup toggle as it stood when it
// started.
TEST_F(RepairQueueTest, ADropDuringARepairGoesBehindItWithTheToggleAsEachFileStarts) {
  int first = 0;
  int second = 0;
  const std::string a = File("a.dns", LongFile());
  const std::string b = File("b.dns", "1 1.2.3.4 b\n");
  gateClosed = true;
  backups = true;
  QueueDrop({{a, true}}, &first);
  WaitAtGate();
  backups = false;
  QueueDrop({{b, true}}, &second);
  OpenGate();
  ASSERT_TRUE(fake_port::RunPostsUntil(&Idle));
  EXPECT_EQ(ReadFile(a + ".bak"), LongFile());
  EXPECT_EQ(ReadFile(b + ".bak"), "");
  EXPECT_EQ(released, (std::vector<void*>{&first, &second}));
}

// A close during a repair: the file is cut at a line boundary, its last reports dropped, the queued items
// abandoned and no drop taken until the window goes on after all.
TEST_F(RepairQueueTest, ACloseStopsTheRepairAbandonsTheRestAndResumesOnlyWhenTold) {
  int drop = 0;
  int later = 0;
  const std::string a = File("a.dns", LongFile());
  const std::string b = File("b.dns", "1 1.2.3.4 b c\n");
  gateClosed = true;
  QueueDrop({{a, true}, {b, true}}, &drop);
  WaitAtGate();
  EXPECT_TRUE(RepairRunning());
  StopRepairs();
  EXPECT_FALSE(RepairsPending());
  EXPECT_LT(ReadFile(a).size(), LongFile().size());
  EXPECT_EQ(ReadFile(a).back(), '\n');
  EXPECT_EQ(ReadFile(b), "1 1.2.3.4 b c\n");
  QueueDrop({{b, true}}, &later);
  EXPECT_EQ(released, (std::vector<void*>{&drop, &later}));
  EXPECT_FALSE(RepairsPending());

  ResumeAfterStop();
  EXPECT_FALSE(StopRequested());
  OpenGate();
  shown.clear();
  QueueDrop({{b, true}}, &later);
  ASSERT_TRUE(fake_port::RunPostsUntil(&Idle));
  EXPECT_EQ(ReadFile(b), "1 1.2.3.4 *\n");
  EXPECT_EQ(shown.back(), "title: Tarnvel");
}

// The session's save: the stopped file's log is shown to its end, the rest abandoned, the next drop taken.
TEST_F(RepairQueueTest, TheSessionsStopShowsTheStoppedFilesEndAndTakesTheNextDrop) {
  const std::string a = File("a.dns", LongFile());
  const std::string b = File("b.dns", "1 1.2.3.4 b c\n");
  gateClosed = true;
  QueueDrop({{a, true}, {b, true}}, nullptr);
  WaitAtGate();
  StopRepairsShowingTheirEnd();
  EXPECT_FALSE(StopRequested());
  OpenGate();
  EXPECT_EQ(shown.back(), "title: Tarnvel");
  EXPECT_EQ(ReadFile(b), "1 1.2.3.4 b c\n");
  QueueDrop({{b, true}}, nullptr);
  ASSERT_TRUE(fake_port::RunPostsUntil(&Idle));
  EXPECT_EQ(ReadFile(b), "1 1.2.3.4 *\n");
}

}  // namespace

// The front end's part of the repair, as a window does it: the log line at once on the window's thread,
// else through the batches; the title likewise.
void Report(const RepairEvent& event) {
  if (event.kind == ReportKind::BadLine) {
    std::unique_lock<std::mutex> held(gateLock);
    atGate = true;
    gateMoved.notify_all();
    while (gateClosed && !StopRequested()) (void)gateMoved.wait_for(held, std::chrono::milliseconds(10));  // a stop wakes nobody
    atGate = false;
  }
  PutLine(ComposeLogLine(event).text);
}

void ShowTitle(const char* title) {
  if (std::this_thread::get_id() == windowThread) {
    shown.push_back(std::string("title: ") + title);
  } else {
    QueueTitle(Wide(title), std::strcmp(title, ProgramName) == 0);
  }
}

void LogLine(const char* message) { PutLine(message); }
