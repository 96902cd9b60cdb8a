// tarnvel-cli end to end: the real binary, its files, its output streams and its exit status, with the
// repaired bytes and the log compared against the reference model.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "posix_support.h"
#include "reference_model.h"
#include "tarnvel/build_config.h"

namespace {

using posix_test::ReadFile;
using posix_test::WriteFile;
using posix_test::WriteFile;
using testing::HasSubstr;
using testing::MatchesRegex;
using Files = std::map<std::string, std::string>;

struct CliRun {
  int status;
  std::string out, err;
};

// The milliseconds of a finish line and of a JSON end vary: they read as N. Nothing else changes.
std::string MaskTimes(const std::string& text) {
  static const std::regex Finish("^((Finished|Stopped|Checked)\\. [0-9]+ lines, [0-9]+k, )[0-9]+ms");
  static const std::regex JsonTime("(\"ms\":)[0-9]+");
  std::string masked;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    masked += std::regex_replace(std::regex_replace(line, Finish, "$1Nms", std::regex_constants::format_first_only),
                                 JsonTime, "$1N");
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return masked;
}

// The log a repair of input gives under the name shown (the path as given), with N for the milliseconds.
// strict as the program's: the set the build uses unless told (lax as delivered, strict in a
// TARNVEL_STRICT_MODE build).
std::string ModelLog(const std::string& input, const std::string& shown, bool strict = StrictMode) {
  std::string log;
  for (const std::string& line : model::FileLog(input, strict, shown, 0)) log += line + "\n";
  return MaskTimes(log);
}

std::string Repaired(const std::string& input, bool strict = StrictMode) { return model::RepairText(input, strict, "x").output; }

// Every file of folder, by name, with its bytes.
Files FolderFiles(const std::string& folder) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  }
  return files;
}

class CliTest : public testing::Test {
 protected:
  // Runs tarnvel-cli with arguments (already quoted for the shell; redirections allowed) in the scratch
  // folder; its standard output and error are caught outside it, so the folder holds only the files.
  CliRun Cli(const std::string& arguments) const {
    const std::string command = "cd '" + folder.path + "' && '" TARNVEL_CLI "' " + arguments + " >'" + streams.path +
                                "/out' 2>'" + streams.path + "/err'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(streams.path + "/out"),
            ReadFile(streams.path + "/err")};
  }
  std::string Read(const std::string& name) const { return ReadFile(folder.path + "/" + name); }
  // A scratch folder: its path, and a file of it written.
  struct Folder : posix_test::TempDir {
    std::string path = Path();
    std::string Write(const std::string& name, const std::string& bytes) const {
      posix_test::WriteFile(*this / name, bytes);
      return *this / name;
    }
  };
  Folder folder;
  Folder streams;
};

const std::string Bad = "1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n";  // one salvaged line
const std::string Junk = "junk\n1 1.2.3.4 c\n";                                       // one dropped line
const std::string Clean = "1 1.2.3.4 a\n2 1.1.1.1 b\n";
const std::string Padded = std::string("1 1.2.3.4 a\n") + std::string(8, '\0');       // a repair cuts the zeros
const std::string Marked = "\xEF\xBB\xBF# zone\n1 1.2.3.4 a\n";                             // a UTF-8 mark, then a bad line
const std::string Utf16("\xFF\xFE" "1\0 \0" "1\0.\0", 10);                              // no text: never touched
const std::string Strict = "1 1.2.3.4 a_b\n";                                           // bad only in the strict set
const std::string JunkAndBlanks = "junk\n\n\nx\n1 1.2.3.4 c\n";  // two lines dropped, with the empty lines after them

// One run of the program: the files before, the arguments, and what must hold after. out and err are
// exact once the milliseconds read N; after lists every file of the folder afterwards.
struct OptionCase {
  const char* name;
  Files before;
  std::string arguments;
  int status;
  std::string out;
  std::string err;
  Files after;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<OptionCase>& info) { return info.param.name; }

class CliOptionTest : public CliTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(CliOptionTest, Runs) {
  const OptionCase& c = GetParam();
  for (const auto& [name, bytes] : c.before) folder.Write(name, bytes);
  const CliRun run = Cli(c.arguments);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(MaskTimes(run.out), c.out);
  EXPECT_EQ(MaskTimes(run.err), c.err);
  EXPECT_EQ(FolderFiles(folder.path), c.after) << "the files afterwards, and nothing else in the folder";
}

const std::string Missing = "couldn't open file -- No such file or directory";
const std::string NotTextError = "tarnvel-cli: u.dns: not a text file, left as it was\n";
const std::string NoRecord = "; settings\r\n[fonts]\r\n\r\n[files]\r\nMAPI=1\r\n";  // every line bad, none a record
const std::string NoRecordNote = "no DNS record in the file, left as it was";

