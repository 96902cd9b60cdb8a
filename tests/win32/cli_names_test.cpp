// tarnvel-cli.exe with the names and paths users really have: names outside the ANSI code page (each
// beside the ASCII look-alike that the code page would turn it into, which must stay untouched), names
// in several scripts, paths past MAX_PATH, relative paths with '/' and "..", and wildcards. The files
// are made and read with the W calls and the program is started with a UTF-16 command line, as
// Explorer and cmd.exe start it; its log reaches this test through a pipe, where names are UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "win32_test_support.h"

namespace {

using Lines = std::vector<std::string>;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// The path with the mark that lifts MAX_PATH, for this test's own calls.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

// A fresh folder under the temporary folder; a path with a trailing backslash.
std::wstring MakeFolder(const wchar_t* tag) {
  wchar_t temp[MAX_PATH];
  EXPECT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  static unsigned serial = 0;
  for (;;) {
    const std::wstring folder = std::wstring(temp) + L"tarnvel-names-" + tag + L"-" +
                                std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial) + L"\\";
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot make " << Utf8(folder) << ", error " << GetLastError();
      return folder;
    }
  }
}

void Write(const std::wstring& path, std::string_view bytes) {
  const HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path) << " error " << GetLastError();
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

std::string Read(const std::wstring& path) {
  return test::ReadOpenFile(CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
                            Utf8(path));
}

std::wstring CliPath() {
  std::wstring path = L"Z:" + std::wstring(TARNVEL_CLI, TARNVEL_CLI + sizeof TARNVEL_CLI - 1);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

struct CliRun {
  DWORD status = 259;
  Lines log;  // standard output, one entry per LF-ended line, the milliseconds written "Nms"
};

// Runs tarnvel-cli.exe with arguments in folder and reads its standard output through a pipe.
CliRun RunCli(const std::vector<std::wstring>& arguments, const std::wstring& folder) {
  std::wstring commandLine = L"\"" + CliPath() + L"\"";
  for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  // Standard error apart: failures are said there as well, which is not what these tests read.
  const HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  startup.hStdError = nowhere;
  PROCESS_INFORMATION process{};
  CliRun run;
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      folder.c_str(), &startup, &process);
  EXPECT_TRUE(started) << Utf8(commandLine) << " error " << GetLastError();
  CloseHandle(writeEnd);
  CloseHandle(nowhere);
  std::string out;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(readEnd);
  if (!started) return run;
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  GetExitCodeProcess(process.hProcess, &run.status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (size_t start = 0; start < out.size();) {
    const size_t end = out.find('\n', start);
    std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.rfind("Finished. ", 0) == 0) line = line.substr(0, line.rfind(", ") + 2) + "Nms";
    run.log.push_back(line);
    start = end == std::string::npos ? out.size() : end + 1;
  }
  return run;
}

const std::string Bad = "1 1.2.3.4 bad name\r\n2 5.6.7.8 ok\r\n";
const std::string Repaired = "1 1.2.3.4 *\r\n2 5.6.7.8 ok\r\n";

// The log of one repair of Bad; the opening line names the path as it was given.
Lines RepairLog(const std::string& path) {
  return {"** " + path, "1 1.2.3.4 bad name\r -- illegal space in dns name", "Finished. 2 lines, 0k, Nms"};
}

struct LookAlike {
  const wchar_t* name;  // outside the code page
  const wchar_t* twin;  // what the code page makes of it, in the same folder
  const char* ansi;     // the twin in code page 1252
};

