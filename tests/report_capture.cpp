#include "report_capture.h"

#include "repair/report.h"

ReportCapture Reported;

void LogLine(const char* message) { Reported.lines.emplace_back(message); }
void ShowTitle(const char* title) { Reported.titles.emplace_back(title); }
