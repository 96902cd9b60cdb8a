// The window's "Save log as...": the file holds the whole text or what it held before, and a failed
// save leaves nothing beside it. Through the real platform layer, natively and under Wine.
#include "ui/log_save.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A folder of the test's own: named after the test and a random number, since every test runs in a
// process of its own, at the same time as the others.
struct Folder {
  fs::path path = fs::temp_directory_path() /
                  ("tarnvel-save-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                   std::to_string(std::random_device{}()));
  Folder() { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(path), {})); }
};

TEST(SaveLogText, WritesTheTextExactly) {
  Folder folder;
  const std::string text = "Drop your dns file here.\r\n** caf\xC3\xA9.dns\r\nx\xE2\x90\x8A -- missing number at start\r\n";
  ASSERT_EQ(SaveLogText((folder.path / "log.txt").string().c_str(), text), nullptr);
  EXPECT_EQ(Read(folder.path / "log.txt"), text);
  EXPECT_EQ(folder.Entries(), 1u);
}

TEST(SaveLogText, ReplacesAFileThatStandsWhole) {
  Folder folder;
  Write(folder.path / "log.txt", std::string(100000, 'o'));
  ASSERT_EQ(SaveLogText((folder.path / "log.txt").string().c_str(), "new\n"), nullptr);
  EXPECT_EQ(Read(folder.path / "log.txt"), "new\n");
  EXPECT_EQ(folder.Entries(), 1u);
}

TEST(SaveLogText, ThatFailsLeavesNothingAndTheOldFileAsItWas) {
  Folder folder;
  EXPECT_NE(SaveLogText((folder.path / "missing" / "log.txt").string().c_str(), "text\n"), nullptr);
  fs::create_directory(folder.path / "log.txt");  // a folder stands where the file would go
  EXPECT_STREQ(SaveLogText((folder.path / "log.txt").string().c_str(), "text\n"), "is a folder");
  EXPECT_TRUE(fs::is_directory(folder.path / "log.txt"));
  EXPECT_EQ(folder.Entries(), 1u);
}

}  // namespace