// The program repairs the file it was given, never its look-alike, and logs the real name.
TEST(CliNames, LookAlikeNamesRepairTheirOwnFileAndNotTheTwin) {
  const LookAlike pairs[] = {
      {L"ａｂｃ.dns", L"abc.dns", "abc.dns"}, {L"α.dns", L"a.dns", "a.dns"},     {L"Ωmega.dns", L"Omega.dns", "Omega.dns"},
      {L"β.dns", L"ß.dns", "\xDF.dns"},      {L"a＼b.dns", L"a\\b.dns", "a\\b.dns"},
  };
  const std::wstring folder = MakeFolder(L"twins");
  ASSERT_TRUE(CreateDirectoryW((folder + L"a").c_str(), nullptr));
  std::vector<std::wstring> arguments;
  Lines expected;
  for (const LookAlike& pair : pairs) {
    // The hazard is there: through the ANSI code page the name becomes its twin.
    char ansi[MAX_PATH] = {};
    WideCharToMultiByte(CP_ACP, 0, pair.name, -1, ansi, MAX_PATH, nullptr, nullptr);
    EXPECT_STREQ(ansi, pair.ansi) << "code page " << GetACP();
    Write(folder + pair.name, Bad);
    Write(folder + pair.twin, Bad);
    arguments.push_back(folder + pair.name);
    for (const std::string& line : RepairLog(Utf8(folder + pair.name))) expected.push_back(line);
  }
  const CliRun run = RunCli(arguments, folder);
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.log, expected);
  for (const LookAlike& pair : pairs) {
    EXPECT_EQ(Read(folder + pair.name), Repaired) << Utf8(pair.name);
    EXPECT_EQ(Read(folder + pair.twin), Bad) << Utf8(pair.twin) << " was touched";
  }
}

TEST(CliNames, NamesInEveryScriptAreRepairedAndLoggedAsTheyAre) {
  const wchar_t* names[] = {L"ソース.dns", L"ゾーン表.dns", L"Ελληνικά.dns", L"Журнал.dns", L"zone\U0001F310.dns"};
  const std::wstring folder = MakeFolder(L"scripts");
  std::vector<std::wstring> arguments;
  Lines expected;
  for (const wchar_t* name : names) {
    Write(folder + name, Bad);
    arguments.push_back(folder + name);
    for (const std::string& line : RepairLog(Utf8(folder + name))) expected.push_back(line);
  }
  const CliRun run = RunCli(arguments, folder);
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.log, expected);
  for (const wchar_t* name : names) EXPECT_EQ(Read(folder + name), Repaired) << Utf8(name);
}

// Wildcards still expand, to the real names.
TEST(CliNames, WildcardsExpandToTheRealNames) {
  const std::wstring folder = MakeFolder(L"wildcard");
  const wchar_t* names[] = {L"Журнал.dns", L"ソース.dns", L"plain.dns"};
  for (const wchar_t* name : names) Write(folder + name, Bad);
  Write(folder + L"other.txt", Bad);
  const CliRun run = RunCli({L"*.dns"}, folder);
  EXPECT_EQ(run.status, 0u);
  Lines opened;
  for (const std::string& line : run.log) {
    if (line.rfind("** ", 0) == 0) opened.push_back(line);
  }
  std::sort(opened.begin(), opened.end());
  Lines expected;
  for (const wchar_t* name : names) expected.push_back("** " + Utf8(name));  // as the runtime expanded *.dns
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
  for (const wchar_t* name : names) EXPECT_EQ(Read(folder + name), Repaired) << Utf8(name);
  EXPECT_EQ(Read(folder + L"other.txt"), Bad);
}

// A folder path of at least length characters under folder, in parts of 100 characters or fewer, made.
std::wstring DeepFolder(std::wstring folder, size_t length) {
  for (int part = 0; folder.size() < length; ++part) {
    const size_t left = length - folder.size();
    folder += std::wstring(std::min<size_t>(left < 3 ? 3 : left, 99) - 1, static_cast<wchar_t>(L'a' + part % 26)) + L"\\";
    EXPECT_TRUE(CreateDirectoryW(Long(folder).c_str(), nullptr)) << "error " << GetLastError();
  }
  return folder;
}

