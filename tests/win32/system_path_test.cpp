// The Windows file layer's side of names: UTF-8 to UTF-16 and back, the path each W call is given (made
// absolute, '/' and ".." resolved, the long-path mark past MAX_PATH), a folder told from a file, and the
// system's error text in UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/os.h"
#include "platform/system_path_win32.h"
#include "platform/utf16_win32.h"

namespace {

// The text mixes one-, two- and three-byte UTF-8 characters with U+1F310, which lies beyond 16
// bits: a surrogate pair in UTF-16 and the four bytes F0 9F 8C 90 in UTF-8.
TEST(Utf16, RoundTripsEveryScript) {
  const std::wstring wide = L"ａｂｃ α Ωmega β a＼b ソース Журнал \U0001F310";
  const std::string utf8 = Utf8FromWide(wide);
  // The literal is split before "b " because a hex escape takes every hex digit that follows, so
  // \xBC and b would run together.
  EXPECT_EQ(utf8, "\xEF\xBD\x81\xEF\xBD\x82\xEF\xBD\x83 \xCE\xB1 \xCE\xA9mega \xCE\xB2 a\xEF\xBC\xBC" "b "
                  "\xE3\x82\xBD\xE3\x83\xBC\xE3\x82\xB9 \xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB "
                  "\xF0\x9F\x8C\x90");
  EXPECT_EQ(WideFromUtf8(utf8), wide);
  EXPECT_EQ(WideFromUtf8(""), L"");
  EXPECT_EQ(Utf8FromWide(L""), "");
}

// Only a drive's root comes back with a closing backslash, such as C:\, so one is added where it
// is missing and a file name can be appended directly.
std::wstring CurrentFolder() {
  wchar_t folder[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, folder);
  std::wstring path = folder;
  if (path.back() != L'\\') path += L'\\';
  return path;
}

TEST(SystemPath, ShortPathIsMadeAbsoluteWithoutAMark) {
  EXPECT_EQ(SystemPath("C:\\dns\\zone.dns"), L"C:\\dns\\zone.dns");
  EXPECT_EQ(SystemPath("C:/dns/./old/../zone.dns"), L"C:\\dns\\zone.dns");
  EXPECT_EQ(SystemPath("zone.dns"), CurrentFolder() + L"zone.dns");
  EXPECT_EQ(SystemPath("\xCE\xB1.dns"), CurrentFolder() + L"α.dns");
  EXPECT_EQ(SystemPath("\\\\server\\share\\zone.dns"), L"\\\\server\\share\\zone.dns");
}

TEST(SystemPath, LongPathGetsTheMark) {
  const std::string part(100, 'd');
  // 3 + 100 + 1 + 100 + 1 + 100 + 9 = 314 characters, past MAX_PATH. The one '/' shows that
  // separators are resolved before the mark goes on, since Windows takes a marked path literally.
  const std::string path = "C:\\" + part + "\\" + part + "\\" + part + "/zone.dns";
  const std::wstring wide(L"C:\\" + std::wstring(100, L'd') + L"\\" + std::wstring(100, L'd') + L"\\" +
                          std::wstring(100, L'd') + L"\\zone.dns");
  EXPECT_EQ(SystemPath(path.c_str()), L"\\\\?\\" + wide);
  // For a share the mark takes the place of the two leading backslashes: \\server becomes
  // \\?\UNC\server.
  EXPECT_EQ(SystemPath(("\\\\server\\share\\" + part + "\\" + part + "\\" + part + "\\zone.dns").c_str()),
            L"\\\\?\\UNC\\server\\share\\" + std::wstring(100, L'd') + L"\\" + std::wstring(100, L'd') + L"\\" +
                std::wstring(100, L'd') + L"\\zone.dns");
  // A path that fits with its terminating zero gets none: 259 characters.
  const std::string fits = "C:\\" + std::string(256 - 9, 'f') + "\\zone.dns";
  ASSERT_EQ(fits.size(), size_t{MAX_PATH - 1});
  EXPECT_EQ(SystemPath(fits.c_str()), WideFromUtf8(fits));
  // One character more, 3 + 248 + 9 = 260, leaves no room for the terminating zero within
  // MAX_PATH, so the mark is due.
  const std::string over = "C:\\" + std::string(257 - 9, 'f') + "\\zone.dns";
  EXPECT_EQ(SystemPath(over.c_str()), L"\\\\?\\" + WideFromUtf8(over));
}

TEST(SystemPath, MarkedPathsPassAsTheyAre) {
  // The ".." has to survive: behind the mark it is an ordinary name to Windows, and resolving it
  // would name another file.
  EXPECT_EQ(SystemPath("\\\\?\\C:\\dns\\..\\zone.dns"), L"\\\\?\\C:\\dns\\..\\zone.dns");
  EXPECT_EQ(SystemPath("\\\\.\\COM1"), L"\\\\.\\COM1");
  EXPECT_EQ(SystemPath(""), L"");
}

TEST(FileLayer, FolderIsToldFromAFileThatCannotBeOpened) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps runs at the same time apart, and the Ω takes the name through the UTF-8
  // conversion.
  const std::wstring folder = std::wstring(temp) + L"tarnvel-folder-" + std::to_wstring(GetCurrentProcessId()) + L"-Ω";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  OsFile file;
  EXPECT_EQ(OpenExclusive(Utf8FromWide(folder).c_str(), file), OpenResult::IsFolder);
  // The parent folder must still exist here, or the system would report a missing path instead of
  // a missing file.
  EXPECT_EQ(OpenExclusive(Utf8FromWide(folder + L"\\missing.dns").c_str(), file), OpenResult::Failed);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the system's error stays for LastErrorText";
  RemoveDirectoryW(folder.c_str());
}

TEST(FileLayer, ErrorTextIsTheSystemsInUtf8) {
  wchar_t wide[1000];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), wide, 1000, nullptr);
  ASSERT_GT(length, 0u);
  // Set just before the call, because LastErrorText works from the thread's last error and the
  // calls above may change it.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(std::string(LastErrorText()), Utf8FromWide(std::wstring(wide, length)));
  // A code without a text leaves the buffer as it was.
  SetLastError(0x2000FFFF);
  // The expected text is the one the call above left behind, so this check depends on running
  // second. Bit 29, set in 0x2000FFFF, marks application codes, for which the system has no
  // message.
  EXPECT_EQ(std::string(LastErrorText()), Utf8FromWide(std::wstring(wide, length)));
}

}  // namespace