const OptionCase OptionCases[] = {
    {"InPlace", {{"a.dns", Bad}, {"c.dns", Junk}}, "a.dns c.dns", 0, ModelLog(Bad, "a.dns") + ModelLog(Junk, "c.dns"), "",
     {{"a.dns", Repaired(Bad)}, {"c.dns", Repaired(Junk)}}},
    {"OpeningNamesThePathAsGiven", {{"a.dns", Junk}}, "./a.dns", 0, ModelLog(Junk, "./a.dns"), "", {{"a.dns", Repaired(Junk)}}},
    {"FailureAlsoOnStandardError", {{"a.dns", Junk}}, "missing.dns a.dns", 1,
     "** missing.dns\n" + Missing + "\n" + ModelLog(Junk, "a.dns"), "tarnvel-cli: missing.dns: " + Missing + "\n",
     {{"a.dns", Repaired(Junk)}}},
    {"StrictShort", {{"s.dns", Strict}}, "-s s.dns", 0, ModelLog(Strict, "s.dns", true), "", {{"s.dns", Repaired(Strict, true)}}},
    {"StrictAfterTheFile", {{"s.dns", Strict}}, "s.dns --strict", 0, ModelLog(Strict, "s.dns", true), "",
     {{"s.dns", Repaired(Strict, true)}}},
    {"BuildsSetByDefault", {{"s.dns", Strict}}, "s.dns", 0, ModelLog(Strict, "s.dns"), "", {{"s.dns", Repaired(Strict)}}},
    {"DoubleDashEndsOptions", {{"-s", Junk}}, "-- -s", 0, ModelLog(Junk, "-s"), "", {{"-s", Repaired(Junk)}}},
    {"TitlesShort", {{"h.dns", Bad}}, "-t h.dns", 0, ModelLog(Bad, "h.dns"), "h.dns - 30%\nh.dns - 70%\nh.dns - 100%\nTarnvel\n",
     {{"h.dns", Repaired(Bad)}}},

    {"CheckCleanFile", {{"a.dns", Clean}}, "--check a.dns", 0, "** a.dns\nChecked. 2 lines, 0k, Nms, nothing changed\n", "",
     {{"a.dns", Clean}}},
    {"CheckBadLines", {{"a.dns", Bad}, {"c.dns", Clean}}, "-c a.dns c.dns", 1,
     "** a.dns\n2 5.6.7.8 bad name\r -- illegal space in dns name\nChecked. 3 lines, 0k, Nms, nothing changed\n"
     "** c.dns\nChecked. 2 lines, 0k, Nms, nothing changed\n",
     "", {{"a.dns", Bad}, {"c.dns", Clean}}},
    {"CheckZeroPaddingWouldBeCut", {{"p.dns", Padded}}, "-c p.dns", 1, "** p.dns\nChecked. 1 lines, 0k, Nms, nothing changed\n", "",
     {{"p.dns", Padded}}},
    {"CheckCannotCheck", {{"a.dns", Bad}, {"e.dns", ""}}, "-c a.dns missing.dns e.dns", 2,
     "** a.dns\n2 5.6.7.8 bad name\r -- illegal space in dns name\nChecked. 3 lines, 0k, Nms, nothing changed\n"
     "** missing.dns\n" + Missing + "\n** e.dns\ncouldn't map file -- the file is empty\n",
     "tarnvel-cli: missing.dns: " + Missing + "\ntarnvel-cli: e.dns: couldn't map file -- the file is empty\n",
     {{"a.dns", Bad}, {"e.dns", ""}}},

    {"BackupDefaultSuffix", {{"a.dns", Bad}}, "-b a.dns", 0, ModelLog(Bad, "a.dns"), "", {{"a.dns", Repaired(Bad)}, {"a.dns.bak", Bad}}},
    {"BackupShortSuffix", {{"a.dns", Bad}}, "-b.orig a.dns", 0, ModelLog(Bad, "a.dns"), "",
     {{"a.dns", Repaired(Bad)}, {"a.dns.orig", Bad}}},
    {"BackupLongSuffix", {{"a.dns", Bad}}, "--backup=~ a.dns", 0, ModelLog(Bad, "a.dns"), "",
     {{"a.dns", Repaired(Bad)}, {"a.dns~", Bad}}},
    {"BackupReplacesAnOldOne", {{"a.dns", Bad}, {"a.dns.bak", "old"}}, "--backup a.dns", 0, ModelLog(Bad, "a.dns"), "",
     {{"a.dns", Repaired(Bad)}, {"a.dns.bak", Bad}}},
    {"BackupOnlyOfFilesThatChange", {{"a.dns", Clean}, {"p.dns", Padded}}, "-b a.dns p.dns", 0,
     ModelLog(Clean, "a.dns") + ModelLog(Padded, "p.dns"), "", {{"a.dns", Clean}, {"p.dns", Repaired(Padded)}, {"p.dns.bak", Padded}}},
    {"BackupOptionalArgumentIsNoFile", {{"a.dns", Junk}}, "-b a.dns", 0, ModelLog(Junk, "a.dns"), "",
     {{"a.dns", Repaired(Junk)}, {"a.dns.bak", Junk}}},

    {"OutputLeavesTheFile", {{"a.dns", Bad}}, "-o out.dns a.dns", 0, ModelLog(Bad, "a.dns"), "",
     {{"a.dns", Bad}, {"out.dns", Repaired(Bad)}}},
    {"OutputReplacesOut", {{"a.dns", Junk}, {"out.dns", "old text\n"}}, "a.dns --output=out.dns", 0, ModelLog(Junk, "a.dns"), "",
     {{"a.dns", Junk}, {"out.dns", Repaired(Junk)}}},
    {"OutputOfACleanFileIsACopy", {{"a.dns", Clean}}, "-o out.dns a.dns", 0, ModelLog(Clean, "a.dns"), "",
     {{"a.dns", Clean}, {"out.dns", Clean}}},
    {"OutputFailureLeavesOut", {{"e.dns", ""}, {"out.dns", "old text\n"}}, "-o out.dns e.dns", 1,
     "** e.dns\ncouldn't map file -- the file is empty\n", "tarnvel-cli: e.dns: couldn't map file -- the file is empty\n",
     {{"e.dns", ""}, {"out.dns", "old text\n"}}},
    {"OutputToStandardOutput", {{"a.dns", Bad}}, "-o - a.dns", 0, Repaired(Bad), ModelLog(Bad, "a.dns"), {{"a.dns", Bad}}},
    {"OutputToDevStdout", {{"a.dns", Junk}}, "-o /dev/stdout a.dns", 0, Repaired(Junk), ModelLog(Junk, "a.dns"), {{"a.dns", Junk}}},
    {"StandardInputToStandardOutput", {{"in.dns", Bad}}, "- < in.dns", 0, Repaired(Bad), ModelLog(Bad, "-"), {{"in.dns", Bad}}},
    {"DevStdinIsNeverReopened", {{"in.dns", Junk}}, "/dev/stdin < in.dns", 0, Repaired(Junk), ModelLog(Junk, "/dev/stdin"),
     {{"in.dns", Junk}}},
    {"StandardInputToOut", {{"in.dns", Junk}}, "-o out.dns - < in.dns", 0, ModelLog(Junk, "-"), "",
     {{"in.dns", Junk}, {"out.dns", Repaired(Junk)}}},
    {"StandardInputChecked", {{"in.dns", Junk}}, "-c - < in.dns", 1,
     "** -\njunk\n -- missing number at start\nChecked. 2 lines, 0k, Nms, nothing changed\n", "", {{"in.dns", Junk}}},
    // A filter of no records: empty input is an empty text, and a text of empty lines loses nothing.
    {"EmptyStandardInput", {}, "- < /dev/null", 0, "", "** -\nFinished. 0 lines, 0k, Nms\n", {}},
    {"EmptyStandardInputToOut", {{"out.dns", "old\n"}}, "-o out.dns - < /dev/null", 0, "** -\nFinished. 0 lines, 0k, Nms\n", "",
     {{"out.dns", ""}}},
    {"EmptyLinesFromStandardInput", {{"in.dns", "\n\r\n\n"}}, "- < in.dns", 0, "\n\r\n\n", "** -\nFinished. 3 lines, 0k, Nms\n",
     {{"in.dns", "\n\r\n\n"}}},
    {"EmptyFileToOutStaysAFailure", {{"e.dns", ""}}, "-o out.dns e.dns", 1, "** e.dns\ncouldn't map file -- the file is empty\n",
     "tarnvel-cli: e.dns: couldn't map file -- the file is empty\n", {{"e.dns", ""}}},
    {"OutputOfAFolder", {{"out.dns", "old\n"}}, "-o out.dns .", 1, "** .\ncouldn't open file -- is a folder\n",
     "tarnvel-cli: .: couldn't open file -- is a folder\n", {{"out.dns", "old\n"}}},
    {"OutputIntoAFolder", {{"a.dns", Junk}}, "-o . a.dns", 1, "** a.dns\ncouldn't write output file -- is a folder\n",
     "tarnvel-cli: a.dns: couldn't write output file -- is a folder\n", {{"a.dns", Junk}}},

    // A UTF-8 mark stays through every way in and out; what is not text is left as it was by each.
    {"Utf8MarkInPlace", {{"m.dns", Marked}}, "m.dns", 0, ModelLog(Marked, "m.dns"), "", {{"m.dns", Repaired(Marked)}}},
    {"Utf8MarkToOut", {{"m.dns", Marked}}, "-o out.dns m.dns", 0, ModelLog(Marked, "m.dns"), "",
     {{"m.dns", Marked}, {"out.dns", "\xEF\xBB\xBF" "1 1.2.3.4 a\n"}}},
    {"Utf8MarkFromStandardInput", {{"m.dns", Marked}}, "- < m.dns", 0, "\xEF\xBB\xBF" "1 1.2.3.4 a\n", ModelLog(Marked, "-"),
     {{"m.dns", Marked}}},
    {"Utf8MarkChecked", {{"m.dns", Marked}}, "-c m.dns", 1,
     "** m.dns\n# zone\n -- missing number at start\nChecked. 2 lines, 0k, Nms, nothing changed\n", "", {{"m.dns", Marked}}},
    {"NotTextInPlace", {{"u.dns", Utf16}}, "u.dns", 1, "** u.dns\nnot a text file, left as it was\n", NotTextError,
     {{"u.dns", Utf16}}},
    {"NotTextChecked", {{"u.dns", Utf16}}, "-c u.dns", 2, "** u.dns\nnot a text file, left as it was\n", NotTextError,
     {{"u.dns", Utf16}}},
    {"NotTextBackedUpNever", {{"u.dns", Utf16}}, "-b u.dns", 1, "** u.dns\nnot a text file, left as it was\n", NotTextError,
     {{"u.dns", Utf16}}},
    {"NotTextToOut", {{"u.dns", Utf16}}, "-o out.dns u.dns", 1, "** u.dns\nnot a text file, left as it was\n", NotTextError,
     {{"u.dns", Utf16}}},
    {"NotTextQuietStillSaid", {{"u.dns", Utf16}}, "-q u.dns", 1, "** u.dns\nnot a text file, left as it was\n", NotTextError,
     {{"u.dns", Utf16}}},

    // A text with no record, which the repair would empty, is no DNS file: left as it was by each way in.
    {"NoRecordInPlace", {{"w.ini", NoRecord}}, "w.ini", 1, "** w.ini\n" + NoRecordNote + "\n", "tarnvel-cli: w.ini: " + NoRecordNote + "\n",
     {{"w.ini", NoRecord}}},
    {"NoRecordChecked", {{"w.ini", NoRecord}}, "-c w.ini", 2, "** w.ini\n" + NoRecordNote + "\n", "tarnvel-cli: w.ini: " + NoRecordNote + "\n",
     {{"w.ini", NoRecord}}},
    {"NoRecordBackedUpNever", {{"w.ini", NoRecord}}, "-b w.ini", 1, "** w.ini\n" + NoRecordNote + "\n",
     "tarnvel-cli: w.ini: " + NoRecordNote + "\n", {{"w.ini", NoRecord}}},
    {"NoRecordToOut", {{"w.ini", NoRecord}}, "-o out.dns w.ini", 1, "** w.ini\n" + NoRecordNote + "\n",
     "tarnvel-cli: w.ini: " + NoRecordNote + "\n", {{"w.ini", NoRecord}}},
    {"NoRecordFromStandardInput", {{"w.ini", NoRecord}}, "- < w.ini", 1, "", "** -\n" + NoRecordNote + "\n", {{"w.ini", NoRecord}}},
    {"OneSalvagedLineIsARecord", {{"s.dns", "# zone\n1 1.2.3.4 bad name\n"}}, "s.dns", 0,
     "** s.dns\n# zone\n -- missing number at start\n1 1.2.3.4 bad name\n -- illegal space in dns name\nFinished. 2 lines, 0k, Nms\n", "",
     {{"s.dns", "1 1.2.3.4 *\n"}}},
    {"OtherDevicePathsAreRefused", {}, "/dev/null", 1, "** /dev/null\ncouldn't open file -- a device path is never opened for writing\n",
     "tarnvel-cli: /dev/null: couldn't open file -- a device path is never opened for writing\n", {}},

    {"QuietSaysNothingOfGoodRuns", {{"a.dns", Bad}, {"c.dns", Clean}}, "-q a.dns c.dns", 0, "", "",
     {{"a.dns", Repaired(Bad)}, {"c.dns", Clean}}},
    {"QuietStillReportsFailures", {{"a.dns", Bad}}, "--quiet a.dns missing.dns", 1, "** missing.dns\n" + Missing + "\n",
     "tarnvel-cli: missing.dns: " + Missing + "\n", {{"a.dns", Repaired(Bad)}}},

    {"Json", {{"a.dns", Bad}, {"c.dns", Junk}}, "--json a.dns c.dns missing.dns", 1,
     "{\"file\":\"a.dns\",\"file_encoding\":\"utf-8\",\"event\":\"open\"}\n"
     "{\"file\":\"a.dns\",\"file_encoding\":\"utf-8\",\"event\":\"bad_line\",\"excerpt\":\"2 5.6.7.8 bad name\\u000d\","
     "\"reason\":\"illegal space in dns name\",\"salvaged\":\"2 5.6.7.8 *\\u000d\\u000a\","
     "\"text\":\"2 5.6.7.8 bad name\\u000d -- illegal space in dns name\"}\n"
     "{\"file\":\"a.dns\",\"file_encoding\":\"utf-8\",\"event\":\"finished\",\"lines\":3,\"size\":49,\"ms\":N,\"changes\":true}\n"
     "{\"file\":\"c.dns\",\"file_encoding\":\"utf-8\",\"event\":\"open\"}\n"
     "{\"file\":\"c.dns\",\"file_encoding\":\"utf-8\",\"event\":\"bad_line\",\"excerpt\":\"junk\\u000a\","
     "\"reason\":\"missing number at start\",\"salvaged\":null,\"text\":\"junk\\u000a -- missing number at start\"}\n"
     "{\"file\":\"c.dns\",\"file_encoding\":\"utf-8\",\"event\":\"finished\",\"lines\":2,\"size\":17,\"ms\":N,\"changes\":true}\n"
     "{\"file\":\"missing.dns\",\"file_encoding\":\"utf-8\",\"event\":\"open\"}\n"
     "{\"file\":\"missing.dns\",\"file_encoding\":\"utf-8\",\"event\":\"failure\",\"step\":\"couldn't open file\","
     "\"error\":\"No such file or directory\",\"text\":\"couldn't open file -- No such file or directory\"}\n",
     "tarnvel-cli: missing.dns: " + Missing + "\n", {{"a.dns", Repaired(Bad)}, {"c.dns", Repaired(Junk)}}},
    {"JsonNameThatIsNoUtf8", {{"\xff.dns", Clean}}, "--json -c \"$(printf '\\377.dns')\"", 0,
     "{\"file\":\"\\u00ff.dns\",\"file_encoding\":\"bytes\",\"event\":\"open\"}\n"
     "{\"file\":\"\\u00ff.dns\",\"file_encoding\":\"bytes\",\"event\":\"checked\",\"lines\":2,\"size\":24,\"ms\":N,\"changes\":false}\n",
     "", {{"\xff.dns", Clean}}},
    {"JsonQuiet", {{"a.dns", Clean}}, "--json -q a.dns", 0, "", "", {{"a.dns", Clean}}},
    {"JsonNoRecord", {{"w.ini", NoRecord}}, "--json w.ini", 1,
     "{\"file\":\"w.ini\",\"file_encoding\":\"utf-8\",\"event\":\"open\"}\n"
     "{\"file\":\"w.ini\",\"file_encoding\":\"utf-8\",\"event\":\"note\",\"note\":\"no_record\","
     "\"text\":\"no DNS record in the file, left as it was\"}\n",
     "tarnvel-cli: w.ini: " + NoRecordNote + "\n", {{"w.ini", NoRecord}}},

    // Names are read as UTF-8: what would turn or break a line shows as \u, a byte that is no UTF-8 as \x.
    {"NameReadAsUtf8", {{"\xE9\xE2\x80\xAE\xC2\x85.dns", Junk}}, "\"$(printf '\\351\\342\\200\\256\\302\\205.dns')\"", 0,
     ModelLog(Junk, "\\xE9\\u202E\\u0085.dns"), "", {{"\xE9\xE2\x80\xAE\xC2\x85.dns", Repaired(Junk)}}},
    {"FailureNamesReadAsUtf8", {}, "\"$(printf 'caf\\351\\342\\200\\250.dns')\"", 1,
     "** caf\\xE9\\u2028.dns\n" + Missing + "\n", "tarnvel-cli: caf\\xE9\\u2028.dns: " + Missing + "\n", {}},
};
INSTANTIATE_TEST_SUITE_P(Options, CliOptionTest, testing::ValuesIn(OptionCases), CaseName);

