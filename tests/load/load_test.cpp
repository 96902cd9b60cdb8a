// Load: one tarnvel-cli run over many small files, and one over a single large file. The files are
// generated from every corner of the grammar in a fixed pseudo-random order; while the program runs,
// its open descriptors and memory are sampled from /proc; afterwards every file, the whole log and
// every title are checked against the reference model. Linux only (it reads /proc).
//
// usage: tarnvel_load_test CLI [--work DIR] [--files N] [--big-mib M] [--only small|big]
//   defaults: --work build/load --files 10000 --big-mib 1024
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "reference_model.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Lines from every corner of the grammar, with the weights they are drawn with.
struct Piece {
  const char* text;
  int weight;
};
const Piece Pieces[] = {
    {"1 1.2.3.4 host\r\n", 300},      {"22 10.0.0.1 a.example.com\n", 300}, {"3 9.9.9.9 *\r\n", 40},
    {"4\t1.2.3.4\t \tmail-1.x\t \r\n", 30}, {"\r\n", 20},                    {"\n", 20},
    {"5 5.6.7.8 bad name\r\n", 4},    {"6 1.2.3.4 \n", 3},                  {"7 1.2.3.4 \r", 2},
    {"8 1.2.3.4 a\r", 2},             {"x\n\n\n", 2},                       {"12\n", 1},
    {"1 1..2.3 a\n", 1},              {"1 1.2.3 a\n", 1},                   {"1 1.2.3.4.5 a\n", 1},
    {"1 1.2.3.4\r\n", 1},             {"1 1.2.3.4 *abc\n", 1},              {"1 1.2.3.4 a#b@c_d~e/f*g\n", 3},
    {"%s%d bad\r\n", 1},              {"1 1.2.3.4 caf\xE9\n", 1},           {"\r", 1},
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {
    for (const Piece& piece : Pieces) total_ += piece.weight;
  }
  // A text of about size bytes; sometimes a long bad line, sometimes no line end at the end.
  std::string Text(size_t size) {
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) AppendLine(text);
    if (random_() % 8 == 0) text.resize(text.size() - 1);  // cut the last line end
    return text;
  }
  void AppendLine(std::string& text) {
    if (random_() % 2000 == 0) {
      text += "9 1.2.3.4 " + std::string(50 + random_() % 300, 'n') + "!\n";
      return;
    }
    int pick = static_cast<int>(random_() % static_cast<uint32_t>(total_));
    for (const Piece& piece : Pieces) {
      pick -= piece.weight;
      if (pick < 0) {
        text += piece.text;
        return;
      }
    }
  }
  uint32_t Next() { return random_(); }

 private:
  std::mt19937 random_;
  int total_ = 0;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLines(const std::string& path) {
  const std::string text = ReadFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    // The log has one LF after each message; a message may hold CR or LF bytes of its own (an excerpt),
    // so the log is compared as one text, and split here only for counting.
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// One sample of the running program.
struct Sample {
  double seconds;
  long rssAnonKiB;
  long rssKiB;
  int descriptors;  // all open descriptors, inherited ones included
  int dnsFiles;     // descriptors open on DNS files (*.dns under the work directory)
};

long StatusField(const std::string& status, const char* field) {
  const size_t at = status.find(field);
  if (at == std::string::npos) return -1;
  return std::strtol(status.c_str() + at + std::strlen(field), nullptr, 10);
}

std::string WorkDirectory;  // absolute

// Counts the process's descriptors, and those among them open on a file under the work directory.
int CountDescriptors(pid_t pid, int& dnsFiles) {
  const std::string dirPath = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(dirPath.c_str());
  dnsFiles = 0;
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    ++count;
    char target[4096];
    const ssize_t length = ::readlink((dirPath + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    const std::string name(target, length > 0 ? static_cast<size_t>(length) : 0);
    if (name.rfind(WorkDirectory, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".dns") == 0) ++dnsFiles;
  }
  ::closedir(dir);
  return count;
}

struct RunResult {
  int exitStatus = -1;
  double seconds = 0;
  std::vector<Sample> samples;
  long peakRssKiB = 0;  // VmHWM: includes the pages of the mapped file
};

// Runs the program with its arguments, standard output and error to files, sampling it as it runs.
RunResult RunSampled(const std::vector<std::string>& arguments, const std::string& out, const std::string& err) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);

  RunResult result;
  const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    const std::string text = ReadFile(statusPath);
    Sample sample;
    sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sample.rssAnonKiB = StatusField(text, "RssAnon:");
    sample.rssKiB = StatusField(text, "VmRSS:");
    sample.descriptors = CountDescriptors(pid, sample.dnsFiles);
    if (sample.rssKiB >= 0 && sample.descriptors >= 0) result.samples.push_back(sample);
    const long hwm = StatusField(text, "VmHWM:");
    if (hwm > result.peakRssKiB) result.peakRssKiB = hwm;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

std::string MaskMilliseconds(const std::string& log) {
  // "Finished. %i lines, %ik, %ims" at the start of a line: the milliseconds become N.
  std::string out;
  out.reserve(log.size());
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (line.rfind("Finished. ", 0) == 0 && line.size() > 2 && line.compare(line.size() - 2, 2, "ms") == 0) {
      size_t digits = line.size() - 2;
      while (digits > 0 && line[digits - 1] >= '0' && line[digits - 1] <= '9') --digits;
      line = line.substr(0, digits) + "Nms";
    }
    out += line;
    if (end < log.size()) out += '\n';
    at = end + 1;
  }
  return out;
}

