// The lines each window opens with: the three of every start, then one for each repair of the user's
// index of crash records that was broken off, with how far it got; an entry whose record is gone leaves
// the index. Over the real platform layer, in a state folder of the test's own.
#include <cstdlib>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os.h"
#include "posix_support.h"
#include "repair/crash_record.h"
#include "ui/log_line.h"
#include "ui/startup_lines.h"

namespace {

std::vector<std::string> Lines;

// A record for the file at path, as a repair killed after its first commit leaves it: the pass at
// offset in, nothing of the file moved.
void BreakOffARepairOf(const std::string& path, uint64_t in) {
  OsFile file;
  ASSERT_EQ(OpenExclusive(path.c_str(), file), OpenResult::Opened);
  uint64_t size = 0;
  ASSERT_TRUE(QuerySize(file, size));
  ASSERT_TRUE(CreateMapping(file, size) && MapWholeFile(file));
  OsRecord record;
  ASSERT_TRUE(CreateCrashRecord(file, RecordLength(size), record));
  FileIdentity identity;
  ASSERT_TRUE(QueryIdentity(file, identity));
  RecordHeader header;
  header.volume = identity.volume;
  header.index = identity.index;
  header.size = size;
  char boot[BootIdSize];
  CurrentBoot(boot);
  header.boot = boot;
  header.path = FullPathOf(file);
  WriteRecordHeader(record.file.view, header);
  struct Made {
    char* view;
  } made{record.file.view};
  const auto make = [](void* context) { return static_cast<Made*>(context)->view; };
  const auto flush = [](void*, uint64_t, uint64_t) { return true; };
  CrashJournal journal({make, flush, flush, &made}, size, false);
  journal.view = file.view;
  journal.EnsureRecord();
  RecordState state;
  state.out = state.in = state.runEnd = state.skipTo = in;
  state.fileLength = size;
  journal.Commit(state, true);
  AddToRecordIndex(header.path);
  CloseCrashRecord(record);
  UnmapWholeFile(file);
  CloseMapping(file);
  CloseFile(file);
}

TEST(StartupLines, ListBrokenOffRepairs) {
  posix_test::TempDir dir;
  ASSERT_EQ(::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1), 0);
  std::string zone;
  for (int i = 0; i < 100; ++i) zone += std::to_string(i) + " 10.0.0.1 host\n";
  const uint64_t half = zone.find('\n', zone.size() / 2) + 1;  // the line boundary after the middle
  posix_test::WriteFile(dir / "zone.dns", zone);
  posix_test::WriteFile(dir / "gone.dns", zone);
  BreakOffARepairOf(dir / "zone.dns", half);
  BreakOffARepairOf(dir / "gone.dns", 15);
  ASSERT_EQ(::unlink((dir / ".gone.dns.tarnvel-resume").c_str()), 0);  // forgotten by hand

  Lines.clear();
  LogStartupLines();
  ASSERT_EQ(Lines.size(), 4u);
  EXPECT_EQ(Lines[0], "Drop your dns file here. I will remove any bad lines.");
  EXPECT_EQ(Lines[3], "a repair of " + dir / "zone.dns" + " was broken off at " + std::to_string(half * 100 / zone.size()) +
                          " %; drop the file to finish it");
  std::vector<std::string> index;
  ASSERT_TRUE(ReadRecordIndex(index));
  EXPECT_EQ(index, std::vector<std::string>{dir / "zone.dns"});
  ::unsetenv("XDG_STATE_HOME");
}

}  // namespace

void LogLine(const char* message) { Lines.emplace_back(message); }
