// The Windows file layer's side of names: UTF-8 to UTF-16 and back, the path each W call is given (made
// absolute by the layer, every name kept exactly, always in the long-path form), a folder told from a
// file, and the system's error text in UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/os.h"
#include "platform/system_path_win32.h"
#include "platform/utf16_win32.h"

namespace {

// The text mixes characters of two, three and four UTF-8 bytes, and the last one takes a surrogate
// pair in UTF-16. The fullwidth backslash between a and b must stay EF BC BC: turned into a plain
// backslash it would split a file name in two.
TEST(Utf16, RoundTripsEveryScript) {
  const std::wstring wide = L"ａｂｃ α Ωmega β a＼b ソース Журнал \U0001F310";
  const std::string utf8 = Utf8FromWide(wide);
  // The literal is broken before the b because a hex escape takes in every hex digit after it, and
  // b is one.
  EXPECT_EQ(utf8, "\xEF\xBD\x81\xEF\xBD\x82\xEF\xBD\x83 \xCE\xB1 \xCE\xA9mega \xCE\xB2 a\xEF\xBC\xBC" "b "
                  "\xE3\x82\xBD\xE3\x83\xBC\xE3\x82\xB9 \xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB "
                  "\xF0\x9F\x8C\x90");
  EXPECT_EQ(WideFromUtf8(utf8), wide);
  EXPECT_EQ(WideFromUtf8(""), L"");
  EXPECT_EQ(Utf8FromWide(L""), "");
}

// Each drive's current folder as the cases see it: D: has one, F: one in the long-path form, the
// others none.
std::wstring CaseDriveFolder(wchar_t drive) {
  // Only the capital letter matches, so "d:..\x.dns" reaches D:\work\x.dns only if the resolver
  // asks for the drive in upper case. An empty answer, as for E:, stands for the drive's root:
  // "E:zone.dns" becomes \\?\E:\zone.dns.
  if (drive == L'D') return L"D:\\work\\zones";
  if (drive == L'F') return L"\\\\?\\F:\\long\\zones";
  return std::wstring();
}

// One row of the tables below. The name becomes part of the test's name, so within a table it must
// be unique and hold only letters, digits and underscores, or GoogleTest refuses it.
struct ResolveCase {
  const char* name;
  const wchar_t* path;
  const wchar_t* current;  // the process's current folder
  const wchar_t* resolved;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failure would show the struct's
// raw bytes, which are only pointers.
void PrintTo(const ResolveCase& c, std::ostream* out) { *out << c.name; }

std::string CaseName(const testing::TestParamInfo<ResolveCase>& info) { return info.param.name; }

class ResolveTest : public testing::TestWithParam<ResolveCase> {};

// The current folder and the drives' folders are handed in rather than taken from the process, so
// the rows can name drives and shares that the machine does not have.
TEST_P(ResolveTest, GivesTheExactName) {
  const ResolveCase& c = GetParam();
  EXPECT_EQ(ResolveSystemPath(c.path, c.current, CaseDriveFolder), std::wstring(c.resolved));
}

// Every name is taken as the user spelt it: what GetFullPathNameW would drop or make a device stays.
const ResolveCase ExactNameCases[] = {
    {"TrailingDot", L"abc.dns.", L"C:\\dns", L"\\\\?\\C:\\dns\\abc.dns."},
    {"TrailingDots", L"abc.dns...", L"C:\\dns", L"\\\\?\\C:\\dns\\abc.dns..."},
    {"TrailingSpace", L"abc.dns ", L"C:\\dns", L"\\\\?\\C:\\dns\\abc.dns "},
    {"TrailingDotAndSpace", L"abc.dns. .", L"C:\\dns", L"\\\\?\\C:\\dns\\abc.dns. ."},
    {"FolderWithTrailingDot", L"dir./x.dns", L"C:\\dns", L"\\\\?\\C:\\dns\\dir.\\x.dns"},
    {"FolderWithTrailingSpace", L"dir \\x.dns", L"C:\\dns", L"\\\\?\\C:\\dns\\dir \\x.dns"},
    {"ReservedName", L"con.dns", L"C:\\dns", L"\\\\?\\C:\\dns\\con.dns"},
    {"ReservedBareName", L"nul", L"C:\\dns", L"\\\\?\\C:\\dns\\nul"},
    {"ReservedNameInFolder", L"C:\\dns\\COM1.txt", L"D:\\", L"\\\\?\\C:\\dns\\COM1.txt"},
    {"ThreeDotsIsAName", L"...\\x", L"C:\\dns", L"\\\\?\\C:\\dns\\...\\x"},
    {"LeadingDotIsAName", L".hidden", L"C:\\dns", L"\\\\?\\C:\\dns\\.hidden"},
    {"StreamNameKept", L"a.dns:extra", L"C:\\dns", L"\\\\?\\C:\\dns\\a.dns:extra"},
};
// The three tables run through the same test body; the first argument is the prefix that keeps
// their test names apart, as in ExactName/ResolveTest.GivesTheExactName/TrailingDot.
INSTANTIATE_TEST_SUITE_P(ExactName, ResolveTest, testing::ValuesIn(ExactNameCases), CaseName);

// Separators, "." and "..": resolved here, never above the root of a drive or share.
const ResolveCase ComponentCases[] = {
    {"Relative", L"zone.dns", L"C:\\dns", L"\\\\?\\C:\\dns\\zone.dns"},
    {"SlashesAndRepeats", L"a//b\\\\c/./d.dns", L"C:\\dns", L"\\\\?\\C:\\dns\\a\\b\\c\\d.dns"},
    {"UpOne", L"../up.dns", L"C:\\dns\\old", L"\\\\?\\C:\\dns\\up.dns"},
    {"UpPastTheRoot", L"..\\..\\..\\x.dns", L"C:\\dns", L"\\\\?\\C:\\x.dns"},
    {"DotAlone", L".", L"C:\\dns", L"\\\\?\\C:\\dns"},
    {"EndsInSeparator", L"dir\\", L"C:\\dns", L"\\\\?\\C:\\dns\\dir\\"},
    {"CurrentAtRoot", L"x.dns", L"C:\\", L"\\\\?\\C:\\x.dns"},
    {"CurrentWithSeparatorAtItsEnd", L"x.dns", L"C:\\dns\\", L"\\\\?\\C:\\dns\\x.dns"},
    {"CurrentInTheLongForm", L"x.dns", L"\\\\?\\C:\\long\\dns", L"\\\\?\\C:\\long\\dns\\x.dns"},
};
// Each ".." removes one folder and does nothing once the root is reached: from C:\dns,
// "..\..\..\x.dns" drops dns with the first and ends as C:\x.dns. A separator at the end of the
// path survives, while "." alone adds none.
INSTANTIATE_TEST_SUITE_P(Components, ResolveTest, testing::ValuesIn(ComponentCases), CaseName);

// The kinds of Windows path: drive-absolute, drive-relative, root-relative, UNC, already marked.
const ResolveCase KindCases[] = {
    {"DriveAbsolute", L"C:\\dns\\..\\zone.dns", L"D:\\", L"\\\\?\\C:\\zone.dns"},
    {"DriveAbsoluteSlashes", L"c:/dns/zone.dns", L"D:\\", L"\\\\?\\c:\\dns\\zone.dns"},
    {"DriveRootAlone", L"C:\\", L"D:\\", L"\\\\?\\C:\\"},
    {"DriveAbsoluteUpPastTheRoot", L"C:\\..\\..\\x.dns", L"D:\\", L"\\\\?\\C:\\x.dns"},
    {"DriveRelativeOtherDrive", L"D:zone.dns", L"C:\\dns", L"\\\\?\\D:\\work\\zones\\zone.dns"},
    {"DriveRelativeLowerCase", L"d:..\\x.dns", L"C:\\dns", L"\\\\?\\D:\\work\\x.dns"},
    {"DriveRelativeBare", L"D:", L"C:\\dns", L"\\\\?\\D:\\work\\zones"},
    {"DriveRelativeWithoutFolder", L"E:zone.dns", L"C:\\dns", L"\\\\?\\E:\\zone.dns"},
    {"DriveRelativeFolderInTheLongForm", L"F:x.dns", L"C:\\dns", L"\\\\?\\F:\\long\\zones\\x.dns"},
    {"DriveRelativeCurrentDrive", L"c:zone.dns", L"C:\\dns", L"\\\\?\\C:\\dns\\zone.dns"},
    {"DriveRelativeKeepsTrailingDot", L"D:abc.dns.", L"C:\\dns", L"\\\\?\\D:\\work\\zones\\abc.dns."},
    {"RootRelative", L"\\x.dns", L"C:\\dns\\old", L"\\\\?\\C:\\x.dns"},
    {"RootRelativeSlash", L"/a/../b.dns", L"C:\\dns", L"\\\\?\\C:\\b.dns"},
    {"RootRelativeOnAShare", L"\\x.dns", L"\\\\srv\\share\\dns", L"\\\\?\\UNC\\srv\\share\\x.dns"},
    {"RelativeOnAShare", L"..\\..\\x.dns", L"\\\\srv\\share\\dns", L"\\\\?\\UNC\\srv\\share\\x.dns"},
    {"RelativeOnAShareInTheLongForm", L"x.dns", L"\\\\?\\UNC\\srv\\share\\d", L"\\\\?\\UNC\\srv\\share\\d\\x.dns"},
    {"Unc", L"\\\\srv\\share\\a\\..\\b.dns.", L"C:\\dns", L"\\\\?\\UNC\\srv\\share\\b.dns."},
    {"UncSlashes", L"//srv/share//x.dns", L"C:\\dns", L"\\\\?\\UNC\\srv\\share\\x.dns"},
    {"UncUpPastTheShare", L"\\\\srv\\share\\..\\..\\x.dns", L"C:\\dns", L"\\\\?\\UNC\\srv\\share\\x.dns"},
    {"MarkedPassesAsItIs", L"\\\\?\\C:\\dns\\..\\zone.dns", L"D:\\", L"\\\\?\\C:\\dns\\..\\zone.dns"},
    {"MarkedUncPassesAsItIs", L"\\\\?\\UNC\\srv\\share\\x", L"D:\\", L"\\\\?\\UNC\\srv\\share\\x"},
    {"DevicePassesAsItIs", L"\\\\.\\COM1", L"C:\\dns", L"\\\\.\\COM1"},
    {"Empty", L"", L"C:\\dns", L""},
};
// For UNC paths the server and share together are the root, so ".." cannot remove them. A marked
// path keeps even its "..", since Windows does not resolve it behind that prefix. "c:zone.dns" in
// C:\dns must use the current folder: CaseDriveFolder has nothing for C: and would lead to the
// root.
INSTANTIATE_TEST_SUITE_P(Kinds, ResolveTest, testing::ValuesIn(KindCases), CaseName);

// The path is 615 characters, far past MAX_PATH, so a buffer of that size on the way would cut it.
// The slash before the last name must still turn into a backslash and the dot at the end must
// stay.
TEST(ResolveSystemPath, LongPathIsKeptWhole) {
  const std::wstring part(200, L'd');
  const std::wstring path = L"C:\\" + part + L"\\" + part + L"\\" + part + L"/zone.dns.";
  EXPECT_EQ(ResolveSystemPath(path, L"D:\\", CaseDriveFolder),
            L"\\\\?\\C:\\" + part + L"\\" + part + L"\\" + part + L"\\zone.dns.");
}

// The folder is expected without a separator at its end, and last is empty where the path ends in
// one.
struct SplitCase {
  const char* name;
  const wchar_t* path;
  const wchar_t* folder;
  const wchar_t* last;
};
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }
std::string SplitName(const testing::TestParamInfo<SplitCase>& info) { return info.param.name; }
// A fixture of its own, because TestWithParam is bound to one parameter type.
class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, FolderAndLastName) {
  const SplitCase& c = GetParam();
  std::wstring folder, last;
  SplitSystemPath(c.path, folder, last);
  EXPECT_EQ(folder, std::wstring(c.folder));
  EXPECT_EQ(last, std::wstring(c.last));
  // Folder, one separator and last name must give the path back exactly, so the split neither
  // loses nor adds a character, not even the dot at the end of "abc.dns.".
  if (!last.empty()) {
    EXPECT_EQ(folder + L"\\" + last, std::wstring(c.path)) << "joined again";
  }
}