struct Figures {
  bool ok = true;
  int failures = 0;
  void Fail(const std::string& what) {
    ok = false;
    if (++failures <= 20) std::printf("  MISMATCH: %s\n", what.c_str());
  }
};

// Checks and shows the samples: at most one DNS file open at any time, the count of descriptors
// never more than one above where it started, and anonymous memory flat.
void Summarise(const char* what, const RunResult& run, Figures& figures, long flatWithinKiB) {
  long anonMin = -1, anonMax = -1, rssMax = -1;
  int fdMin = -1, fdMax = -1, dnsMax = 0;
  for (const Sample& s : run.samples) {
    anonMin = anonMin < 0 ? s.rssAnonKiB : std::min(anonMin, s.rssAnonKiB);
    anonMax = std::max(anonMax, s.rssAnonKiB);
    rssMax = std::max(rssMax, s.rssKiB);
    fdMin = fdMin < 0 ? s.descriptors : std::min(fdMin, s.descriptors);
    fdMax = std::max(fdMax, s.descriptors);
    dnsMax = std::max(dnsMax, s.dnsFiles);
  }
  // Anonymous memory early in the run and late in it: flat when they agree.
  long early = -1, late = -1;
  if (!run.samples.empty()) {
    early = run.samples[run.samples.size() / 10].rssAnonKiB;
    late = run.samples[run.samples.size() * 9 / 10].rssAnonKiB;
  }
  std::printf("  %s: exit %d, %.2f s, %zu samples\n", what, run.exitStatus, run.seconds, run.samples.size());
  std::printf("  descriptors: %d to %d open (inherited ones included); DNS files open at once: at most %d\n", fdMin,
              fdMax, dnsMax);
  if (dnsMax > 1) figures.Fail("more than one DNS file open at once");
  if (fdMax > fdMin + 1) figures.Fail("descriptors grew during the run");
  if (late - early > flatWithinKiB) figures.Fail("anonymous memory grew during the run");
  std::printf("  anonymous memory: %ld to %ld KiB (at 10%% of the run %ld KiB, at 90%% %ld KiB)\n", anonMin, anonMax,
              early, late);
  std::printf("  resident memory: at most %ld KiB sampled, peak %ld KiB (mapped file pages included)\n", rssMax,
              run.peakRssKiB);
}

int SmallFiles(const std::string& cli, const std::string& work, int count) {
  std::printf("== %d small files\n", count);
  const std::string dir = work + "/small";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Generator generator(10000);
  std::vector<std::string> paths, names, inputs;
  uint64_t bytesIn = 0;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "zone-%05d.dns", i);
    std::string text;
    if (i % 1000 == 999) {
      text = "";  // an empty file now and then: it cannot be mapped, and the run goes on
    } else {
      text = generator.Text(64 + generator.Next() % 8000);
    }
    paths.push_back(dir + "/" + name);
    names.push_back(name);
    inputs.push_back(text);
    bytesIn += text.size();
    WriteFile(paths.back(), text);
  }
  std::vector<std::string> arguments = {cli, "--titles"};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  const RunResult run = RunSampled(arguments, work + "/small.log", work + "/small.titles");

  Figures figures;
  std::string expectedLog, expectedTitles;
  uint64_t bytesOut = 0, badLines = 0, lines = 0;
  int grown = 0, failed = 0;
  for (int i = 0; i < count; ++i) {
    const std::string& input = inputs[static_cast<size_t>(i)];
    const std::string& name = names[static_cast<size_t>(i)];
    const std::string actual = ReadFile(paths[static_cast<size_t>(i)]);
    if (input.empty()) {
      ++failed;
      expectedLog += "** " + paths[static_cast<size_t>(i)] + "\ncouldn't map file -- Invalid argument\n";
      if (!actual.empty()) figures.Fail(name + ": an empty file changed");
      continue;
    }
    const model::Repair repair = model::RepairText(input, false, name);
    // The log names each file by the path as given; the titles by its name.
    for (const std::string& line : model::FileLog(input, false, paths[static_cast<size_t>(i)], 0)) expectedLog += line + "\n";
    for (const std::string& title : repair.titles) expectedTitles += title + "\n";
    expectedTitles += "Tarnvel\n";
    if (actual != repair.output) figures.Fail(name + ": bytes differ from the model");
    bytesOut += actual.size();
    badLines += repair.badLines.size();
    lines += repair.lineCount;
    if (repair.output.size() > input.size()) ++grown;
  }
  if (MaskMilliseconds(ReadFile(work + "/small.log")) != MaskMilliseconds(expectedLog)) figures.Fail("the log differs from the model");
  if (ReadFile(work + "/small.titles") != expectedTitles) figures.Fail("the titles differ from the model");
  if (run.exitStatus != (failed > 0 ? 1 : 0)) figures.Fail("exit status " + std::to_string(run.exitStatus));

  std::printf("  %d files, %llu bytes in, %llu bytes out, %llu lines, %llu bad lines, %d files grew, %d empty\n", count,
              static_cast<unsigned long long>(bytesIn), static_cast<unsigned long long>(bytesOut),
              static_cast<unsigned long long>(lines), static_cast<unsigned long long>(badLines), grown, failed);
  Summarise("tarnvel-cli", run, figures, 256);
  std::printf("  every file, the log and the titles as the model says: %s\n", figures.ok ? "yes" : "NO");
  return figures.ok ? 0 : 1;
}

