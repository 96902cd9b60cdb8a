// The files of crash records on the Windows layer under Wine: made beside the file, hidden, with
// CREATE_NEW and share mode 0, allocated before they are mapped; found again and removed; in the state
// folder where a record cannot lie beside the file; the file's path, the boot and the index. The local
// application data folder is a temporary one: the test's import of SHGetFolderPathW is hooked.
#include <windows.h>

#include <shlobj.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/utf16_win32.h"
#include "win32_test_support.h"

namespace {

std::wstring Wide(const std::string& path) { return WideFromUtf8(path); }

// What the hooked SHGetFolderPathW gives for the local application data folder.
std::wstring appData;

HRESULT WINAPI TestFolderPath(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  if ((folder & 0xFF) != CSIDL_LOCAL_APPDATA) return E_INVALIDARG;
  std::memcpy(path, appData.c_str(), (appData.size() + 1) * sizeof(wchar_t));
  return S_OK;
}

class RecordFilesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(test::HookImport("SHELL32.dll", "SHGetFolderPathW", reinterpret_cast<void*>(&TestFolderPath)), nullptr);
  }
  void SetUp() override {
    folder_ = test::MakeTempFolder("record");
    appData = Wide(test::MakeTempFolder("appdata"));
    appData.pop_back();  // as the shell gives it, without a separator at its end
    test::WriteBytes(folder_ + "zone.dns", "1 1.2.3.4 a\n");
    ASSERT_EQ(OpenExclusive((folder_ + "zone.dns").c_str(), file_), OpenResult::Opened) << LastErrorText();
  }
  void TearDown() override { CloseFile(file_); }
  std::string StateFolder() const { return Utf8FromWide(appData) + "\\Tarnvel\\"; }

  std::string folder_;
  OsFile file_;
};

TEST_F(RecordFilesTest, IsMadeBesideHiddenAndPrivateFoundAgainAndRemoved) {
  OsRecord record;
  ASSERT_TRUE(CreateCrashRecord(file_, 10000, record)) << LastErrorText();
  EXPECT_FALSE(record.inStateFolder);
  EXPECT_EQ(record.file.name, "zone.dns.tarnvel-resume");
  const std::wstring path = Wide(folder_ + "zone.dns.tarnvel-resume");
  EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  ASSERT_EQ(record.file.size, 10000u);
  EXPECT_EQ(std::string(record.file.view, 10000), std::string(10000, '\0'));
  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE)
      << "nobody else opens it meanwhile";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  std::memcpy(record.file.view + 9990, "last bytes", 10);
  EXPECT_TRUE(FlushRecordRange(record, 9990, 100)) << LastErrorText();
  CloseCrashRecord(record);
  EXPECT_EQ(test::ReadBytes(folder_ + "zone.dns.tarnvel-resume").substr(9990), "last bytes");

  OsRecord again;
  // CREATE_NEW: the name that stands is left to its owner, and the record goes to the state folder.
  ASSERT_TRUE(CreateCrashRecord(file_, 4096, again)) << LastErrorText();
  EXPECT_TRUE(again.inStateFolder);
  EXPECT_TRUE(DeleteCrashRecord(again)) << LastErrorText();
  ASSERT_EQ(OpenCrashRecord(file_, again), RecordFound::Found) << LastErrorText();
  EXPECT_FALSE(again.file.readOnly);
  EXPECT_EQ(std::string(again.file.view + 9990, 10), "last bytes");
  EXPECT_TRUE(DeleteCrashRecord(again)) << LastErrorText();
  EXPECT_FALSE(test::FileExists(folder_ + "zone.dns.tarnvel-resume"));
  EXPECT_EQ(OpenCrashRecord(file_, again), RecordFound::None);
}

TEST_F(RecordFilesTest, OfAFileOpenedForReadingIsMappedReadOnlyAndShared) {
  test::WriteBytes(folder_ + "zone.dns.tarnvel-resume", "record bytes");
  CloseFile(file_);
  ASSERT_EQ(OpenForReading((folder_ + "zone.dns").c_str(), file_), OpenResult::Opened);
  OsRecord record;
  ASSERT_EQ(OpenCrashRecord(file_, record), RecordFound::Found) << LastErrorText();
  EXPECT_TRUE(record.file.readOnly);
  EXPECT_EQ(std::string(record.file.view, static_cast<size_t>(record.file.size)), "record bytes");
  EXPECT_EQ(test::ReadBytes(folder_ + "zone.dns.tarnvel-resume"), "record bytes") << "another reader may look meanwhile";
  CloseCrashRecord(record);
  // An empty record (its maker died before it was allocated) has no view.
  test::WriteBytes(folder_ + "zone.dns.tarnvel-resume", "");
  ASSERT_EQ(OpenCrashRecord(file_, record), RecordFound::Found) << LastErrorText();
  EXPECT_EQ(record.file.size, 0u);
  EXPECT_EQ(record.file.view, nullptr);
  CloseCrashRecord(record);
}

