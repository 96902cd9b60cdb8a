// Real files for the tests of the POSIX file layer: a private folder, removed with what it holds.
#pragma once

#include <string>

struct ScratchFolder {
  ScratchFolder();
  ~ScratchFolder();
  // Writes bytes to a new file name in the folder; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string path;
};

std::string ReadWholeFile(const std::string& path);