// --summary: the counts from the events of each file, as one line on standard error or the JSON log's
// last object. Bad holds one salvaged line, Junk one dropped, JunkAndBlanks two dropped with three LFs.
const Files SummaryFiles = {{"a.dns", Bad}, {"c.dns", Junk}, {"j.dns", JunkAndBlanks}, {"k.dns", Clean},
                            {"u.dns", Utf16}, {"w.ini", NoRecord}};
const Files SummaryRepaired = {{"a.dns", Repaired(Bad)}, {"c.dns", Repaired(Junk)}, {"j.dns", Repaired(JunkAndBlanks)},
                               {"k.dns", Clean}, {"u.dns", Utf16}, {"w.ini", NoRecord}};
const std::string SummaryFailures = "tarnvel-cli: missing.dns: " + Missing + "\n" + NotTextError + "tarnvel-cli: w.ini: " +
                                    NoRecordNote + "\n";
const std::string SummaryFailureLog = "** missing.dns\n" + Missing + "\n** u.dns\nnot a text file, left as it was\n** w.ini\n" +
                                      NoRecordNote + "\n";
const std::string SummaryArguments = "a.dns c.dns j.dns k.dns missing.dns u.dns w.ini";

const OptionCase SummaryCases[] = {
    {"Repairs", SummaryFiles, "--summary " + SummaryArguments, 1,
     ModelLog(Bad, "a.dns") + ModelLog(Junk, "c.dns") + ModelLog(JunkAndBlanks, "j.dns") + ModelLog(Clean, "k.dns") +
         SummaryFailureLog,
     SummaryFailures + "7 files: 3 repaired, 1 clean, 3 failed; 3 lines removed, 1 salvaged\n", SummaryRepaired},
    {"QuietKeepsIt", SummaryFiles, "-q " + SummaryArguments + " --summary", 1, SummaryFailureLog,
     SummaryFailures + "7 files: 3 repaired, 1 clean, 3 failed; 3 lines removed, 1 salvaged\n", SummaryRepaired},
    {"OneFile", {{"k.dns", Clean}}, "-q --summary k.dns", 0, "", "1 file: 0 repaired, 1 clean, 0 failed; 0 lines removed, 0 salvaged\n",
     {{"k.dns", Clean}}},
    {"Check", SummaryFiles, "-q -c --summary " + SummaryArguments, 2, SummaryFailureLog,
     SummaryFailures + "7 files: 3 would change, 1 clean, 3 cannot be checked\n", SummaryFiles},
    {"AfterTheLogOfAFilter", {{"in.dns", JunkAndBlanks}}, "--summary - < in.dns", 0, Repaired(JunkAndBlanks),
     ModelLog(JunkAndBlanks, "-") + "1 file: 1 repaired, 0 clean, 0 failed; 2 lines removed, 0 salvaged\n", {{"in.dns", JunkAndBlanks}}},
    {"FailedOutputRemovesNothing", {{"a.dns", Bad}}, "-q --summary -o . a.dns", 1, "** a.dns\ncouldn't write output file -- is a folder\n",
     "tarnvel-cli: a.dns: couldn't write output file -- is a folder\n"
     "1 file: 0 repaired, 0 clean, 1 failed; 0 lines removed, 0 salvaged\n", {{"a.dns", Bad}}},
    {"Json", SummaryFiles, "--json -q --summary a.dns j.dns k.dns u.dns", 1,
     "{\"file\":\"u.dns\",\"file_encoding\":\"utf-8\",\"event\":\"open\"}\n"
     "{\"file\":\"u.dns\",\"file_encoding\":\"utf-8\",\"event\":\"note\",\"note\":\"not_text\","
     "\"text\":\"not a text file, left as it was\"}\n"
     "{\"event\":\"summary\",\"files\":4,\"repaired\":2,\"clean\":1,\"failed\":1,\"removed\":2,\"salvaged\":1}\n",
     NotTextError, {{"a.dns", Repaired(Bad)}, {"c.dns", Junk}, {"j.dns", Repaired(JunkAndBlanks)}, {"k.dns", Clean},
                    {"u.dns", Utf16}, {"w.ini", NoRecord}}},
    {"JsonCheck", {{"a.dns", Bad}, {"k.dns", Clean}}, "--json -q -c --summary a.dns k.dns missing.dns", 2,
     "{\"file\":\"missing.dns\",\"file_encoding\":\"utf-8\",\"event\":\"open\"}\n"
     "{\"file\":\"missing.dns\",\"file_encoding\":\"utf-8\",\"event\":\"failure\",\"step\":\"couldn't open file\","
     "\"error\":\"No such file or directory\",\"text\":\"couldn't open file -- No such file or directory\"}\n"
     "{\"event\":\"summary\",\"files\":3,\"would_change\":1,\"clean\":1,\"cannot_check\":1,\"removed\":0,\"salvaged\":1}\n",
     "tarnvel-cli: missing.dns: " + Missing + "\n", {{"a.dns", Bad}, {"k.dns", Clean}}},
};
INSTANTIATE_TEST_SUITE_P(Summary, CliOptionTest, testing::ValuesIn(SummaryCases), CaseName);