int BigFile(const std::string& cli, const std::string& work, uint64_t mebibytes) {
  std::printf("== one file of %llu MiB\n", static_cast<unsigned long long>(mebibytes));
  const uint64_t size = mebibytes << 20;
  const std::string path = work + "/big.dns";
  Generator generator(1);
  std::string input;
  input.reserve(static_cast<size_t>(size) + 64);
  while (input.size() < size) generator.AppendLine(input);
  input.resize(static_cast<size_t>(size));  // exactly the size asked for, a page multiple: the last line is cut
  WriteFile(path, input);
  ::sync();

  const RunResult run = RunSampled({cli, "--titles", path}, work + "/big.log", work + "/big.titles");

  Figures figures;
  const model::Repair repair = model::RepairText(input, false, "big.dns");
  const std::string actual = ReadFile(path);
  if (actual != repair.output) figures.Fail("bytes differ from the model");
  std::string expectedLog;
  for (const std::string& line : model::FileLog(input, false, path, 0)) expectedLog += line + "\n";
  if (MaskMilliseconds(ReadFile(work + "/big.log")) != MaskMilliseconds(expectedLog)) figures.Fail("the log differs");
  std::string expectedTitles;
  for (const std::string& title : repair.titles) expectedTitles += title + "\n";
  expectedTitles += "Tarnvel\n";
  const std::string titles = ReadFile(work + "/big.titles");
  if (titles != expectedTitles) figures.Fail("the titles differ");
  if (repair.titles.size() != 10) figures.Fail("not ten tenths");
  if (run.exitStatus != 0) figures.Fail("exit status " + std::to_string(run.exitStatus));
  const std::vector<std::string> logLines = ReadLines(work + "/big.log");
  std::printf("  %llu bytes in, %zu bytes out, %u lines, %zu bad lines, log: %s\n",
              static_cast<unsigned long long>(size), actual.size(), repair.lineCount, repair.badLines.size(),
              logLines.empty() ? "" : logLines.back().c_str());
  std::printf("  titles: ");
  for (const std::string& title : repair.titles) std::printf("%s; ", title.c_str());
  std::printf("\n");
  Summarise("tarnvel-cli", run, figures, 16 << 10);
  std::printf("  the file, the log and the titles as the model says: %s\n", figures.ok ? "yes" : "NO");
  std::filesystem::remove(path);
  return figures.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CLI [--work DIR] [--files N] [--big-mib M] [--only small|big]\n", argv[0]);
    return 2;
  }
  const std::string cli = std::filesystem::absolute(argv[1]).string();
  std::string work = "build/load";
  int files = 10000;
  uint64_t bigMib = 1024;
  std::string only;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--work") work = argv[i + 1];
    else if (option == "--files") files = std::atoi(argv[i + 1]);
    else if (option == "--big-mib") bigMib = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--only") only = argv[i + 1];
  }
  std::filesystem::create_directories(work);
  WorkDirectory = std::filesystem::canonical(work).string() + "/";
  int status = 0;
  if (only.empty() || only == "small") status |= SmallFiles(cli, work, files);
  if (only.empty() || only == "big") status |= BigFile(cli, work, bigMib);
  std::printf("%s\n", status == 0 ? "load: all exact" : "load: FAILED");
  return status;
}
