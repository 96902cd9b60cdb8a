// Shared by the POSIX tests that repair real files: a temporary directory, whole-file reads and writes,
// the log and titles that RepairFile reports, descriptor counts, and a repair run in a child process
// (for limits, privileges and mounts that must not touch the test process).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace posix_test {

using Lines = std::vector<std::string>;

// What the repair reported through Report (as log lines) and ShowTitle since the last ClearReports.
extern Lines Log;
extern Lines Titles;
// Log keeps at most this many lines (the rest are only counted in LoggedLines), so that a test can run
// with little memory.
extern size_t LogKeep;
extern uint64_t LoggedLines;
void ClearReports();
// Called from ShowTitle while the pass runs, once per title, when set.
extern std::function<void(const char* title)> OnTitle;

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// Open descriptors of this process; lines of /proc/self/maps that name path.
int OpenDescriptorCount();
int MappingsOf(const std::string& path);
// Whether another open of path can take an exclusive flock at once (nobody holds the file).
bool CanLockExclusively(const std::string& path);

// The finish line's milliseconds replaced by N, so that logs compare exactly otherwise.
Lines MaskMilliseconds(Lines lines);

// Runs body in a forked child and brings back its exit status (or 128 + signal), its log, titles and
// a text that body returns (such as the bytes of a file inside a private mount). An exception out of
// body ends the child as std::terminate would end the program: status 128 + SIGABRT, and its what()
// as the text.
struct ChildResult {
  int status = -1;
  Lines log;
  Lines titles;
  std::string text;
};
ChildResult RunInChild(const std::function<int(std::string& text)>& body);

// Makes the next mapping of pages pages land directly before an inaccessible page, so that a read one
// byte past the view faults at once: reserves pages + 1 pages with no access and gives back the first
// pages of them (the system places a new mapping in the highest gap that fits; smaller gaps higher up
// are filled first, and stay filled: for a child's use). Returns the guard page's address;
// GuardedMappingOf tells whether path's mapping in fact ends there.
void* PlaceGuardPageAfterNextMapping(size_t pages);
bool GuardedMappingOf(const std::string& path, const void* guard);
void RemoveGuardPage(void* guard);

// Builds a path of at least length characters below dir from directories of 50 characters, the last
// one created; returns the directory.
std::string DeepDirectory(const std::string& dir, size_t length);

}  // namespace posix_test