// A usage error: one line and the hint on standard error, nothing on standard output, exit 2, no file touched.
struct UsageCase {
  const char* name;
  std::string arguments;
  std::string message;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
std::string UsageName(const testing::TestParamInfo<UsageCase>& info) { return info.param.name; }

class CliUsageTest : public CliTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsageTest, RefusesAndTouchesNothing) {
  folder.Write("a.dns", Junk);
  folder.Write("b.dns", Junk);
  const CliRun run = Cli(GetParam().arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tarnvel-cli: " + GetParam().message + "\nTry 'tarnvel-cli --help'.\n");
  EXPECT_EQ(FolderFiles(folder.path), (Files{{"a.dns", Junk}, {"b.dns", Junk}}));
}

const UsageCase UsageCases[] = {
    {"NoFile", "", "no FILE given"},
    {"NoFileAfterOptions", "-s --titles", "no FILE given"},
    {"UnknownLongOption", "a.dns --fast", "unknown option '--fast'"},
    {"UnknownShortOption", "-x a.dns", "unknown option '-x'"},
    {"UnknownOptionShownEscaped", "'--bogus\x1b[2J' a.dns", "unknown option '--bogus\\033[2J'"},
    {"BackupSuffixWithAFolder", "--backup=/../x a.dns", "the backup suffix holds a folder separator: the backup always stands beside its file"},
    {"OutputWithoutArgument", "a.dns -o", "option '-o' needs an argument"},
    {"CheckWithBackup", "-c -b a.dns", "--check changes nothing: it takes no --backup or --output"},
    {"CheckWithOutput", "-c -o out.dns a.dns", "--check changes nothing: it takes no --backup or --output"},
    {"BackupWithOutput", "-b -o out.dns a.dns", "--backup and --output do not go together: with --output FILE stays as it is"},
    {"OutputWithTwoFiles", "-o out.dns a.dns b.dns", "--output takes one FILE"},
    {"EmptyBackupSuffix", "--backup= a.dns", "the backup suffix is empty"},
    {"OutputToADevice", "-o /dev/null a.dns", "OUT names a device, where no file is ever made: '-o -' writes to standard output"},
};
INSTANTIATE_TEST_SUITE_P(Usage, CliUsageTest, testing::ValuesIn(UsageCases), UsageName);

TEST_F(CliTest, HelpAndVersionOnStandardOutput) {
  for (const char* help : {"-h", "--help"}) {
    const CliRun run = Cli(help);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, testing::StartsWith("Usage: tarnvel-cli [OPTION]... FILE...\n"));
    EXPECT_THAT(run.out, HasSubstr("  -c, --check "));
    EXPECT_THAT(run.out, HasSubstr("      --summary "));
    EXPECT_EQ(run.err, "");
    size_t start = 0;
    for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 80u) << "within 80 columns: " << run.out.substr(start, end - start);
    }
    EXPECT_EQ(start, run.out.size()) << "every line ends in LF";
  }
  for (const char* version : {"-V", "--version"}) {
    const CliRun run = Cli(version);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, MatchesRegex("tarnvel-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  }
}

// --check opens the file read-only: the bytes and the modification time stay, even for a file nobody may write.
TEST_F(CliTest, CheckLeavesBytesAndTimeUntouched) {
  const std::string path = folder.Write("a.dns", Bad);
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const CliRun run = Cli("--check a.dns");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr("Checked. 3 lines"));
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(status.st_mtim.tv_nsec, 0);
  EXPECT_EQ(Read("a.dns"), Bad);
}

