/*
 * Gives the POSIX tests their scratch files, probes of process state and captured repair output.
 * Report and ShowTitle, defined at the end outside the namespace, append what a repair says to the
 * globals Log and Titles, which a test reads afterwards and ClearReports empties. RunInChild
 * forks, lets a body run against the child's own copy of those globals, and sends them back to the
 * parent over a pipe. The guard page functions work as a set: place the page, make the mapping,
 * check with GuardedMappingOf that it ends there, then remove the page.
 */
#include "posix_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "repair/report.h"
#include "repair/report_text.h"

namespace posix_test {

Lines Log;
Lines Titles;
size_t LogKeep = SIZE_MAX;
uint64_t LoggedLines = 0;
std::function<void(const char*)> OnTitle;

// LogKeep and OnTitle are left as they are, so a test that changes them must put them back itself.
void ClearReports() {
  LoggedLines = 0;
  Log.clear();
  Titles.clear();
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so the name is only
  // final after the call.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tarnvel-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // A test may have left a directory without rights; give them back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // The iterator opens a directory when it is advanced past it, so rights given here come in
    // time for the descent.
    if (it->is_directory(error)) ::chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, error);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat status;
  // lstat does not follow links, so a dangling symbolic link exists here.
  return ::lstat(path.c_str(), &status) == 0;
}

int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    // With 0, 1 and 2 open, opendir adds a fourth entry; 4 - 1 gives 3.
    return count - 1;  // the directory's own descriptor
  }
  // Without /proc, each number is tried: F_GETFD fails on one that is not open.
  for (int fd = 0; fd < 4096; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) ++count;
  }
  return count;
}

int MappingsOf(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) ++count;
  }
  return count;
}

bool CanLockExclusively(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block
  if (fd < 0) return false;
  // flock belongs to the open file description, so a lock held through another open in this same
  // process also refuses this one. Closing fd gives the lock up again.
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return locked;
}

Lines MaskMilliseconds(Lines lines) {
  static const std::regex finish("^((Finished|Stopped)\\. [0-9]+ lines, [0-9]+k, )[0-9]+ms$");
  for (std::string& line : lines) {
    // "Finished. 3 lines, 1k, 12ms" becomes "Finished. 3 lines, 1k, Nms".
    if (line.rfind("Finished. ", 0) == 0 || line.rfind("Stopped. ", 0) == 0) line = std::regex_replace(line, finish, "$1Nms");
  }
  return lines;
}

namespace {

// Sends the length as eight raw bytes, then the text; both ends are the same program, so byte
// order needs no care. A pipe may take only part of a write, hence the loop.
void PutString(int fd, const std::string& text) {
  const uint64_t size = text.size();
  (void)!::write(fd, &size, sizeof size);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// False when the pipe ends before a whole string has arrived, as when the child dies early.
bool GetString(int fd, std::string& text) {
  uint64_t size = 0;
  if (::read(fd, &size, sizeof size) != static_cast<ssize_t>(sizeof size)) return false;
  text.assign(static_cast<size_t>(size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ChildResult RunInChild(const std::function<int(std::string& text)>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(pipeFds[0]);
    // The fork copied the parent's reports; without this they would come back as the child's.
    ClearReports();
    std::string text;
    int status = 0;
    try {
      status = body(text);
    } catch (const std::exception& error) {  // what the program would end with: std::terminate, abort
      text = std::string("exception: ") + error.what();
      status = 128 + SIGABRT;
    }
    // The parent reads in this same order: text, log count, log lines, title count, titles.
    PutString(pipeFds[1], text);
    PutString(pipeFds[1], std::to_string(Log.size()));
    for (const std::string& line : Log) PutString(pipeFds[1], line);
    PutString(pipeFds[1], std::to_string(Titles.size()));
    for (const std::string& title : Titles) PutString(pipeFds[1], title);
    ::close(pipeFds[1]);
    ::_exit(status);
  }
  ::close(pipeFds[1]);
  ChildResult result;
  std::string count;
  // Reading comes before waitpid, since a child with more output than the pipe holds blocks until
  // someone reads. If the child was killed before sending, the fields stay empty and only the
  // status tells.
  if (GetString(pipeFds[0], result.text) && GetString(pipeFds[0], count)) {
    result.log.resize(std::stoul(count));
    for (std::string& line : result.log) GetString(pipeFds[0], line);
    if (GetString(pipeFds[0], count)) {
      result.titles.resize(std::stoul(count));
      for (std::string& title : result.titles) GetString(pipeFds[0], title);
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void* PlaceGuardPageAfterNextMapping(size_t pages) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t size = pages * page;
  // A gap of pages pages above the hole (between two libraries, say) would take the mapping instead:
  // a probe of the mapping's size finds the gap the system would choose, and a probe that lands
  // elsewhere stays there and fills that gap, until one lands in the hole.
  for (int probes = 0; probes < 4096; ++probes) {
    // For 2 pages of 4096 bytes, 12288 are reserved at R; unmapping the first 8192 leaves the
    // guard at R + 8192.
    void* reserved = ::mmap(nullptr, size + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED) break;
    ::munmap(reserved, size);
    void* probe = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) break;
    // The probe took the hole, so a mapping of this size made next should too. Otherwise this
    // round's guard is dropped while the probe stays, and the next round starts with one gap
    // fewer.
    if (probe == reserved) {
      ::munmap(probe, size);
      return static_cast<char*>(reserved) + size;
    }
    ::munmap(static_cast<char*>(reserved) + size, page);
  }
  throw std::runtime_error("no gap for a guarded mapping");
}

bool GuardedMappingOf(const std::string& path, const void* guard) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.size() < path.size() || line.compare(line.size() - path.size(), path.size(), path) != 0) continue;
    // A maps line begins "start-end " in hexadecimal; stoull stops at the space after the end
    // address.
    const auto end = static_cast<uintptr_t>(std::stoull(line.substr(line.find('-') + 1), nullptr, 16));
    if (end == reinterpret_cast<uintptr_t>(guard)) return true;
  }
  return false;
}

void RemoveGuardPage(void* guard) { ::munmap(guard, static_cast<size_t>(::sysconf(_SC_PAGESIZE))); }

std::string DeepDirectory(const std::string& dir, size_t length) {
  std::string path = dir;
  int level = 0;
  while (path.size() < length) {
    // Each level adds 51 characters with its slash: from 20 to at least 320 takes six, giving 326.
    std::string part = "level-" + std::to_string(level++) + "-";
    part.resize(50, 'd');
    path += "/" + part;
    // A directory already there is accepted, so a second call with the same arguments returns the
    // same path.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("mkdir failed: " + path);
  }
  return path;
}

}  // namespace posix_test

void Report(const RepairEvent& event) {
  ++posix_test::LoggedLines;
  // Once Log is full, the line is not even composed, which saves its memory too.
  if (posix_test::Log.size() < posix_test::LogKeep) posix_test::Log.emplace_back(ComposeLogLine(event).text);
}

void ShowTitle(const char* title) {
  posix_test::Titles.emplace_back(title);
  // The title is stored first, so the callback already finds it in Titles.
  if (posix_test::OnTitle) posix_test::OnTitle(title);
}
