#include "cli/log_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/json_text.h"
#include "platform/streams.h"
#include "repair/message.h"
#include "repair/report.h"
#include "repair/report_text.h"

namespace {

FILE* logStream = stdout;
bool logOnTerminal = false;  // excerpts are escaped there
bool logOnConsole = false;   // the log goes to a console that takes UTF-16 (Windows): see PutConsole
bool logAsJson = false;      // one JSON object a line in place of the text
bool logFailed = false;      // a write error on the log happened; it was reported once, nothing more is written
std::string jsonFile;        // the "file" and "file_encoding" members every JSON object of the file starts with

// Log lines wait here and go out a buffer at a time, and at the end of each file: a call into the C
// runtime per line would cost more than the repair of a file with many bad lines (under Wine above all).
char pending[64 * 1024];
size_t pendingLength = 0;

void NoteLogWriteError() {
  if (logFailed) return;
  logFailed = true;
  const int error = errno;
  // When the log goes to standard error there is nowhere left to say it; the exit status still does.
  if (logStream != stderr) std::fprintf(stderr, "tarnvel-cli: couldn't write the log -- %s\n", std::strerror(error));
}

void WriteLog(const char* bytes, size_t count) {
  if (logFailed || count == 0) return;
  if (!WriteAll(logStream, bytes, count)) NoteLogWriteError();
}

void PutJson(const RepairEvent& event) {
  std::string line = "{" + jsonFile;
  switch (event.kind) {
    case ReportKind::Opening:
      line += ",\"event\":\"open\"";
      break;
    case ReportKind::BadLine:
      line += ",\"event\":\"bad_line\",\"excerpt\":";
      AppendJsonString(line, event.badLine.excerpt, true);
      line += ",\"reason\":";
      AppendJsonString(line, event.badLine.reason, false);
      line += ",\"salvaged\":";
      if (event.badLine.mark == nullptr) {
        line += "null";
      } else {
        AppendJsonString(line, std::string(event.badLine.kept) + event.badLine.mark, true);
      }
      break;
    case ReportKind::Note: {
      static const char* const NoteNames[] = {"stopped",    "grew",         "not_text",    "no_record",
                                              "backup",     "resuming",     "broken_off",  "no_crash_record",
                                              "forget_hint", "untrusted_record"};
      line += ",\"event\":\"note\",\"note\":\"";
      line += NoteNames[static_cast<int>(event.note.kind)];
      line += "\"";
      if (event.note.kind == NoteKind::GrewDuringRepair) line += ",\"bytes\":" + std::to_string(event.note.bytes);
      if (event.note.kind == NoteKind::Resuming || event.note.kind == NoteKind::BrokenOff) {
        line += ",\"percent\":" + std::to_string(event.note.bytes);
      }
      if (event.note.kind == NoteKind::NoCrashRecord) {
        line += ",\"reason\":";
        AppendJsonString(line, event.note.name, true);
      }
      break;
    }
    case ReportKind::End: {
      static const char* const EndNames[] = {"finished", "stopped", "checked"};
      line += ",\"event\":\"";
      line += EndNames[static_cast<int>(event.end.kind)];
      line += "\",\"lines\":" + std::to_string(event.end.lines) + ",\"size\":" + std::to_string(event.end.size) +
              ",\"ms\":" + std::to_string(event.end.milliseconds) +
              ",\"changes\":" + (event.end.changes ? "true" : "false");
      break;
    }
    case ReportKind::Failure: {
      line += ",\"event\":\"failure\",\"step\":";
      AppendJsonString(line, event.failure.step, false);
      line += ",\"error\":";
      if (event.failure.systemText == nullptr) {
        line += "null";
      } else {
        const std::string_view text = event.failure.systemText;
        AppendJsonString(line, text, !IsValidUtf8(text));
      }
      break;
    }
  }
  if (event.kind != ReportKind::End && event.kind != ReportKind::Opening) {
    line += ",\"text\":";
    const Message text = ComposeLogLine(event);
    const std::string_view view(text.text, text.length);
    AppendJsonString(line, view, event.kind == ReportKind::BadLine || !IsValidUtf8(view));
  }
  line += "}";
  PutLogLine(line);
}

void PutText(const RepairEvent& event) {
  if (event.kind == ReportKind::Opening) {
    // The path as given, so that d1/zone.dns and d2/zone.dns read apart; a name can hold anything,
    // and escaped it can forge no line.
    PutLogLine("** " + EscapeName(event.opening.path));
  } else if (event.kind == ReportKind::BadLine && logOnTerminal) {
    // On a terminal a CR would return the cursor and an escape sequence or a bidirectional control would
    // act: one line, all visible, read as UTF-8 as the names are.
    PutLogLine(EscapeName(event.badLine.excerpt) + " -- " + event.badLine.reason);
  } else {
    // The path of every bad line: written straight into the buffer.
    if (pendingLength + MessageLimit + 2 > sizeof pending) FlushLog();
    const size_t length = WriteLogLine(event, pending + pendingLength);
    pending[pendingLength + length] = '\n';
    pendingLength += length + 1;
  }
}

// A log line on a console, which shows UTF-16: a path and the other texts are UTF-8; an excerpt is bytes
// of unknown encoding, shown as the ANSI code page reads them (not as UTF-8: the code page's letters
// from 0x80 up are no UTF-8), its control bytes made visible first.
void PutConsole(const RepairEvent& event) {
  if (event.kind == ReportKind::Opening) {
    WriteConsoleText("** " + EscapeName(event.opening.path) + "\n", false);
  } else if (event.kind == ReportKind::BadLine) {
    WriteConsoleText(EscapeControls(event.badLine.excerpt), true);
    WriteConsoleText(std::string(" -- ") + event.badLine.reason + "\n", false);
  } else {
    const Message line = ComposeLogLine(event);
    WriteConsoleText(std::string(line.text, line.length) + "\n", false);
  }
}

}  // namespace