// The backup is the file as it was, with its permissions and times.
TEST_F(CliTest, BackupKeepsModeAndTimes) {
  const std::string path = folder.Write("a.dns", Bad);
  const timespec old[2] = {{1000000000, 5000}, {1100000000, 7000}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(Cli("-b a.dns").status, 0);
  struct stat backup {};
  ASSERT_EQ(stat((path + ".bak").c_str(), &backup), 0);
  EXPECT_EQ(backup.st_mode & 07777, 0640u);
  EXPECT_EQ(backup.st_mtim.tv_sec, 1100000000);
  EXPECT_EQ(backup.st_mtim.tv_nsec, 7000);
  EXPECT_EQ(Read("a.dns.bak"), Bad);
  EXPECT_EQ(Read("a.dns"), Repaired(Bad));
}

// When the copy cannot be made, the file stays as it was and the next one is repaired.
TEST_F(CliTest, FailedBackupLeavesTheFile) {
  folder.Write("a.dns", Bad);
  folder.Write("c.dns", Junk);
  ASSERT_EQ(mkdir((folder.path + "/a.dns.bak").c_str(), 0755), 0);
  const CliRun run = Cli("-b a.dns c.dns");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(MaskTimes(run.out), "** a.dns\ncouldn't back up file -- Is a directory\n" + ModelLog(Junk, "c.dns"));
  EXPECT_EQ(run.err, "tarnvel-cli: a.dns: couldn't back up file -- Is a directory\n");
  EXPECT_EQ(Read("a.dns"), Bad);
  EXPECT_EQ(Read("c.dns"), Repaired(Junk));
}

// A log that cannot be written: said once on standard error, exit 1, and every file still repaired.
TEST_F(CliTest, LogWriteErrorIsReportedOnceAndRepairsGoOn) {
  folder.Write("a.dns", Bad);
  folder.Write("c.dns", Junk);
  const std::string command = "cd '" + folder.path + "' && '" TARNVEL_CLI "' a.dns c.dns >/dev/full 2>'" + streams.path + "/err'";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFile(streams.path + "/err"), "tarnvel-cli: couldn't write the log -- No space left on device\n");
  EXPECT_EQ(Read("a.dns"), Repaired(Bad));
  EXPECT_EQ(Read("c.dns"), Repaired(Junk));
}

// Names that reach the file standard input stands for, however they are spelled, are refused: the shell
// opened that file read-only. A file in an ordinary folder below /dev is repaired as any other.
TEST_F(CliTest, DescriptorAliasesAreRefusedWhateverTheirSpelling) {
  folder.Write("in.dns", Junk);
  const std::string input = folder.path + "/in.dns";
  for (const std::string& place : {std::string("cd /dev && '" TARNVEL_CLI "' stdin"),
                                   std::string("cd /proc/self && '" TARNVEL_CLI "' fd/0"),
                                   std::string("'" TARNVEL_CLI "' /dev/fd/../stdin"),
                                   std::string("'" TARNVEL_CLI "' /proc/self/fd/0")}) {
    const std::string command = place + " <'" + input + "' >/dev/null 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1) << place;
    EXPECT_EQ(Read("in.dns"), Junk) << place;
  }
}

