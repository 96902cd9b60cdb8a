#include "ui/startup_lines.h"

#include <string>
#include <vector>

#include "repair/repair_file.h"
#include "tarnvel/build_config.h"
#include "ui/log_line.h"
#include "ui/visible_text.h"

void LogStartupLines() {
  LogLine("Drop your dns file here. I will remove any bad lines.");
  LogLine("(you might wish to backup the dns file first...)");
  LogLine(StrictMode ? "Running in strict mode (no punctuation except hyphens)"
                     : "Running in lax mode (punctuation allowed)");
  std::vector<BrokenEntry> entries;
  if (!ListBrokenRepairs(entries)) return;  // nothing to list: the repairs are found when their files are dropped
  for (const BrokenEntry& entry : entries) {
    if (!entry.opened) continue;  // a share not there now, say
    const std::string line = "a repair of " + VisibleText(entry.path) + " was broken off at " +
                             std::to_string(entry.broken.percent) + " %; drop the file to finish it";
    LogLine(line.c_str());
  }
}
