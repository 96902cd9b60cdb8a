// tarnvel-cli: repairs DNS files named on the command line, exactly as the window does for dropped files,
// or checks them, backs them up first, writes the repaired text elsewhere, or filters standard input.
// The log goes to standard output (to standard error when the repaired text goes there), one LF after
// each line; progress titles and failures go to standard error.
#include "cli/run_cli.h"

#include <getopt.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tarnvel/build_config.h"
#include "cli/line_erase.h"
#include "cli/log_output.h"
#include "cli/stop_signals.h"
#include "platform/base_name.h"
#include "platform/os.h"
#include "platform/streams.h"
#include "repair/repair_copy.h"
#include "repair/repair_file.h"
#include "repair/report.h"
#include "repair/report_text.h"
#include "repair/stop_request.h"

namespace {

// One table for every way the program ends.
constexpr int ExitDone = 0;         // every file repaired or clean; with --check, none would change
constexpr int ExitFileFailed = 1;   // some file failed; with --check, some file would change
constexpr int ExitUsage = 2;        // a usage error; with --check, some file could not be checked
constexpr int ExitCannotCheck = 2;

// Within 80 columns: a description that goes on continues further in, below its own start.
constexpr char UsageText[] =
    "Usage: tarnvel-cli [OPTION]... FILE...\n"
    "Repair each DNS FILE in place: good lines are kept, bad lines dropped, and a\n"
    "line whose only fault is its DNS name is kept with '*' in place of the name.\n"
    "With FILE -, repair standard input and write the repaired text to standard\n"
    "output.\n"
    "\n"
    "  -s, --strict           DNS names of letters, digits, '-' and '.' only\n"
    "  -t, --titles           write every progress title to standard error as a line\n"
    "  -c, --check            change nothing: log the bad lines a repair would remove\n"
    "  -b, --backup[=SUFFIX]  before a file's first change, copy it to FILE.bak\n"
    "                           (or FILE+SUFFIX)\n"
    "  -o, --output=OUT       leave FILE as it is; write the repaired text to OUT\n"
    "                           (- for standard output)\n"
    "  -q, --quiet            nothing for files repaired or clean; failures are still\n"
    "                           reported\n"
    "      --summary          end with one line of counts on standard error (with\n"
    "                           --json: the log's last object)\n"
    "      --durable          every step of a repair in place reaches the disk before\n"
    "                           the next: a power cut is survived as a kill is\n"
    "      --list-broken      list the repairs that were broken off (killed), one\n"
    "                           line each: PATH, how far it got, whether it resumes\n"
    "      --forget-broken    drop the crash record of each FILE: its repair will\n"
    "                           not be resumed\n"
    "      --json             one JSON object per line in place of the log\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Exit status: 0 every file repaired or clean (with --check: none would change);\n"
    "1 some file failed (with --check: some file would change);\n"
    "2 a usage error (with --check: some file could not be checked);\n"
    "128+N stopped by signal N.\n";

struct Settings {
  bool strict = StrictMode;
  bool titles = false;
  bool check = false;
  bool quiet = false;
  bool json = false;
  bool summary = false;
  const char* backupSuffix = nullptr;  // null: no backup
  const char* output = nullptr;        // null: in place; "-": standard output
  bool durable = false;
  bool listBroken = false;
  bool forgetBroken = false;
};

Settings settings;

// --- Titles on standard error ---

enum class TitleMode { None, LiveLine, Lines };
TitleMode titleMode = TitleMode::None;
bool eraseLineEnd = true;    // the terminal takes ESC [ K (TerminalErasesLineEnd); else spaces erase
bool progressShown = false;  // a live progress line stands on the terminal
size_t progressWidth = 0;    // its characters, which spaces must cover where ESC [ K is not taken

// The characters text takes on a UTF-8 terminal: its bytes less the continuation bytes. (A wide
// character counts one: a title that follows one of the same name covers it all the same.)
size_t Characters(std::string_view text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

void EraseProgress() {
  if (!progressShown) return;
  if (eraseLineEnd) {
    std::fputs("\r\033[K", stderr);
  } else {
    std::fprintf(stderr, "\r%s\r", std::string(progressWidth, ' ').c_str());
  }
  progressShown = false;
}

// Draws title as the live progress line in place of the one that stands.
void DrawProgress(const char* title) {
  const std::string shown = EscapeName(title);
  const size_t width = Characters(shown);
  if (eraseLineEnd) {
    std::fprintf(stderr, "\r%s\033[K", shown.c_str());
  } else {
    const size_t cover = progressShown && progressWidth > width ? progressWidth - width : 0;
    std::fprintf(stderr, "\r%s%s", shown.c_str(), std::string(cover, ' ').c_str());
  }
  progressShown = true;
  progressWidth = width;
}

// A file left as it was because it is no text to repair counts as failed, and is said as a failure is.
bool LeftAsItWas(const RepairEvent& event) {
  return event.kind == ReportKind::Note && (event.note.kind == NoteKind::NotText || event.note.kind == NoteKind::NoRecord);
}

// Notes that go where failures go, and are said with --quiet too: what to do about a record that
// cannot be gone on with, and a record that someone else may have planted.
bool SaidAsFailure(const RepairEvent& event) {
  return LeftAsItWas(event) || (event.kind == ReportKind::Note && (event.note.kind == NoteKind::ForgetHint ||
                                                                   event.note.kind == NoteKind::UntrustedRecord));
}

// Text with a trailing CR LF or LF (a Windows system text has one) left off.
std::string_view WithoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// --- The counts of --summary ---

// What the events of the file in hand said; reset as each file starts.
struct FileTally {
  bool failure = false;      // a Failure event
  bool leftAsItWas = false;  // not text, or no DNS record
  bool stopped = false;      // an End event of kind Stopped
  bool endChanges = false;   // its End event says the file changed (with --check: would change)
  uint64_t removed = 0;      // bad lines dropped (with --check: that a repair would drop)
  uint64_t salvaged = 0;     // bad lines salvaged
};

// The run's counts: each file counts once, as changed (with --check: would change), clean or failed
// (cannot be checked). Lines count for the files counted changed alone: a failed file claims no lines
// removed, whether its failure came before its first change or after part of it was repaired.
struct RunTally {
  uint64_t files = 0;
  uint64_t changed = 0;
  uint64_t clean = 0;
  uint64_t failed = 0;
  uint64_t removed = 0;
  uint64_t salvaged = 0;
};

FileTally fileTally;
RunTally runTally;

void CountEvent(const RepairEvent& event) {
  switch (event.kind) {
    case ReportKind::BadLine:
      ++(event.badLine.mark == nullptr ? fileTally.removed : fileTally.salvaged);
      break;
    case ReportKind::Note:
      if (LeftAsItWas(event)) fileTally.leftAsItWas = true;
      break;
    case ReportKind::End:
      if (event.end.kind == EndKind::Stopped) fileTally.stopped = true;
      fileTally.endChanges = event.end.changes;
      break;
    case ReportKind::Failure:
      fileTally.failure = true;
      break;
    case ReportKind::Opening:
      break;
  }
}

// Counts the file whose events fileTally holds. A file stopped at a line boundary with no failure is
// repaired as far as it went: it counts as repaired (with --check: as would change if its part would).
void CountFile(RepairOutcome outcome) {
  const bool stoppedCleanly = fileTally.stopped && !fileTally.failure && !fileTally.leftAsItWas;
  ++runTally.files;
  if (outcome == RepairOutcome::Changed || (stoppedCleanly && (!settings.check || fileTally.endChanges))) {
    ++runTally.changed;
    runTally.removed += fileTally.removed;
    runTally.salvaged += fileTally.salvaged;
  } else if (outcome == RepairOutcome::Unchanged) {
    ++runTally.clean;
  } else {
    ++runTally.failed;
  }
}

// --- The file in hand ---

const char* shownPath = "";  // the path as given, which the log and standard error name
bool openingPending = false;  // with --quiet: the opening line waits for a failure to need it

// Ends a run of the program with a message and the usage hint on standard error.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "tarnvel-cli: %s\nTry 'tarnvel-cli --help'.\n", message.c_str());
  return ExitUsage;
}

// Whether path names standard input.
bool IsStandardInput(const char* path) {
  return std::strcmp(path, "-") == 0 || std::strcmp(path, "/dev/stdin") == 0 || std::strcmp(path, "/dev/fd/0") == 0;
}

bool standardOutputFailed = false;  // a write of repaired text failed: nothing more goes there

// Repaired text on its way to standard output.
bool WriteRepairedText(const char* bytes, size_t count) {
  if (standardOutputFailed) return false;
  if (!WriteAll(stdout, bytes, count)) {
    Report(FailureEvent("couldn't write the repaired text", std::strerror(errno)));
    standardOutputFailed = true;
    return false;
  }
  return true;
}

// Repairs, checks or copies one FILE as the settings say.
RepairOutcome ProcessFile(const char* path) {
  shownPath = path;
  StartLogFile(path);

  RepairOptions options;
  options.strict = settings.strict;
  options.check = settings.check;
  CopyTarget target;
  if (settings.output != nullptr && std::strcmp(settings.output, "-") != 0) target.outputPath = settings.output;
  target.write = WriteRepairedText;
  if (IsStandardInput(path)) {
    Report(OpeningEvent(path, path));
    FlushLog();  // the opening line shows while the input is awaited
    return RepairCopy(StandardInputHandle(), nullptr, path, options, target);
  }
  if (settings.output != nullptr) {
    Report(OpeningEvent(path, FileBaseName(path)));
    OsFile source;
    const OpenResult opened = OpenForReading(path, source);
    if (opened != OpenResult::Opened) {
      ReportOpenFailure("couldn't open file", opened);
      return RepairOutcome::Failed;
    }
    const RepairOutcome outcome = RepairCopy(source.handle, &source, FileBaseName(path), options, target);
    CloseFile(source);
    return outcome;
  }
  if (IsDescriptorAlias(path) && !options.check) {
    Report(OpeningEvent(path, FileBaseName(path)));
    Report(FailureEvent("couldn't open file", "a device path is never opened for writing"));
    return RepairOutcome::Failed;
  }
  options.backupSuffix = settings.backupSuffix;
  options.durable = settings.durable;
  return RepairPath(path, options);
}

// Reads the options into settings; returns -1 when the run goes on with the files from optind on,
// or the exit status to end with.
int ReadOptions(int argc, char** argv) {
  enum { JsonOption = 1000, SummaryOption, DurableOption, ListBrokenOption, ForgetBrokenOption };
  static const option LongOptions[] = {
      {"strict", no_argument, nullptr, 's'},  {"titles", no_argument, nullptr, 't'},
      {"check", no_argument, nullptr, 'c'},   {"backup", optional_argument, nullptr, 'b'},
      {"output", required_argument, nullptr, 'o'}, {"quiet", no_argument, nullptr, 'q'},
      {"json", no_argument, nullptr, JsonOption},  {"summary", no_argument, nullptr, SummaryOption},
      {"durable", no_argument, nullptr, DurableOption}, {"list-broken", no_argument, nullptr, ListBrokenOption},
      {"forget-broken", no_argument, nullptr, ForgetBrokenOption},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
  opterr = 0;  // the messages below name the program as it is known, whatever argv[0] holds
  for (;;) {
    const int previous = optind;
    const int option = getopt_long(argc, argv, ":stcb::o:qhV", LongOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 's': settings.strict = true; break;
      case 't': settings.titles = true; break;
      case 'c': settings.check = true; break;
      case 'b': settings.backupSuffix = optarg != nullptr ? optarg : ".bak"; break;
      case 'o': settings.output = optarg; break;
      case 'q': settings.quiet = true; break;
      case DurableOption: settings.durable = true; break;
      case ListBrokenOption: settings.listBroken = true; break;
      case ForgetBrokenOption: settings.forgetBroken = true; break;
      case JsonOption: settings.json = true; break;
      case SummaryOption: settings.summary = true; break;
      case 'h':
        std::fputs(UsageText, stdout);
        return std::fflush(stdout) == 0 ? ExitDone : ExitFileFailed;
      case 'V':
        std::printf("tarnvel-cli %s\n", TarnvelVersion);
        return std::fflush(stdout) == 0 ? ExitDone : ExitFileFailed;
      case ':':
        return UsageError(optopt != 0 ? "option '-" + EscapeName(std::string(1, static_cast<char>(optopt))) + "' needs an argument"
                                      : "option '" + EscapeName(argv[previous]) + "' needs an argument");
      default:
        return UsageError(optopt != 0 ? "unknown option '-" + EscapeName(std::string(1, static_cast<char>(optopt))) + "'"
                                      : "unknown option '" + EscapeName(argv[optind - 1]) + "'");
    }
  }
  const int files = argc - optind;
  if (settings.listBroken) return files == 0 ? -1 : UsageError("--list-broken takes no FILE");
  if (files == 0) return UsageError("no FILE given");
  if (settings.durable && (settings.check || settings.output != nullptr)) {
    return UsageError("--durable orders a repair in place: it takes no --check or --output");
  }
  if (settings.check && (settings.backupSuffix != nullptr || settings.output != nullptr)) {
    return UsageError("--check changes nothing: it takes no --backup or --output");
  }
  if (settings.backupSuffix != nullptr && settings.output != nullptr) {
    return UsageError("--backup and --output do not go together: with --output FILE stays as it is");
  }
  if (settings.backupSuffix != nullptr && settings.backupSuffix[0] == '\0') return UsageError("the backup suffix is empty");
  if (settings.backupSuffix != nullptr && std::strpbrk(settings.backupSuffix, "/\\") != nullptr) {
    return UsageError("the backup suffix holds a folder separator: the backup always stands beside its file");
  }
  if (settings.output != nullptr && files > 1) return UsageError("--output takes one FILE");
  if (settings.output != nullptr && settings.output[0] == '\0') return UsageError("the output name is empty");
  if (settings.output != nullptr && (std::strcmp(settings.output, "/dev/stdout") == 0 || std::strcmp(settings.output, "/dev/fd/1") == 0)) {
    settings.output = "-";  // the same stream, and never a file to put a temporary file beside
  }
  if (settings.output != nullptr && IsDescriptorAlias(settings.output)) {
    return UsageError("OUT names a device, where no file is ever made: '-o -' writes to standard output");
  }
  return -1;
}

// Report for an event whose system text ends in no line end.
void ReportEvent(const RepairEvent& event);

// The summary of the run, once, after its last file: a line on standard error, or with --json the log's
// last object.
void PutSummary() {
  const RunTally& t = runTally;
  if (settings.json) {
    std::string line = "{\"event\":\"summary\",\"files\":" + std::to_string(t.files);
    line += (settings.check ? ",\"would_change\":" : ",\"repaired\":") + std::to_string(t.changed);
    line += ",\"clean\":" + std::to_string(t.clean);
    line += (settings.check ? ",\"cannot_check\":" : ",\"failed\":") + std::to_string(t.failed);
    line += ",\"removed\":" + std::to_string(t.removed) + ",\"salvaged\":" + std::to_string(t.salvaged) + "}";
    PutLogLine(line);
    FlushLog();
    return;
  }
  std::string line = std::to_string(t.files) + (t.files == 1 ? " file: " : " files: ");
  if (settings.check) {
    line += std::to_string(t.changed) + " would change, " + std::to_string(t.clean) + " clean, " + std::to_string(t.failed) +
            " cannot be checked";
  } else {
    line += std::to_string(t.changed) + " repaired, " + std::to_string(t.clean) + " clean, " + std::to_string(t.failed) +
            " failed; " + std::to_string(t.removed) + " lines removed, " + std::to_string(t.salvaged) + " salvaged";
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

void Report(const RepairEvent& event) {
  CountEvent(event);
  // A system text without the CR LF that ends each of Windows': the failure stays one line of the log.
  if (event.kind == ReportKind::Failure && event.failure.systemText != nullptr) {
    const std::string_view text = event.failure.systemText;
    if (WithoutLineEnd(text).size() != text.size()) {
      const std::string trimmed(WithoutLineEnd(text));
      ReportEvent(FailureEvent(event.failure.step, trimmed.c_str()));
      return;
    }
  }
  ReportEvent(event);
}

namespace {

void ReportEvent(const RepairEvent& event) {
  if (progressShown) {
    FlushLog();
    EraseProgress();
  }
  if (event.kind == ReportKind::Failure || SaidAsFailure(event)) {
    if (openingPending) {
      openingPending = false;
      PutEvent(OpeningEvent(shownPath, FileBaseName(shownPath)));
    }
    PutEvent(event);
    // Where the log is not read on a terminal, a failure is said where people look for one as well.
    if (LogStream() == stdout && !StandardOutputIsTerminal()) {
      FlushLog();
      const Message text = ComposeLogLine(event);
      std::fprintf(stderr, "tarnvel-cli: %s: %s\n", EscapeName(shownPath).c_str(),
                   EscapeName(std::string_view(text.text, text.length)).c_str());
    }
    return;
  }
  // The command line names the backup itself (FILE and the suffix it was given): no line for it.
  if (event.kind == ReportKind::Note && event.note.kind == NoteKind::BackupKept) return;
  if (settings.quiet) {
    if (event.kind == ReportKind::Opening) openingPending = true;
    return;
  }
  PutEvent(event);
}

}  // namespace

void ShowTitle(const char* title) {
  if (titleMode == TitleMode::Lines) {
    FlushLog();  // the two streams keep their order when they go to the same place
    std::fprintf(stderr, "%s\n", EscapeName(title).c_str());
  } else if (titleMode == TitleMode::LiveLine) {
    if (std::strcmp(title, ProgramName) == 0) {  // the reset after a file: clear the line
      EraseProgress();
      return;
    }
    FlushLog();
    DrawProgress(title);
  }
}

namespace {

// --list-broken: a line for each record in the user's index, PATH TAB N % TAB resumable (or not
// resumable -- REASON); entries whose record is gone leave the index.
int ListBroken() {
  std::vector<BrokenEntry> entries;
  if (!ListBrokenRepairs(entries)) {
    std::fprintf(stderr, "tarnvel-cli: couldn't read the index of crash records: %s\n",
                 std::string(WithoutLineEnd(LastErrorText())).c_str());
    return ExitFileFailed;
  }
  for (const BrokenEntry& entry : entries) {
    const BrokenRepair& broken = entry.broken;
    std::string line = EscapeName(entry.path) + "\t" + std::to_string(broken.percent) + " %\t";
    if (!entry.opened) {
      line += "not resumable -- the file cannot be opened";
    } else if (broken.state == BrokenState::Resumable) {
      line += "resumable";
    } else if (broken.state == BrokenState::Untrusted) {
      line += "not resumable -- another user owns the record or may write it";
    } else {
      line += "not resumable -- " + EscapeName(std::string(WithoutLineEnd(broken.reason)));
    }
    std::printf("%s\n", line.c_str());
  }
  return std::fflush(stdout) == 0 ? ExitDone : ExitFileFailed;
}

// --forget-broken: each FILE's record deleted; a FILE without one fails.
int ForgetBroken(int argc, char** argv) {
  int status = ExitDone;
  for (int i = optind; i < argc; ++i) {
    OsFile file;
    const OpenResult opened = OpenForReading(argv[i], file);
    bool forgotten = false;
    if (opened == OpenResult::Opened) {
      forgotten = ForgetBrokenRepair(file);
      CloseFile(file);
    }
    if (!forgotten) {
      std::fprintf(stderr, "tarnvel-cli: %s: %s\n", EscapeName(argv[i]).c_str(),
                   opened != OpenResult::Opened ? "cannot be opened" : "no crash record to drop");
      status = ExitFileFailed;
    }
  }
  return status;
}

}  // namespace

int RunCli(int argc, char** argv) {
  // Before any file is opened: a closed standard stream would otherwise hand its number to a DNS file,
  // and the log or the titles would be written into it.
  OpenMissingStandardStreams();
  UseBinaryStandardOutput();
  // The log gathers in pending and the repaired text in a buffer of its own: unbuffered, a count
  // written is a count on its way, and a write that a stop interrupts can go on where it was.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  InstallStopHandlers();
  const int optionStatus = ReadOptions(argc, argv);
  if (optionStatus >= 0) return optionStatus;
  if (settings.listBroken) return ListBroken();
  if (settings.forgetBroken) return ForgetBroken(argc, argv);

  bool textToStandardOutput = false;
  for (int i = optind; i < argc && !settings.check; ++i) {
    if (IsStandardInput(argv[i]) && settings.output == nullptr) textToStandardOutput = true;
  }
  if (settings.output != nullptr && std::strcmp(settings.output, "-") == 0) textToStandardOutput = true;
  // The repaired text alone goes to standard output.
  OpenLog(textToStandardOutput ? stderr : stdout, textToStandardOutput ? StandardErrorIsTerminal() : StandardOutputIsTerminal(),
          !textToStandardOutput && StandardOutputIsConsole(), settings.json);
  titleMode = settings.titles ? TitleMode::Lines : StandardErrorIsTerminal() ? TitleMode::LiveLine : TitleMode::None;
  if (titleMode == TitleMode::LiveLine) eraseLineEnd = TerminalErasesLineEnd();

  int status = ExitDone;
  for (int i = optind; i < argc && !StopRequested(); ++i) {  // after a stop no file is started
    openingPending = false;
    fileTally = FileTally();
    const RepairOutcome outcome = ProcessFile(argv[i]);
    FlushLog();
    CountFile(outcome);
    if (settings.check) {
      if (outcome == RepairOutcome::Failed) status = ExitCannotCheck;
      if (outcome == RepairOutcome::Changed && status == ExitDone) status = ExitFileFailed;
    } else if (outcome == RepairOutcome::Failed && status == ExitDone) {
      status = ExitFileFailed;
    }
  }
  EraseProgress();
  if (settings.summary) PutSummary();
  ReleaseStopHandlers();
  if (StopExitStatus() != 0) return StopExitStatus();
  if (LogFailed() || std::ferror(LogStream()) != 0) return status == ExitDone ? ExitFileFailed : status;
  return status;
}