TEST_F(CliTest, FilesInAFolderBelowDevAreRepaired) {
  if (access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm to write in";
  const std::string path = "/dev/shm/tarnvel-cli-test-" + std::to_string(getpid()) + ".dns";
  WriteFile(path, Junk);
  const std::string command = "'" TARNVEL_CLI "' '" + path + "' >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  EXPECT_EQ(ReadFile(path), Repaired(Junk));
  (void)unlink(path.c_str());  // a scratch file: nothing to report if it is gone already
}

// With a standard stream closed, the DNS file must not take its number: every file ends exactly repaired.
TEST_F(CliTest, ClosedStandardStreamsNeverBecomeTheFile) {
  const std::string big = [] {
    std::string text;
    for (int i = 0; i < 6000; ++i) text += std::to_string(i) + " 1.2.3.4 host" + (i % 7 == 0 ? " bad" : "") + "\n";
    return text;
  }();
  for (const char* closing : {"<&-", ">&-", "2>&-"}) {
    SCOPED_TRACE(closing);
    folder.Write("a.dns", big);
    const std::string command = "cd '" + folder.path + "' && '" TARNVEL_CLI "' --titles a.dns </dev/null >/dev/null 2>/dev/null " + closing;
    (void)std::system(command.c_str());  // the status says nothing here: a closed stream may be a write error
    EXPECT_EQ(Read("a.dns"), Repaired(big));
  }
}

// A name or an excerpt can hold anything: nothing of it may forge a line or reach a terminal raw.
// Each holds C0 controls, a C1 control (CSI, NEL), a line separator or an override, and a byte of no UTF-8.
const std::string HostileName = "ok.dns\nFinished. 2 lines, 0k, 0ms\n\x1b]0;owned\a** zone\xC2\x85\xE2\x80\xA8\xFF.dns";
const std::string HostileNameEscaped =
    "ok.dns\\nFinished. 2 lines, 0k, 0ms\\n\\033]0;owned\\a** zone\\u0085\\u2028\\xFF.dns";
const std::string HostileLine = "x\x1b[2J\xC2\x9B" "31m\xE2\x80\xAE\xFF\x1b]0;title\aFinished. 9 lines, 0k, 0ms\r\n1 1.2.3.4 a\r\n";
const std::string HostileExcerpt = "x\x1b[2J\xC2\x9B" "31m\xE2\x80\xAE\xFF\x1b]0;title\aFinished. 9 lines, 0k, 0ms\r";
const std::string HostileExcerptEscaped = "x\\033[2J\\u009B31m\\u202E\\xFF\\033]0;title\\aFinished. 9 lines, 0k, 0ms\\r";

TEST_F(CliTest, HostileNameAndExcerptIntoAPipe) {
  folder.Write(HostileName, HostileLine);
  const CliRun run =
      Cli("--titles \"$(printf 'ok.dns\\nFinished. 2 lines, 0k, 0ms\\n\\033]0;owned\\a** zone\\302\\205\\342\\200\\250\\377.dns')\" missing");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(MaskTimes(run.out), "** " + HostileNameEscaped + "\n" + HostileExcerpt + " -- missing number at start\n" +
                                    "Finished. 2 lines, 0k, Nms\n** missing\n" + Missing + "\n")
      << "the name escaped; the excerpt byte for byte, as the log always had it";
  EXPECT_EQ(run.err, HostileNameEscaped + " - 80%\n" + HostileNameEscaped + " - 100%\nTarnvel\n"
                     "tarnvel-cli: missing: " + Missing + "\n");
  EXPECT_EQ(Read(HostileName), Repaired(HostileLine));
}

// Runs tarnvel-cli in folder on a pseudo-terminal that passes bytes as they are (no LF to CR LF), so
// both streams reach the terminal exactly as written, with TERM set to term (unset for null). Returns
// all the terminal got and the status.
CliRun CliOnTerminal(const std::string& folder, const std::vector<std::string>& arguments, const char* term = "xterm") {
  termios raw{};
  cfmakeraw(&raw);
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, &raw, nullptr);
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(120);
    if (term != nullptr ? setenv("TERM", term, 1) != 0 : unsetenv("TERM") != 0) _exit(122);
    std::vector<char*> argv{const_cast<char*>(TARNVEL_CLI)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(TARNVEL_CLI, argv.data());
    _exit(121);
  }
  CliRun run{-1, "", ""};
  if (child < 0) return run;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO once the child has gone and closed its side
    run.out.append(buffer, static_cast<size_t>(got));
  }
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST_F(CliTest, HostileNameAndExcerptOnATerminal) {
  folder.Write(HostileName, HostileLine);
  const CliRun run = CliOnTerminal(folder.path, {"--titles", HostileName});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(MaskTimes(run.out), "** " + HostileNameEscaped + "\n" + HostileExcerptEscaped + " -- missing number at start\n" +
                                    HostileNameEscaped + " - 80%\n" + HostileNameEscaped + " - 100%\n" +
                                    "Finished. 2 lines, 0k, Nms\nTarnvel\n")
      << "each message one line, every control visible";
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
  EXPECT_EQ(Read(HostileName), Repaired(HostileLine));
}