// A folder in the record's place is no record of this user's.
TEST_F(RecordFilesTest, FolderInTheRecordsPlaceIsUntrusted) {
  ASSERT_TRUE(CreateDirectoryW(Wide(folder_ + "zone.dns.tarnvel-resume").c_str(), nullptr));
  OsRecord record;
  EXPECT_EQ(OpenCrashRecord(file_, record), RecordFound::Untrusted);
  ASSERT_TRUE(CreateCrashRecord(file_, 4096, record)) << LastErrorText();
  EXPECT_TRUE(record.inStateFolder);  // the folder is left where it stands
  EXPECT_TRUE(DeleteCrashRecord(record));
  EXPECT_NE(GetFileAttributesW(Wide(folder_ + "zone.dns.tarnvel-resume").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// A name the folder cannot take (the file's own name is as long as a name may be): the record goes to
// the state folder, named after the file's identity, and is found and removed there.
TEST_F(RecordFilesTest, GoesToTheStateFolderWhereItCannotLieBesideTheFile) {
  const std::string longName = std::string(250, 'z') + ".dns";
  const HANDLE made = CreateFileW(Wide("\\\\?\\" + folder_ + longName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE) << "past MAX_PATH, error " << GetLastError();
  CloseHandle(made);
  OsFile file;
  ASSERT_EQ(OpenExclusive((folder_ + longName).c_str(), file), OpenResult::Opened) << LastErrorText();
  FileIdentity identity;
  ASSERT_TRUE(QueryIdentity(file, identity));
  OsRecord record;
  ASSERT_TRUE(CreateCrashRecord(file, 4096, record)) << LastErrorText();
  EXPECT_TRUE(record.inStateFolder);
  std::ostringstream named;
  named << std::hex << identity.volume << "-" << identity.index << ".tarnvel-resume";
  const std::string name = named.str();
  EXPECT_EQ(record.file.name, name);
  EXPECT_TRUE(test::FileExists(StateFolder() + name));
  std::memcpy(record.file.view, "state", 5);
  CloseCrashRecord(record);
  ASSERT_EQ(OpenCrashRecord(file, record), RecordFound::Found) << LastErrorText();
  EXPECT_TRUE(record.inStateFolder);
  EXPECT_EQ(std::string(record.file.view, 5), "state");
  EXPECT_TRUE(DeleteCrashRecord(record)) << LastErrorText();
  EXPECT_FALSE(test::FileExists(StateFolder() + name));
  CloseFile(file);
}

TEST_F(RecordFilesTest, IdentityTellsTwoFilesApartAndHardLinksNot) {
  test::WriteBytes(folder_ + "other.dns", "1 1.2.3.4 a\n");
  ASSERT_TRUE(CreateHardLinkW(Wide(folder_ + "alias.dns").c_str(), Wide(folder_ + "other.dns").c_str(), nullptr));
  OsFile other, alias;
  ASSERT_EQ(OpenForReading((folder_ + "other.dns").c_str(), other), OpenResult::Opened);
  ASSERT_EQ(OpenForReading((folder_ + "alias.dns").c_str(), alias), OpenResult::Opened);
  FileIdentity mine, others, aliases;
  ASSERT_TRUE(QueryIdentity(file_, mine) && QueryIdentity(other, others) && QueryIdentity(alias, aliases));
  EXPECT_EQ(mine.volume, others.volume);
  EXPECT_NE(mine.index, others.index);
  EXPECT_EQ(others.index, aliases.index);
  CloseFile(other);
  CloseFile(alias);
}

// The native build's record beside the file (".NAME.tarnvel-resume") is found after this build's own
// and removed under its own name; one whose first byte is zero was never begun, and stays.
TEST_F(RecordFilesTest, OfTheNativeBuildIsFoundBesideAfterThisBuildsOwn) {
  const std::string native = folder_ + ".zone.dns.tarnvel-resume";
  test::WriteBytes(native, "native record");
  OsRecord record;
  ASSERT_TRUE(CreateCrashRecord(file_, 4096, record)) << LastErrorText();
  record.file.view[0] = 'T';
  CloseCrashRecord(record);
  ASSERT_EQ(OpenCrashRecord(file_, record), RecordFound::Found) << LastErrorText();
  EXPECT_FALSE(record.otherBuildName) << "this build's own first";
  EXPECT_TRUE(DeleteCrashRecord(record)) << LastErrorText();
  ASSERT_EQ(OpenCrashRecord(file_, record), RecordFound::Found) << LastErrorText();
  EXPECT_TRUE(record.otherBuildName);
  EXPECT_EQ(record.file.name, ".zone.dns.tarnvel-resume");
  EXPECT_EQ(std::string(record.file.view, 13), "native record");
  EXPECT_TRUE(DeleteCrashRecord(record)) << LastErrorText();
  EXPECT_FALSE(test::FileExists(native));
  test::WriteBytes(native, std::string(4096, '\0'));
  EXPECT_EQ(OpenCrashRecord(file_, record), RecordFound::None);
  EXPECT_TRUE(test::FileExists(native));
}

TEST_F(RecordFilesTest, FullPathIsTheFilesWithoutTheLongPathMark) {
  EXPECT_EQ(FullPathOf(file_), folder_ + "zone.dns");
  OsFile nameless;
  ASSERT_TRUE(CreateNamelessFile(nameless));
  EXPECT_EQ(FullPathOf(nameless), "");
  CloseFile(nameless);
}

// The clock less the tick count, as seconds since 1970, and under Wine the host's boot_id, which the
// Linux build writes too: a record's boot reads the same in both.
TEST(BootTest, IsTheStartInUnixSecondsAndUnderWineTheHostsBootId) {
  char boot[BootIdSize];
  CurrentBoot(boot);
  const std::string text = boot;
  const long long seconds = std::stoll(text);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const long long unixNow = static_cast<long long>(((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) / 10000000u) - 11644473600LL;
  EXPECT_NEAR(static_cast<double>(unixNow - seconds), GetTickCount() / 1000.0, 2.0);
  // A file of /proc reads as 0 bytes long: read to its end.
  const HANDLE kernel = CreateFileW(L"Z:\\proc\\sys\\kernel\\random\\boot_id", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(kernel, INVALID_HANDLE_VALUE);
  char id[64] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(kernel, id, sizeof id - 1, &got, nullptr));
  CloseHandle(kernel);
  ASSERT_GT(got, 1u);
  EXPECT_EQ(text, std::to_string(seconds) + " " + std::string(id, got - 1));
  EXPECT_TRUE(SameBoot(boot));
  for (long long off : {-2LL, 2LL}) EXPECT_TRUE(SameBoot(std::to_string(seconds + off).c_str())) << off;
  for (long long off : {-4LL, 4LL, 3600LL}) EXPECT_FALSE(SameBoot(std::to_string(seconds + off).c_str())) << off;
  EXPECT_FALSE(SameBoot((std::to_string(seconds) + " 4b1f2e4c-0d6e-4b0e-9b36-000000000000").c_str())) << "another boot_id";
  for (const char* malformed : {"", "12x", "x", "9999999999999999999999", "4b1f2e4c-0d6e-4b0e-9b36-000000000000"}) {
    EXPECT_FALSE(SameBoot(malformed)) << malformed;
  }
}

TEST_F(RecordFilesTest, IndexKeepsEachPathOnceWhateverItsBytes) {
  std::vector<std::string> paths = {"stale"};
  EXPECT_TRUE(ReadRecordIndex(paths));
  EXPECT_EQ(paths, std::vector<std::string>{});
  const std::vector<std::string> odd = {"C:\\zones\\a.dns", "\\\\server\\share\\b.dns", "C:\\zones\\n\\x\nC:\\forged.dns",
                                        "C:\\zones\\\xC3\xA9t\xC3\xA9.dns"};
  for (const std::string& path : odd) AddToRecordIndex(path);
  AddToRecordIndex("C:\\zones\\a.dns");
  ASSERT_TRUE(ReadRecordIndex(paths));
  EXPECT_EQ(paths, odd);
  RemoveFromRecordIndex("C:\\zones\\n\\x\nC:\\forged.dns");
  RemoveFromRecordIndex("C:\\forged.dns");
  ASSERT_TRUE(ReadRecordIndex(paths));
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\zones\\a.dns", "\\\\server\\share\\b.dns", "C:\\zones\\\xC3\xA9t\xC3\xA9.dns"}));
  EXPECT_EQ(test::ReadBytes(StateFolder() + "index"),
            "C:\\\\zones\\\\a.dns\n\\\\\\\\server\\\\share\\\\b.dns\nC:\\\\zones\\\\\xC3\xA9t\xC3\xA9.dns\n");
}

}  // namespace
