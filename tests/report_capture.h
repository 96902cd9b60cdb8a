// LogLine and ShowTitle for tests: each line and title is kept, in order, until Clear.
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