// On a terminal the live progress line is drawn and erased around the log; the failure is not repeated.
TEST_F(CliTest, FailureOnATerminalIsSaidOnce) {
  const CliRun run = CliOnTerminal(folder.path, {"missing.dns"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "** missing.dns\n" + Missing + "\n");
}

// The live progress line on a terminal, drawn over itself and erased before each log line: with ESC [ K
// where TERM names a terminal, with spaces where it names none or a dumb one.
struct TerminalCase {
  const char* name;
  const char* term;  // null: unset
  std::string shown;  // all the terminal gets
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class CliTerminalTest : public CliTest, public testing::WithParamInterface<TerminalCase> {};

TEST_P(CliTerminalTest, ProgressLineIsErasedAsTheTerminalTakesIt) {
  folder.Write("h.dns", Bad);
  const CliRun run = CliOnTerminal(folder.path, {"h.dns"}, GetParam().term);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(std::regex_replace(run.out, std::regex("(0k, )[0-9]+ms"), "$1Nms"), GetParam().shown);
  EXPECT_EQ(Read("h.dns"), Repaired(Bad));
}

// Bad's second line is bad: the progress line of 30% is erased before its log line, and the one of 100%
// (as long as the erase must be) before the finish line.
const std::string ErasedWithSequences =
    "** h.dns\n\rh.dns - 30%\x1b[K\r\x1b[K2 5.6.7.8 bad name\\r -- illegal space in dns name\n"
    "\rh.dns - 70%\x1b[K\rh.dns - 100%\x1b[K\r\x1b[KFinished. 3 lines, 0k, Nms\n";
const std::string ErasedWithSpaces =
    "** h.dns\n\rh.dns - 30%\r           \r2 5.6.7.8 bad name\\r -- illegal space in dns name\n"
    "\rh.dns - 70%\rh.dns - 100%\r            \rFinished. 3 lines, 0k, Nms\n";
const TerminalCase TerminalCases[] = {
    {"Xterm", "xterm-256color", ErasedWithSequences},
    {"Dumb", "dumb", ErasedWithSpaces},
    {"Unset", nullptr, ErasedWithSpaces},
    {"Empty", "", ErasedWithSpaces},
};
std::string TerminalName(const testing::TestParamInfo<TerminalCase>& param) { return param.param.name; }
INSTANTIATE_TEST_SUITE_P(Term, CliTerminalTest, testing::ValuesIn(TerminalCases), TerminalName);

// tarnvel-cli started as a child of its own, with its log on a pipe or nowhere, and the file size
// limit and the dispositions of signals as a shell would leave them (SIGXFSZ and SIGPIPE at their
// defaults), so the program must set up what it needs itself.
struct Child {
  pid_t pid = -1;
  int log = -1;  // the read end of the log pipe; -1 when the log has no reader
};

Child StartCli(const std::string& folder, const std::vector<std::string>& files, bool logReader, rlim_t sizeLimit = RLIM_INFINITY) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) ADD_FAILURE() << "pipe";
  if (!logReader) close(pipeEnds[0]);  // no reader at all: every write meets a closed pipe
  const pid_t pid = fork();
  if (pid == 0) {
    if (logReader) close(pipeEnds[0]);
    dup2(pipeEnds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    for (int number : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
    const rlimit limit{sizeLimit, sizeLimit};
    if (chdir(folder.c_str()) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(TARNVEL_CLI)};
    for (const std::string& file : files) argv.push_back(const_cast<char*>(file.c_str()));
    argv.push_back(nullptr);
    execv(TARNVEL_CLI, argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  return {pid, logReader ? pipeEnds[0] : -1};
}

std::string ReadToEnd(int fd) {
  std::string all;
  char buffer[65536];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got > 0) all.append(buffer, static_cast<size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  close(fd);
  return all;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Until the log pipe holds all but its last page: the program has then written its first buffer of log
// and is in the middle of its pass, for its log is far longer than the pipe, and it cannot end the pass
// without writing more, which waits for this reader.
bool WaitForFullPipe(int fd) {
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  for (int i = 0; i < 10000; ++i) {
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) == 0 && queued > capacity - 4096) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // waits for a state, not for a time
  }
  return false;
}

// A file of bad lines, each logged: 20,000 lines of which each is salvaged.
std::string BadNames(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + " 10.0.0." + std::to_string(i % 250) + " bad name\n";
  return text;
}

// Salvaged lines one byte longer than the lines they replace: the output must grow from the first.
std::string Growing(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + " 10.0.0.1 \n";
  return text;
}

struct StopCase {
  const char* name;
  int signal;
};

class CliStopTest : public testing::TestWithParam<StopCase> {
 protected:
  posix_test::TempDir folder;
};

// A stop signal during the pass: the file is repaired up to a line boundary and kept as it was after it,
// the next file is not started, the log says so, the exit status is 128 + the signal's number; repairing
// the stopped file again gives exactly the bytes of one repair without a stop.
TEST_P(CliStopTest, StopsAtALineBoundaryAndStartsNoOtherFile) {
  const std::string input = BadNames(20000);
  const std::string path = folder / "a.dns";
  WriteFile(path, input);
  WriteFile(folder / "b.dns", "junk\n");
  const Child child = StartCli(folder.Path(), {"a.dns", "b.dns"}, true);
  ASSERT_TRUE(WaitForFullPipe(child.log));
  ASSERT_EQ(kill(child.pid, GetParam().signal), 0);
  const std::string log = ReadToEnd(child.log);
  EXPECT_EQ(WaitForExit(child.pid), 128 + GetParam().signal);

  std::smatch finish;
  ASSERT_TRUE(std::regex_search(log, finish, std::regex("\nstopped, the rest is kept as it was\nStopped\\. ([0-9]+) lines, [0-9]+k, [0-9]+ms\n$")))
      << log.substr(log.size() > 300 ? log.size() - 300 : 0);
  EXPECT_EQ(log.find("** b.dns"), std::string::npos);
  EXPECT_EQ(ReadFile(folder / "b.dns"), "junk\n");
  const size_t lines = std::stoul(finish[1]);
  EXPECT_GT(lines, 0u);
  EXPECT_LT(lines, 20000u);
  size_t boundary = 0;
  for (size_t i = 0; i < lines; ++i) boundary = input.find('\n', boundary) + 1;
  const std::string stopped = ReadFile(path);
  EXPECT_EQ(stopped, model::RepairText(input.substr(0, boundary), false, "a.dns").output + input.substr(boundary));

  const Child again = StartCli(folder.Path(), {"a.dns"}, true);
  (void)ReadToEnd(again.log);
  EXPECT_EQ(WaitForExit(again.pid), 0);
  EXPECT_EQ(ReadFile(path), model::RepairText(input, false, "a.dns").output);
}

const StopCase StopCases[] = {{"Interrupt", SIGINT}, {"Terminate", SIGTERM}, {"HangUp", SIGHUP}};
INSTANTIATE_TEST_SUITE_P(Signals, CliStopTest, testing::ValuesIn(StopCases),
                         [](const testing::TestParamInfo<StopCase>& param) { return param.param.name; });

// Counts the JSON objects of log whose event is event.
size_t CountEvents(const std::string& log, const std::string& event) {
  size_t count = 0;
  for (size_t at = 0; (at = log.find("\"event\":\"" + event + "\"", at)) != std::string::npos; ++at) ++count;
  return count;
}

// A file stopped at a line boundary counts as repaired, with the lines salvaged up to the stop; the
// file never started is not counted.
TEST(CliSummary, StoppedFileCountsAsRepaired) {
  posix_test::TempDir folder;
  WriteFile(folder / "a.dns", BadNames(20000));
  WriteFile(folder / "b.dns", "junk\n");
  const Child child = StartCli(folder.Path(), {"--json", "--summary", "a.dns", "b.dns"}, true);
  ASSERT_TRUE(WaitForFullPipe(child.log));
  ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  const std::string log = ReadToEnd(child.log);
  EXPECT_EQ(WaitForExit(child.pid), 128 + SIGTERM);
  const size_t salvaged = CountEvents(log, "bad_line");
  EXPECT_GT(salvaged, 0u);
  EXPECT_EQ(CountEvents(log, "stopped"), 1u) << "the pass ended as stopped";
  EXPECT_THAT(log, testing::EndsWith("\n{\"event\":\"summary\",\"files\":1,\"repaired\":1,\"clean\":0,\"failed\":0,"
                                     "\"removed\":0,\"salvaged\":" + std::to_string(salvaged) + "}\n"));
}

// A pass that growth stopped is a failure, and the lines it salvaged before count for nothing.
TEST(CliSummary, PassStoppedByAFailureCountsAsFailed) {
  posix_test::TempDir folder;
  const std::string input = Growing(1000);
  WriteFile(folder / "grows.dns", input);
  WriteFile(folder / "b.dns", "junk\n1 1.2.3.4 b\n");
  const Child child = StartCli(folder.Path(), {"--json", "--summary", "grows.dns", "b.dns"}, true, input.size());
  const std::string log = ReadToEnd(child.log);
  EXPECT_EQ(WaitForExit(child.pid), 1);
  EXPECT_EQ(CountEvents(log, "stopped"), 1u);
  EXPECT_THAT(log, testing::EndsWith("\n{\"event\":\"summary\",\"files\":2,\"repaired\":1,\"clean\":0,\"failed\":1,"
                                     "\"removed\":1,\"salvaged\":0}\n"));
}

// A log pipe with no reader (`| head` once head is gone): the writes fail, the repairs do not: every file
// is repaired to its end, and the exit status is 1.
TEST_F(CliTest, ClosedLogPipeRepairsEveryFile) {
  const std::string input = BadNames(20000);
  WriteFile(folder / "a.dns", input);
  WriteFile(folder / "b.dns", "junk\n1 1.2.3.4 b\n");
  const Child child = StartCli(folder.Path(), {"a.dns", "b.dns"}, false);
  EXPECT_EQ(WaitForExit(child.pid), 1);
  EXPECT_EQ(ReadFile(folder / "a.dns"), model::RepairText(input, false, "a.dns").output);
  EXPECT_EQ(ReadFile(folder / "b.dns"), "1 1.2.3.4 b\n");
}

// A file size limit that growth meets: the file is kept as it was, the log says why and that the pass
// stopped, the next file is repaired, and the exit status is 1.
TEST_F(CliTest, FileSizeLimitKeepsTheRestAndGoesOn) {
  const std::string input = Growing(1000);
  WriteFile(folder / "grows.dns", input);
  WriteFile(folder / "b.dns", "junk\n1 1.2.3.4 b\n");
  const Child child = StartCli(folder.Path(), {"grows.dns", "b.dns"}, true, input.size());
  const std::string log = ReadToEnd(child.log);
  EXPECT_EQ(WaitForExit(child.pid), 1);
  EXPECT_THAT(log, MatchesRegex("\\*\\* grows\\.dns\n"
                                "0 10\\.0\\.0\\.1 \n -- missing dns name\n"
                                "no crash record -- File too large\n"
                                "couldn't grow file, the rest is kept as it was -- File too large\n"
                                "Stopped\\. 1 lines, 13k, [0-9]+ms\n"
                                "\\*\\* b\\.dns\n"
                                "junk\n -- missing number at start\n"
                                "no crash record -- File too large\n"
                                "Finished\\. 2 lines, 0k, [0-9]+ms\n"));
  EXPECT_EQ(ReadFile(folder / "grows.dns"), input);
  EXPECT_EQ(ReadFile(folder / "b.dns"), "1 1.2.3.4 b\n");
}

// A stop while standard input is still awaited: nothing goes to standard output, the log says the run
// stopped, and the exit status is 128 + the signal's number.
TEST_F(CliTest, StopWhileStandardInputIsAwaited) {
  int input[2], output[2], log[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  ASSERT_EQ(pipe(log), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(log[1], STDERR_FILENO);
    for (int fd : {input[0], input[1], output[0], output[1], log[0], log[1]}) close(fd);
    signal(SIGTERM, SIG_DFL);
    execl(TARNVEL_CLI, TARNVEL_CLI, "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  close(log[1]);
  ASSERT_EQ(write(input[1], "1 1.2.3.4 a\n", 12), 12);  // a first line, then the input waits
  std::string first;
  char byte = 0;
  pollfd ready{log[0], POLLIN, 0};
  while (first.find('\n') == std::string::npos && poll(&ready, 1, 10000) == 1 && read(log[0], &byte, 1) == 1) {
    first += byte;  // "** -": it is running, and waits for the rest of its input
  }
  EXPECT_EQ(first, "** -\n");
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(ReadToEnd(log[0]), "stopped, the rest is kept as it was\n");
  EXPECT_EQ(ReadToEnd(output[0]), "");
  EXPECT_EQ(WaitForExit(pid), 128 + SIGTERM);
  close(input[1]);
}

}  // namespace

namespace {

// Starts tarnvel-cli in folder with arguments, standard input from input (a path), the streams to
// /dev/null.
pid_t StartCliWithInput(const std::string& folder, const std::vector<std::string>& arguments, const std::string& input) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    if (in < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(TARNVEL_CLI)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(TARNVEL_CLI, argv.data());
    _exit(127);
  }
  return pid;
}

// A kill -9 while -o copies its input leaves OUT as it was and no staged file beside it: the copy has
// no name until it is whole. The input is a FIFO held open, so the kill comes mid-copy for sure.
TEST(CliKill, DuringOutputLeavesOutAndNothingElse) {
  posix_test::TempDir folder;
  WriteFile(folder / "out.dns", "old\n");
  ASSERT_EQ(mkfifo((folder / "in").c_str(), 0600), 0);
  const pid_t pid = StartCliWithInput(folder.Path(), {"-o", "out.dns", "-"}, folder / "in");
  const int writer = open((folder / "in").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string part = "1 1.2.3.4 a\n# x\n";
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  kill(pid, SIGKILL);
  EXPECT_EQ(WaitForExit(pid), 128 + SIGKILL);
  close(writer);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);  // in, out.dns
  EXPECT_EQ(ReadFile(folder / "out.dns"), "old\n");
}

// A kill -9 at any instant of a backup leaves the old backup or the whole new one under the name,
// never a part; at most a whole copy under a hidden name, when it came between the link and the rename.
TEST(CliKill, DuringBackupLeavesTheOldOneOrTheWholeNewOne) {
  std::string zone;
  for (int i = 0; zone.size() < (32u << 20); ++i) zone += std::to_string(i) + " 10.0.0.1 host" + (i % 20 ? "\n" : " x\n");
  for (int delay : {0, 2, 5, 10, 20, 40}) {
    SCOPED_TRACE("kill after " + std::to_string(delay) + " ms");
    posix_test::TempDir folder;
    WriteFile(folder / "zone.dns", zone);
    WriteFile(folder / "zone.dns.bak", "old backup\n");
    const pid_t pid = StartCliWithInput(folder.Path(), {"-b", "zone.dns"}, "/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));  // a kill at some instant; every one must hold
    kill(pid, SIGKILL);
    WaitForExit(pid);
    const std::string backup = ReadFile(folder / "zone.dns.bak");
    EXPECT_TRUE(backup == "old backup\n" || backup == zone) << backup.size() << " bytes";
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename();
      // The crash record of a repair killed after its backup: the next run finishes the repair.
      if (name == "zone.dns" || name == "zone.dns.bak" || name == ".zone.dns.tarnvel-resume") continue;
      EXPECT_EQ(name.rfind(".zone.dns.bak.tarnvel-", 0), 0u) << name;
      EXPECT_TRUE(ReadFile(entry.path()) == zone) << name;
    }
  }
}

// Another program's read lease on the file: the repair's open would have to wait for it.
TEST(CliOthers, ReadLeaseIsAnotherProgramHoldingTheFile) {
  posix_test::TempDir folder;
  WriteFile(folder / "zone.dns", "x\n1 1.2.3.4 a\n");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open((folder / "zone.dns").c_str(), O_RDONLY);
    const char answer = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &answer, 1);
    pause();
    _exit(0);
  }
  char answer = 'n';
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  if (answer != 'y') {
    kill(holder, SIGKILL);
    WaitForExit(holder);
    GTEST_SKIP() << "no lease here";
  }
  const std::string command = "cd '" + folder.Path() + "' && '" TARNVEL_CLI "' zone.dns 2>/dev/null";
  FILE* log = popen(command.c_str(), "r");
  char text[256] = {};
  const size_t got = fread(text, 1, sizeof text - 1, log);
  const int status = pclose(log);
  kill(holder, SIGKILL);
  WaitForExit(holder);
  EXPECT_EQ(std::string(text, got), "** zone.dns\ncouldn't open file -- another program holds the file\n");
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFile(folder / "zone.dns"), "x\n1 1.2.3.4 a\n");
}

}  // namespace
