/*
 * Stores copies of composed log lines and titles in the one global Reported.
 */
#include "report_capture.h"

#include "repair/report.h"
#include "repair/report_text.h"

ReportCapture Reported;

void Report(const RepairEvent& event) { Reported.lines.emplace_back(ComposeLogLine(event).text); }
void ShowTitle(const char* title) { Reported.titles.emplace_back(title); }
