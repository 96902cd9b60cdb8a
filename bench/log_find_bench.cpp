// log_find_bench: what the Windows log pane's search (ui/log_find.h) costs on a long log. Fills a
// LogText with LINES display lines as a large drop logs them (each bad line, its LF, the reason, CR LF;
// a lone CR in every tenth excerpt) and times FindInLog from the top: a needle found nowhere,
// without and with "Match case", down and up, and a match on the last line, found from the top.
// usage: log_find_bench [LINES]   (default 500000)
// prints: the lines and code units of the log, then per search the median and the slowest of RUNS
// runs in milliseconds. Asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/log_find.h"
#include "ui/log_text.h"

namespace {

constexpr int Runs = 7;

void Time(const char* what, const LogText& text, const std::u16string& needle, bool matchCase, bool down) {
  std::vector<double> times;
  bool found = false;
  for (int run = 0; run < Runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    found = FindInLog(text, needle, matchCase, down, 0).found;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%-36s %8.1f ms median %8.1f ms slowest (%s)\n", what, times[times.size() / 2], times.back(),
              found ? "found" : "not found");
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 500000;
  LogText text;
  std::u16string batch;
  for (long line = 0; line < lines / 2; ++line) {
    std::string message = std::to_string(line) + " 10.0.0." + std::to_string(line % 250) + " bad name host" +
                          (line % 10 == 0 ? "\r" : "") + "\n -- illegal space in dns name\r\n";
    batch.append(message.begin(), message.end());
    if (batch.size() > 64 * 1024) {
      text.Append(batch);
      batch.clear();
    }
  }
  text.Append(batch);
  text.Append(u"the last line\r\n");
  std::printf("%zu lines, %zu code units\n", text.LineCount(), text.Length());
  Time("no match, case ignored, down", text, u"zone.example", false, true);
  Time("no match, case ignored, up", text, u"zone.example", false, false);
  Time("no match, match case, down", text, u"zone.example", true, true);
  Time("no match, match case, up", text, u"zone.example", true, false);
  Time("the last line's, case ignored, down", text, u"THE LAST LINE", false, true);
  return 0;
}
