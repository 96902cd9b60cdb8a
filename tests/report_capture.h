// Report and ShowTitle for tests: the log line of each event and each title is kept, in order, until Clear.
#pragma once

#include <string>
#include <vector>

struct ReportCapture {
  std::vector<std::string> lines;
  std::vector<std::string> titles;
  void Clear() {
    lines.clear();
    titles.clear();
  }
};

extern ReportCapture Reported;