TEST(CliNames, PathsPastMaxPathAreRepaired) {
  for (size_t length : {size_t{300}, size_t{1000}}) {
    SCOPED_TRACE(length);
    const std::wstring top = MakeFolder(L"long");
    const std::wstring name = L"Ωzone.dns";
    const std::wstring folder = DeepFolder(top, length - name.size());
    const std::wstring path = folder + name;
    ASSERT_GE(path.size(), length);
    Write(path, Bad);
    const CliRun run = RunCli({path}, top);
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.log, RepairLog(Utf8(path)));
    EXPECT_EQ(Read(path), Repaired);
  }
}

// '/' and ".." are resolved as the system resolves them; the log names the path as it was given.
TEST(CliNames, RelativePathWithSlashesAndDotDotIsRepaired) {
  const std::wstring top = MakeFolder(L"relative");
  ASSERT_TRUE(CreateDirectoryW((top + L"work").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((top + L"data").c_str(), nullptr));
  Write(top + L"data\\zone.dns", Bad);
  Write(top + L"data\\Журнал.dns", Bad);
  const CliRun run = RunCli({L"../data/./zone.dns", L"..\\work\\..\\data/Журнал.dns"}, top + L"work");
  EXPECT_EQ(run.status, 0u);
  Lines expected = RepairLog("../data/./zone.dns");
  for (const std::string& line : RepairLog("..\\work\\..\\data/" + Utf8(L"Журнал.dns"))) expected.push_back(line);
  EXPECT_EQ(run.log, expected);
  EXPECT_EQ(Read(top + L"data\\zone.dns"), Repaired);
  EXPECT_EQ(Read(top + L"data\\Журнал.dns"), Repaired);
}

// What is not text is left exactly as it was, and the run fails.
TEST(CliNames, FileThatIsNotTextFailsTheRun) {
  const std::wstring folder = MakeFolder(L"binary");
  const std::string utf16 = std::string("\xFF\xFE" "1\0 \0" "1\0.\0", 10);
  Write(folder + L"Unicode.dns", utf16);
  Write(folder + L"ok.dns", Bad);
  const CliRun run = RunCli({folder + L"Unicode.dns", folder + L"ok.dns"}, folder);
  EXPECT_EQ(run.status, 1u);
  Lines expected = {"** " + Utf8(folder) + "Unicode.dns", "not a text file, left as it was"};
  for (const std::string& line : RepairLog(Utf8(folder) + "ok.dns")) expected.push_back(line);
  EXPECT_EQ(run.log, expected);
  EXPECT_EQ(Read(folder + L"Unicode.dns"), utf16);
}

// On a console the log is written as UTF-16: names as they are, an excerpt as the ANSI code page reads
// it, its CR made visible.
TEST(CliNames, ConsoleShowsNamesAndExcerptsAsTheyAre) {
  const std::wstring folder = MakeFolder(L"console");
  Write(folder + L"Журнал.dns", "caf\xE9\r\n1 1.2.3.4 a\r\n");
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << "error " << GetLastError();
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  std::wstring commandLine = L"\"" + CliPath() + L"\" \"" + folder + L"Журнал.dns\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = console;
  // Standard error elsewhere: the live progress line is not what this test looks at.
  const HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  startup.hStdError = nowhere;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                             &startup, &process));
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD status = 259;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(nowhere);
  EXPECT_EQ(status, 0u);

  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &info));
  std::vector<std::wstring> rows;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring text(static_cast<size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, text.data(), static_cast<DWORD>(text.size()), COORD{0, row}, &read);
    text.resize(read);
    text.erase(text.find_last_not_of(L' ') + 1);
    rows.push_back(text);
  }
  CloseHandle(console);
  FreeConsole();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], L"** " + folder + L"Журнал.dns") << Utf8(rows[0]);
  EXPECT_EQ(rows[1], L"café\\r -- missing number at start") << Utf8(rows[1]);
  EXPECT_EQ(rows[2].rfind(L"Finished. 2 lines, 0k, ", 0), 0u) << Utf8(rows[2]);
  EXPECT_EQ(Read(folder + L"Журнал.dns"), "1 1.2.3.4 a\r\n");
}

}  // namespace
