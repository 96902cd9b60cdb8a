// A load check of the window: one drop of 200 files, each repaired exactly, with no handle left open
// and no memory kept from one drop to the next.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/win32/log_pane.h"
#include "ui/win32/main_window.h"
#include "ui/repair_queue.h"
#include "win32_test_support.h"

namespace {

constexpr size_t DropSize = 200;

// The value the next handle of this process gets: the system hands out the lowest free slot, so a
// handle left open by a drop moves it. (Wine's GetProcessHandleCount answers 0.)
uintptr_t NextHandleValue() {
  const HANDLE probe = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(probe);
  return reinterpret_cast<uintptr_t>(probe);
}

DWORD HandleCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

// Committed private memory of this process, page by page from VirtualQuery. (Wine's
// GetProcessMemoryInfo answers 0 for the private bytes.)
SIZE_T PrivateBytes() {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION region{};
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    if (static_cast<const char*>(region.BaseAddress) + region.RegionSize < at) break;
  }
  return total;
}

class DropLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    // Left hidden: under Wine each line that a visible pane takes costs some 25 ms of drawing (on
    // Windows well under one), which would make this check a matter of minutes.
    ASSERT_TRUE(OpenMainWindow(GetModuleHandleA(nullptr)));
    test::PumpMessages();
    cases = test::LoadRepairCases();
    ASSERT_FALSE(cases.empty());
  }
  void TearDown() override {
    DestroyWindow(MainWindow);
    test::PumpMessages();
  }

  // Writes 200 files, the shared cases over and over, drops them at once and checks every result.
  // Returns the milliseconds the drop took.
  DWORD DropAndCheck(const char* tag) {
    const std::string folder = test::MakeTempFolder(tag);
    std::vector<std::string> paths;
    for (size_t i = 0; i < DropSize; ++i) {
      paths.push_back(folder + std::to_string(i) + "-" + cases[i % cases.size()].name);
      test::WriteBytes(paths.back(), cases[i % cases.size()].input);
    }
    const size_t before = test::WindowText(LogPane).size();
    const DWORD start = GetTickCount();
    PostMessageA(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(test::MakeDrop(paths)), 0);
    do {  // the files are repaired on a thread of their own; the window shows their log as it comes
      (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      test::PumpMessages();
    } while (RepairsPending());
    const DWORD elapsed = GetTickCount() - start;
    const std::string log = test::CommandLineForm(test::WindowText(LogPane).substr(before));
    std::string expected;
    for (size_t i = 0; i < DropSize; ++i) {
      const test::RepairCase& repairCase = cases[i % cases.size()];
      EXPECT_EQ(test::ReadBytes(paths[i]), repairCase.output) << paths[i];
      // The case's log, for the file's name as dropped here.
      expected += "** " + std::to_string(i) + "-" + repairCase.log.substr(3);
      DeleteFileA(paths[i].c_str());
    }
    EXPECT_EQ(log, expected);
    RemoveDirectoryA(folder.c_str());
    return elapsed;
  }

  std::vector<test::RepairCase> cases;
};

TEST_F(DropLoadTest, TwoHundredFilesRepairedWithNoHandleOrMemoryKept) {
  const DWORD firstTime = DropAndCheck("load-first");  // warms caches the system keeps for good
  const DWORD handlesBefore = HandleCount();
  const uintptr_t nextHandleBefore = NextHandleValue();
  const SIZE_T memoryBefore = PrivateBytes();
  const DWORD secondTime = DropAndCheck("load-second");
  const DWORD handlesAfter = HandleCount();
  const uintptr_t nextHandleAfter = NextHandleValue();
  const SIZE_T memoryAfter = PrivateBytes();
  std::printf("200-file drop: %lu ms, then %lu ms; handle count %lu -> %lu, next handle %#x -> %#x; "
              "private committed %lu KiB -> %lu KiB\n",
              firstTime, secondTime, handlesBefore, handlesAfter, static_cast<unsigned>(nextHandleBefore),
              static_cast<unsigned>(nextHandleAfter), static_cast<unsigned long>(memoryBefore / 1024),
              static_cast<unsigned long>(memoryAfter / 1024));
  RecordProperty("drop_ms", static_cast<int>(secondTime));
  RecordProperty("handles_before", static_cast<int>(handlesBefore));
  RecordProperty("handles_after", static_cast<int>(handlesAfter));
  RecordProperty("private_kib_before", static_cast<int>(memoryBefore / 1024));
  RecordProperty("private_kib_after", static_cast<int>(memoryAfter / 1024));
  EXPECT_EQ(handlesAfter, handlesBefore);
  EXPECT_EQ(nextHandleAfter, nextHandleBefore);
  // The pane's text grows by the drop's log (some 20 KB); anything kept per file would show far above that.
  EXPECT_LT(memoryAfter, memoryBefore + 1024 * 1024);
}

}  // namespace