// At the root the folder comes out as \\?\C: with no separator, which names the volume and not its
// root folder; code that wants the root itself has to add the separator.
const SplitCase SplitCases[] = {
    {"InAFolder", L"\\\\?\\C:\\dns\\abc.dns.", L"\\\\?\\C:\\dns", L"abc.dns."},
    {"AtTheRoot", L"\\\\?\\C:\\zone.dns", L"\\\\?\\C:", L"zone.dns"},
    {"OnAShare", L"\\\\?\\UNC\\srv\\share\\zone.dns", L"\\\\?\\UNC\\srv\\share", L"zone.dns"},
    {"EndsInSeparator", L"\\\\?\\C:\\dns\\", L"\\\\?\\C:\\dns", L""},
};
INSTANTIATE_TEST_SUITE_P(Split, SplitTest, testing::ValuesIn(SplitCases), SplitName);

// The wrapper over the process: its current folder, and another drive's from the variable "=D:",
// which the system keeps and GetFullPathNameW of "D:" reads.
TEST(SystemPath, TakesTheProcesssCurrentFolders) {
  wchar_t current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  std::wstring folder = current;
  // Windows ends the current folder with a separator only at a root such as C:\. It is taken off
  // so that the expected paths below hold exactly one.
  if (folder.back() == L'\\') folder.pop_back();
  EXPECT_EQ(SystemPath("zone.dns."), L"\\\\?\\" + folder + L"\\zone.dns.");
  EXPECT_EQ(SystemPath("\xCE\xB1.dns"), L"\\\\?\\" + folder + L"\\α.dns");
  // It has to be a drive other than the current one, whose folder would come from the process and
  // not from the variable.
  const wchar_t drive = folder[0] == L'D' ? L'E' : L'D';
  const std::wstring variable = std::wstring(L"=") + drive + L":";
  ASSERT_TRUE(SetEnvironmentVariableW(variable.c_str(), (std::wstring(1, drive) + L":\\work\\zones").c_str()));
  EXPECT_EQ(SystemPath((std::string(1, static_cast<char>(drive)) + ":con.dns").c_str()),
            std::wstring(L"\\\\?\\") + drive + L":\\work\\zones\\con.dns");
  // A null value deletes the variable. The same path must now resolve to the drive's root, which
  // also shows that the folder is read anew at each call.
  ASSERT_TRUE(SetEnvironmentVariableW(variable.c_str(), nullptr));
  EXPECT_EQ(SystemPath((std::string(1, static_cast<char>(drive)) + ":con.dns").c_str()),
            std::wstring(L"\\\\?\\") + drive + L":\\con.dns");
}

