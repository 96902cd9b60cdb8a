/*
 * Creates a uniquely named folder under the system's temporary directory, writes and reads files
 * byte for byte, and deletes the folder with its contents on destruction.
 */
#include "posix_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnvel-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so path can be taken from pattern only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;  // a folder left behind in /tmp is no reason to fail a test
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::string file = path + "/" + name;
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