bool WriteAll(FILE* stream, const char* bytes, size_t count) {
  while (count > 0) {
    const size_t written = std::fwrite(bytes, 1, count, stream);
    bytes += written;
    count -= written;
    if (count == 0) break;
    if (errno != EINTR) return false;
    std::clearerr(stream);
  }
  return true;
}

void FlushLog() {
  if (!logFailed && !FlushConsoleText()) NoteLogWriteError();
  WriteLog(pending, pendingLength);
  pendingLength = 0;
}

void PutLogLine(std::string_view line) {
  if (pendingLength + line.size() + 1 > sizeof pending) FlushLog();
  if (line.size() + 1 > sizeof pending) {  // a long JSON line goes out on its own
    WriteLog(line.data(), line.size());
    WriteLog("\n", 1);
    return;
  }
  std::memcpy(pending + pendingLength, line.data(), line.size());
  pending[pendingLength + line.size()] = '\n';
  pendingLength += line.size() + 1;
}

void OpenLog(FILE* stream, bool onTerminal, bool onConsole, bool json) {
  logStream = stream;
  logOnTerminal = onTerminal;
  logOnConsole = onConsole;
  logAsJson = json;
}

FILE* LogStream() { return logStream; }

bool LogFailed() { return logFailed; }

void StartLogFile(const char* path) {
  jsonFile = "\"file\":";
  const bool utf8 = IsValidUtf8(path);
  AppendJsonString(jsonFile, path, !utf8);
  jsonFile += utf8 ? ",\"file_encoding\":\"utf-8\"" : ",\"file_encoding\":\"bytes\"";
}

void PutEvent(const RepairEvent& event) {
  if (logAsJson) {
    PutJson(event);
  } else if (logOnConsole) {
    PutConsole(event);
  } else {
    PutText(event);
  }
}