TEST(FileLayer, FolderIsToldFromAFileThatCannotBeOpened) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps test runs at the same time apart, and the Ω takes the folder's name
  // through the UTF-8 conversion.
  const std::wstring folder = std::wstring(temp) + L"tarnvel-folder-" + std::to_wstring(GetCurrentProcessId()) + L"-Ω";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  OsFile file;
  EXPECT_EQ(OpenExclusive(Utf8FromWide(folder).c_str(), file), OpenResult::IsFolder);
  // The parent folder must still exist here: were it gone, Windows would report
  // ERROR_PATH_NOT_FOUND instead. The error is read straight after, before another call can
  // replace it.
  EXPECT_EQ(OpenExclusive(Utf8FromWide(folder + L"\\missing.dns").c_str(), file), OpenResult::Failed);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the system's error stays for LastErrorText";
  RemoveDirectoryW(folder.c_str());
}

TEST(FileLayer, ErrorTextIsTheSystemsInUtf8) {
  wchar_t wide[1000];
  // The expected text comes from the system itself, so the test holds in whatever language Windows
  // speaks. Inserts are ignored because no arguments are passed for them.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), wide, 1000, nullptr);
  ASSERT_GT(length, 0u);
  SetLastError(ERROR_FILE_NOT_FOUND);
  // Compared over the full length the system returned, so whatever ends the system's message
  // belongs to the expected text too.
  EXPECT_EQ(std::string(LastErrorText()), Utf8FromWide(std::wstring(wide, length)));
  // A code without a text leaves the buffer as it was.
  SetLastError(0x2000FFFF);
  // This relies on the call just before: the text still expected is the one for
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(std::string(LastErrorText()), Utf8FromWide(std::wstring(wide, length)));
}

}  // namespace
