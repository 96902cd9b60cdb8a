// What tarnvel-cli needs of the standard streams on POSIX: isatty(3), /dev/null for a closed
// descriptor, and realpath(3) for the names that alias a stream.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/base_name.h"
#include "platform/streams.h"

intptr_t StandardInputHandle() { return STDIN_FILENO; }

void OpenMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, since the ones below it are open by now.
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd && opened >= 0) close(opened);  // cannot happen; never leave a stray descriptor
  }
}

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

// The files of one invocation mostly share a folder: its answer is kept for the next name in it, which
// spares three system calls a file (realpath's getcwd, readlink and access).
bool IsDescriptorAlias(const char* path) {
  static std::string lastFolder;
  static bool lastAnswer = false;
  const char* name = FileBaseName(path);
  const std::string folder = name == path ? std::string(".") : std::string(path, static_cast<size_t>(name - path));
  if (!lastFolder.empty() && folder == lastFolder) return lastAnswer;
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return false;  // no such folder: the open says why
  const std::string_view where(resolved);
  lastAnswer = where == "/dev" || where == "/proc" || where.substr(0, 6) == "/proc/";
  lastFolder = folder;
  return lastAnswer;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void UseBinaryStandardOutput() {}

bool StandardOutputIsConsole() { return false; }

void WriteConsoleText(std::string_view, bool) {}  // there is no such console here

bool FlushConsoleText() { return true; }
