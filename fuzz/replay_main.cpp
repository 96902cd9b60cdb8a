// Runs a fuzz target over files, without libFuzzer: the main of the fuzz targets in every build that is
// not the clang fuzz build, so that g++ builds them and ctest replays the seeds, what long runs learnt
// and the crash inputs kept as regression cases on every run. Each argument is a file or a directory
// of files; -v names every input before it runs (a sanitizer report does not name it), and a failed
// check names its input.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string Current;  // the input being replayed

extern "C" void NameInputAndAbort(int) {
  std::fprintf(stderr, "failed on input %s\n", Current.c_str());
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

bool ReadFile(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "-v") {
      verbose = true;
      continue;
    }
    const std::filesystem::path path(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
    } else {
      inputs.push_back(path);
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s FILE-OR-DIRECTORY...\n", argc > 0 ? argv[0] : "replay");
    return 2;
  }
  std::signal(SIGABRT, NameInputAndAbort);
  size_t bytes = 0;
  size_t skipped = 0;
  for (const auto& path : inputs) {
    std::string data;
    if (!ReadFile(path, data)) {  // gone since the directory was listed (a running fuzzer prunes its corpus)
      std::fprintf(stderr, "skipped %s: cannot read it\n", path.string().c_str());
      ++skipped;
      continue;
    }
    bytes += data.size();
    Current = path.string();
    if (verbose) std::fprintf(stderr, "%s\n", Current.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  }
  std::printf("replayed %zu inputs, %zu bytes\n", inputs.size() - skipped, bytes);
  return skipped == inputs.size() ? 2 : 0;
}
