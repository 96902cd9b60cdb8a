/*
 * Writes a fixed greeting to the log through LogLine, ending with the punctuation mode.
 */
#include "ui/startup_lines.h"

#include "ui/log_line.h"
#include "tarnvel/build_config.h"

void LogStartupLines() {
  LogLine("Drop your dns file here. I will remove any bad lines.");
  LogLine("(you might wish to backup the dns file first...)");
  // StrictMode only picks the wording here; when false, the lax text is logged.
  LogLine(StrictMode ? "Running in strict mode (no punctuation except hyphens)"
                     : "Running in lax mode (punctuation allowed)");
}
