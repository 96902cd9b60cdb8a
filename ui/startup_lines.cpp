#include "ui/startup_lines.h"

#include <string>
#include <vector>

#include "platform/os.h"
#include "repair/repair_file.h"
#include "tarnvel/build_config.h"
#include "ui/log_line.h"
#include "ui/visible_text.h"

void LogStartupLines() {
  LogLine("Drop your dns file here. I will remove any bad lines.");
  LogLine("(you might wish to backup the dns file first...)");
  LogLine(StrictMode ? "Running in strict mode (no punctuation except hyphens)"
                     : "Running in lax mode (punctuation allowed)");
  std::vector<std::string> paths;
  if (!ReadRecordIndex(paths)) return;  // nothing to list: the repairs are found when their files are dropped
  for (const std::string& path : paths) {
    OsFile file;
    if (OpenForReading(path.c_str(), file) != OpenResult::Opened) continue;  // a share not there now, say
    const BrokenRepair broken = LookAtBrokenRepair(file);
    CloseFile(file);
    if (broken.state == BrokenState::None) {
      RemoveFromRecordIndex(path);
      continue;
    }
    const std::string line = "a repair of " + VisibleText(path) + " was broken off at " + std::to_string(broken.percent) +
                             " %; drop the file to finish it";
    LogLine(line.c_str());
  }
}
