// What the repair of a file reports, as typed events: each front end (a window, the command line, a
// test) defines Report and ShowTitle and renders the events its own way. ComposeLogLine (report_text.h)
// gives the log's text of each event, so every front end that shows the log shows the same text.
#pragma once

#include <cstdint>
#include <string_view>

enum class ReportKind : uint8_t {
  Opening,  // the first event of every file: its name
  BadLine,  // a bad line, before it is dropped or salvaged
  Note,     // something the user should know that is no failure of the file by itself
  End,      // the pass is over: its counts
  Failure,  // a step failed: the file is not (or not wholly) repaired
};

// The file the events that follow are about. "** %s" with name.
struct ReportOpening {
  const char* path;  // the path as the front end gave it
  const char* name;  // its file-name part (FileBaseName), which the log shows; points into path
};

// A bad line. "%s -- %s" with the excerpt and the reason.
struct ReportBadLine {
  std::string_view excerpt;  // the line's first bytes (at most ExcerptLimit): no zero byte, but may end in CR or LF
  const char* reason;        // one of the line check's reason texts
  // The salvaged line that takes its place, kept then mark: the line's first bytes up to its name
  // start, then "*\r\n" or "*\n". mark is null when the line is dropped.
  std::string_view kept;
  const char* mark;
};

// The notes and their texts.
enum class NoteKind : uint8_t {
  Stopped,           // "stopped, the rest is kept as it was"
  GrewDuringRepair,  // "the file grew by %i bytes during the repair; they are kept as they were" (bytes)
  NotText,           // "not a text file, left as it was"
  NoRecord,          // "no DNS record in the file, left as it was"
  BackupKept,        // "backup kept as %s" (name), after the opening line of a file backed up
  Resuming,          // "resuming a repair broken off at %i %" (bytes: the percent), after the opening line
  BrokenOff,         // "a repair of this file was broken off at %i %" (bytes: the percent): a check's
  NoCrashRecord,     // "no crash record -- %s" (name: the reason): the repair runs without one
  ForgetHint,        // "tarnvel-cli --forget-broken %s drops the record" (name: the path, quoted for a shell)
  UntrustedRecord,   // "ignored a crash record that another user owns or may write"
};

struct ReportNote {
  NoteKind kind;
  uint64_t bytes;    // GrewDuringRepair: how many; Resuming, BrokenOff: the percent; 0 for the others
  const char* name;  // BackupKept: the backup's file name; NoCrashRecord: the reason; ForgetHint: the
                     // path; null for the others
};

// How the pass ended, and the texts of its last line.
enum class EndKind : uint8_t {
  Finished,  // "Finished. %i lines, %ik, %ims": the pass reached the end of the text
  Stopped,   // "Stopped. %i lines, %ik, %ims": the rest of the file was kept as it was
  Checked,   // "Checked. %i lines, %ik, %ims, nothing changed": a check, which never writes
};

struct ReportEnd {
  EndKind kind;
  uint32_t lines;         // lines examined
  uint64_t size;          // the file's size in bytes before the pass (the log shows size / 1024)
  uint32_t milliseconds;  // the time the pass took
  bool changes;           // the repair changed the file's bytes or length (for a check: would change them)
};

// A failed step. "%s -- %s" with step and systemText, or step alone when systemText is null.
struct ReportFailure {
  const char* step;        // what failed, as the log words it: "couldn't open file"
  const char* systemText;  // the system's text for the reason (LastErrorText), or null
};

// One event: kind names the one member that holds it. (A union: a file's millions of bad lines each
// make one, and none pays for clearing the members it does not use.)
struct RepairEvent {
  RepairEvent() : opening{} {}
  ReportKind kind = ReportKind::Opening;
  union {
    ReportOpening opening;
    ReportBadLine badLine;
    ReportNote note;
    ReportEnd end;
    ReportFailure failure;
  };
};

// Takes one event of the repair in progress. Every view and text in it points into the file or the
// program's buffers and is valid only during the call: keep a copy, not the event.
void Report(const RepairEvent& event);

// Sets the main window's title to title at once, while the repair is still running.
void ShowTitle(const char* title);

// The events, each with its own member.
inline RepairEvent OpeningEvent(const char* path, const char* name) {
  RepairEvent event;
  event.kind = ReportKind::Opening;
  event.opening = {path, name};
  return event;
}
inline RepairEvent BadLineEvent(std::string_view excerpt, const char* reason, std::string_view kept, const char* mark) {
  RepairEvent event;
  event.kind = ReportKind::BadLine;
  event.badLine = {excerpt, reason, kept, mark};
  return event;
}
inline RepairEvent NoteEvent(NoteKind kind, uint64_t bytes, const char* name = nullptr) {
  RepairEvent event;
  event.kind = ReportKind::Note;
  event.note = {kind, bytes, name};
  return event;
}
inline RepairEvent EndEvent(EndKind kind, uint32_t lines, uint64_t size, uint32_t milliseconds, bool changes = false) {
  RepairEvent event;
  event.kind = ReportKind::End;
  event.end = {kind, lines, size, milliseconds, changes};
  return event;
}
inline RepairEvent FailureEvent(const char* step, const char* systemText) {
  RepairEvent event;
  event.kind = ReportKind::Failure;
  event.failure = {step, systemText};
  return event;
}
