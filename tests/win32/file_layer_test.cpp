// The Windows file layer on real files under Wine: names taken exactly (trailing dots and spaces,
// reserved names), the hold of OpenExclusive and the folder and name it keeps, files made beside others
// (hidden until whole, replacing in one rename, their DACL and times), the nameless file, and the
// guard of a pass over the view.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/utf16_win32.h"
#include "win32_test_support.h"

namespace {

std::wstring Wide(const std::string& path) { return WideFromUtf8(path); }

// The long-path form of a folder of MakeTempFolder, without its trailing backslash.
std::string Marked(const std::string& folder) { return "\\\\?\\" + folder.substr(0, folder.size() - 1); }

// Writes bytes to a file named exactly name in folder, whatever Win32 would make of the name.
void WriteExact(const std::string& folder, const std::string& name, const std::string& bytes) {
  test::WriteBytes(Marked(folder) + "\\" + name, bytes);
}

// Lists the entries of a folder, subfolders and hidden files too, so a staged file left behind
// shows up here. The folder must end in a backslash, because Marked cuts off its last character. A
// search that cannot start gives an empty list.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Wide(Marked(folder) + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Utf8FromWide(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// One row of the table below. The flag opens decides which of the last two fields the test reads:
// last when it is true, error when it is false. The other one is only a filler, "" or 0.
struct ExactNameCase {
  const char* name;
  const char* made;    // the one file the folder holds (folders before a '\\' made too)
  const char* opened;  // the path given, relative to the folder
  bool opens;          // or fails as a missing file or folder
  const char* last;    // OsFile::name when it opens
  DWORD error;         // the last error when it fails
};
// GoogleTest finds this by its name and uses it to print a row in failure messages. The same text
// becomes the end of the test's name through CaseName, so it must be unique and hold only letters,
// digits and underscores.
void PrintTo(const ExactNameCase& c, std::ostream* out) { *out << c.name; }
std::string CaseName(const testing::TestParamInfo<ExactNameCase>& info) { return info.param.name; }

class ExactNameTest : public testing::TestWithParam<ExactNameCase> {};

// Win32 itself would open "abc.dns" for "abc.dns." and a device for "con.dns"; the layer never does.
TEST_P(ExactNameTest, OpensTheFileOfThatNameOnly) {
  const ExactNameCase& c = GetParam();
  const std::string folder = test::MakeTempFolder("exact");
  const std::string made = c.made;
  // Splits off the folder to make first: "dir.\x.dns" has its backslash at 4, so the folder is
  // "dir.". CreateDirectoryW makes one level only, so a row can name at most one folder.
  const size_t slash = made.rfind('\\');
  if (slash != std::string::npos) {
    ASSERT_TRUE(CreateDirectoryW(Wide(Marked(folder) + "\\" + made.substr(0, slash)).c_str(), nullptr));
  }
  WriteExact(folder, made, "1 1.2.3.4 a\n");
  OsFile file;
  const OpenResult opened = OpenExclusive((folder + c.opened).c_str(), file);
  if (!c.opens) {
    EXPECT_EQ(opened, OpenResult::Failed);
    EXPECT_EQ(GetLastError(), c.error);
    return;
  }
  ASSERT_EQ(opened, OpenResult::Opened) << LastErrorText();
  EXPECT_EQ(file.name, c.last);
  // The folder expected is the one really holding the file, in its long form. For
  // ".\sub\..\zone.dns" that is the temporary folder itself, although no "sub" is ever made: the
  // dot parts are resolved in the text, not on the disk.
  const std::string heldIn = slash == std::string::npos ? Marked(folder) : Marked(folder) + "\\" + made.substr(0, slash);
  EXPECT_EQ(file.folder.path, heldIn);
  CloseFile(file);
  EXPECT_TRUE(file.folder.path.empty());
  EXPECT_TRUE(file.name.empty());
}

// The error tells which part of the path was missing. With only "dir." on disk, "dir/x.dns" fails
// at the folder and gives ERROR_PATH_NOT_FOUND, while a wrong last name gives
// ERROR_FILE_NOT_FOUND.
const ExactNameCase ExactNameCases[] = {
    {"TrailingDotIsNotTheFileWithout", "abc.dns", "abc.dns.", false, "", ERROR_FILE_NOT_FOUND},
    {"TrailingSpaceIsNotTheFileWithout", "abc.dns", "abc.dns ", false, "", ERROR_FILE_NOT_FOUND},
    {"FileWithoutIsNotTheTrailingDot", "abc.dns.", "abc.dns", false, "", ERROR_FILE_NOT_FOUND},
    {"TrailingDotOpensItself", "abc.dns.", "abc.dns.", true, "abc.dns.", 0},
    {"TrailingSpaceOpensItself", "abc.dns ", "abc.dns ", true, "abc.dns ", 0},
    {"FolderWithTrailingDot", "dir.\\x.dns", "dir./x.dns", true, "x.dns", 0},
    {"FolderWithoutItsTrailingDot", "dir.\\x.dns", "dir/x.dns", false, "", ERROR_PATH_NOT_FOUND},
    {"ReservedNameIsAFile", "con.dns", "con.dns", true, "con.dns", 0},
    {"BareReservedNameIsAFile", "nul", "nul", true, "nul", 0},
    {"PlainName", "zone.dns", ".\\sub\\..\\zone.dns", true, "zone.dns", 0},
};
INSTANTIATE_TEST_SUITE_P(Names, ExactNameTest, testing::ValuesIn(ExactNameCases), CaseName);

TEST(FileLayer, ADeviceReachedAnywayIsNoRegularFile) {
  OsFile file;
  EXPECT_EQ(OpenExclusive("\\\\.\\nul", file), OpenResult::NotRegularFile);
}

TEST(FileLayer, HeldFileIsRefusedToASecondOpenAndStillNamesItself) {
  const std::string folder = test::MakeTempFolder("held");
  test::WriteBytes(folder + "zone.dns", "1 1.2.3.4 a\n");
  test::WriteBytes(folder + "other.dns", "1 1.2.3.4 a\n");
  // Gives the same file a second name, so that NamesSameFile can pass below only by comparing the
  // files themselves and not the text of their names.
  ASSERT_TRUE(CreateHardLinkW(Wide(folder + "alias.dns").c_str(), Wide(folder + "zone.dns").c_str(), nullptr));
  OsFile file;
  ASSERT_EQ(OpenExclusive((folder + "zone.dns").c_str(), file), OpenResult::Opened);
  OsFile second;
  // Sharing is checked for each handle, not for each process, so a second open from this same test
  // is refused like one from another program.
  EXPECT_EQ(OpenExclusive((folder + "zone.dns").c_str(), second), OpenResult::HeldElsewhere);
  EXPECT_EQ(OpenForReading((folder + "zone.dns").c_str(), second), OpenResult::HeldElsewhere);
  // Looked at while held with share mode 0.
  EXPECT_TRUE(NamesSameFile(file.folder, "zone.dns", file));
  EXPECT_TRUE(NamesSameFile(file.folder, "alias.dns", file)) << "a hard link is the file itself";
  EXPECT_FALSE(NamesSameFile(file.folder, "other.dns", file));
  // A name that leads to no file answers false like a name of another file; the caller gets no
  // separate error.
  EXPECT_FALSE(NamesSameFile(file.folder, "missing.dns", file));
  EXPECT_TRUE(FileStillNamed(file));
  CloseFile(file);
  ASSERT_EQ(OpenExclusive((folder + "zone.dns").c_str(), second), OpenResult::Opened) << "released by CloseFile";
  CloseFile(second);
}

TEST(FileLayer, FolderOfAPathIsWhereItsLastNameWouldBe) {
  const std::string folder = test::MakeTempFolder("folder of");
  ASSERT_TRUE(CreateDirectoryW(Wide(Marked(folder) + "\\sub.").c_str(), nullptr));
  OsFolder held;
  std::string name;
  // Only the folder has to exist, as new.dns. is never made. Both trailing dots must come through:
  // the one in "sub." to find the folder, the one in the last name because a file is later created
  // under it.
  ASSERT_EQ(OpenFolderOf((folder + "sub./new.dns.").c_str(), held, name), OpenResult::Opened);
  EXPECT_EQ(held.path, Marked(folder) + "\\sub.");
  EXPECT_EQ(name, "new.dns.");
  CloseFolder(held);
  EXPECT_TRUE(held.path.empty());
  EXPECT_EQ(OpenFolderOf((folder + "sub.").c_str(), held, name), OpenResult::IsFolder);
  EXPECT_EQ(OpenFolderOf((folder + "missing\\new.dns").c_str(), held, name), OpenResult::Failed);
  // With Win32's usual reading "sub." and "sub" are one folder and this would be IsFolder. Taken
  // exactly, nothing is called "sub", so it can still become a file.
  EXPECT_EQ(OpenFolderOf((folder + "sub").c_str(), held, name), OpenResult::Opened) << "sub is a free name";
}

// The DACL of a file as text, with whether it is protected from the folder's inheritance.
std::string DaclText(const std::wstring& path) {
  // GetNamedSecurityInfoW sets dacl to point into descriptor, so only descriptor is freed, and
  // only once the text is complete.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return "unreadable";
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  std::string text = (control & SE_DACL_PROTECTED) != 0 ? "protected" : "inherits";
  // Entries are added in their stored order, so two lists with the same entries in another order
  // give different texts. A file without a DACL has a null pointer here and adds no entries.
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
    // The longest entry is a space, 3 digits, a slash, 3 digits, a colon and 8 hex digits: 17
    // characters and the end mark, well within 32.
    char entry[32];
    std::snprintf(entry, sizeof entry, " %u/%u:%lx", static_cast<unsigned>(ace->Header.AceType),
                  static_cast<unsigned>(ace->Header.AceFlags), ace->Mask);
    text += entry;
  }
  LocalFree(descriptor);
  return text;
}

// Gives path a protected DACL that lets the current user alone at it. Wine keeps a DACL only as the host
// file's mode bits and reads every file's back as one default, so there the DACL comparisons below
// hold whatever was copied; on Windows they see the copy.
void GiveNarrowDacl(const std::wstring& path) {
  EXPLICIT_ACCESS_W entry = {};
  entry.grfAccessPermissions = GENERIC_ALL;
  entry.grfAccessMode = SET_ACCESS;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  entry.Trustee.ptstrName = const_cast<wchar_t*>(L"CURRENT_USER");
  PACL dacl = nullptr;
  // With no old list to merge into, the new one holds this entry alone. The call allocates it,
  // hence the LocalFree at the end.
  ASSERT_EQ(SetEntriesInAclW(1, &entry, nullptr, &dacl), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(dacl);
}

FILETIME WrittenTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

TEST(StagedFile, IsHiddenUntilPublishedThenReplacesAReadOnlyFileWhole) {
  const std::string folder = test::MakeTempFolder("staged");
  test::WriteBytes(folder + "out.dns", "old\n");
  // Windows refuses a plain replacing rename onto a read-only file, so the publish below has to
  // deal with the attribute and also carry it over.
  ASSERT_TRUE(SetFileAttributesW(Wide(folder + "out.dns").c_str(), FILE_ATTRIBUTE_READONLY));
  OsFolder held;
  std::string name;
  ASSERT_EQ(OpenFolderOf((folder + "out.dns").c_str(), held, name), OpenResult::Opened);
  OsStaged staged;
  ASSERT_TRUE(CreateStaged(held, name.c_str(), staged)) << LastErrorText();
  EXPECT_EQ(staged.hiddenName.rfind(".out.dns.tarnvel-", 0), 0u) << staged.hiddenName;
  // For out.dns the fixed part is 17 characters long, so the whole name has 25; the last 8 vary.
  EXPECT_EQ(staged.hiddenName.size(), std::string(".out.dns.tarnvel-").size() + 8);
  const std::wstring hidden = Wide(held.path + "\\" + staged.hiddenName);
  EXPECT_NE(GetFileAttributesW(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  ASSERT_TRUE(WriteBytes(staged.file, "new\n", 4));
  EXPECT_EQ(test::ReadBytes(folder + "out.dns"), "old\n") << "nothing reaches the name before the rename";
  ASSERT_TRUE(PublishStaged(staged, held, name.c_str())) << LastErrorText();
  EXPECT_EQ(test::ReadBytes(folder + "out.dns"), "new\n");
  const DWORD attributes = GetFileAttributesW(Wide(folder + "out.dns").c_str());
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u) << "read-only as the file it replaced";
  EXPECT_EQ(Names(folder), std::vector<std::string>{"out.dns"});
  DiscardStaged(staged, held);  // does nothing after a publish
  EXPECT_EQ(test::ReadBytes(folder + "out.dns"), "new\n");
  // Windows does not delete a read-only file, so the attribute is taken off before the test lets
  // go of its folder.
  SetFileAttributesW(Wide(folder + "out.dns").c_str(), FILE_ATTRIBUTE_NORMAL);
  CloseFolder(held);
}

TEST(StagedFile, DiscardedOrRefusedLeavesNothingBehind) {
  const std::string folder = test::MakeTempFolder("discarded");
  ASSERT_TRUE(CreateDirectoryW(Wide(folder + "taken").c_str(), nullptr));
  OsFolder held;
  std::string name;
  ASSERT_EQ(OpenFolderOf((folder + "zone.dns").c_str(), held, name), OpenResult::Opened);
  OsStaged staged;
  ASSERT_TRUE(CreateStaged(held, name.c_str(), staged));
  ASSERT_TRUE(WriteBytes(staged.file, "x\n", 2));
  // Stands for a write that failed just before. The system calls made while discarding could
  // replace the error, and the caller would then report the wrong reason.
  SetLastError(ERROR_DISK_FULL);
  DiscardStaged(staged, held);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL)) << "the failure before it stays";
  ASSERT_TRUE(CreateStaged(held, "taken", staged));
  // The refused publish must remove the hidden file itself: no DiscardStaged follows, yet the
  // folder may list only "taken".
  EXPECT_FALSE(PublishStaged(staged, held, "taken")) << "a folder is never replaced";
  EXPECT_EQ(Names(folder), std::vector<std::string>{"taken"});
  CloseFolder(held);
}

TEST(StagedFile, BackupTakesTheSourcesDaclAndTimes) {
  const std::string folder = test::MakeTempFolder("backup access");
  test::WriteBytes(folder + "zone.dns", "1 1.2.3.4 a\n");
  const std::wstring source = Wide(folder + "zone.dns");
  GiveNarrowDacl(source);
  const FILETIME past = {0x12345600u, 0x01C00000u};  // some day in 1998
  {
    // Setting times needs no more than the right to write attributes, so the file is opened
    // without any access to its data.
    const HANDLE handle = CreateFileW(source.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(handle, &past, &past, &past));
    CloseHandle(handle);
  }
  OsFile file;
  ASSERT_EQ(OpenExclusive((folder + "zone.dns").c_str(), file), OpenResult::Opened);
  OsStaged staged;
  ASSERT_TRUE(CreateStaged(file.folder, "zone.dns.bak", staged));
  ASSERT_TRUE(WriteBytes(staged.file, "1 1.2.3.4 a\n", 12));
  // Comes after the last write, since a later one would give the backup a new write time, and
  // before the publish, so that the backup never stands under its final name with other access.
  ASSERT_TRUE(GiveBackupAccess(staged, file)) << LastErrorText();
  ASSERT_TRUE(PublishStaged(staged, file.folder, "zone.dns.bak")) << LastErrorText();
  CloseFile(file);
  const std::wstring backup = Wide(folder + "zone.dns.bak");
  EXPECT_EQ(DaclText(backup), DaclText(source));
  const FILETIME written = WrittenTime(backup);
  EXPECT_EQ(written.dwLowDateTime, past.dwLowDateTime);
  EXPECT_EQ(written.dwHighDateTime, past.dwHighDateTime);
}

TEST(StagedFile, OutputTakesTheDaclOfTheFileItReplacesElseTheSources) {
  const std::string folder = test::MakeTempFolder("output access");
  test::WriteBytes(folder + "in.dns", "1 1.2.3.4 a\n");
  test::WriteBytes(folder + "standing.dns", "old\n");
  GiveNarrowDacl(Wide(folder + "standing.dns"));
  OsFile source;
  ASSERT_EQ(OpenForReading((folder + "in.dns").c_str(), source), OpenResult::Opened);
  // Both texts are taken before the loop. Publishing puts a new file in the place of standing.dns,
  // and what it had before could not be read afterwards.
  const std::string inheritedDacl = DaclText(Wide(folder + "in.dns"));
  const std::string standingDacl = DaclText(Wide(folder + "standing.dns"));
  OsFolder held;
  std::string name;
  // The first round finds a file under the output's name and must keep its DACL; the second finds
  // none and must fall back to the source's.
  for (const char* output : {"standing.dns", "new.dns"}) {
    ASSERT_EQ(OpenFolderOf((folder + output).c_str(), held, name), OpenResult::Opened);
    OsStaged staged;
    ASSERT_TRUE(CreateStaged(held, name.c_str(), staged));
    ASSERT_TRUE(GiveOutputAccess(staged, held, name.c_str(), &source)) << LastErrorText();
    ASSERT_TRUE(PublishStaged(staged, held, name.c_str())) << LastErrorText();
    CloseFolder(held);
  }
  EXPECT_EQ(DaclText(Wide(folder + "standing.dns")), standingDacl);
  EXPECT_EQ(DaclText(Wide(folder + "new.dns")), inheritedDacl);
  CloseFile(source);
}

TEST(FileLayer, NamelessFileHoldsWhatIsWrittenAndGoesAtItsClose) {
  wchar_t temporary[MAX_PATH + 1];
  // The path returned ends in a backslash, which Names relies on through Marked.
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, temporary), 0u);
  const std::string folder = Utf8FromWide(temporary);
  const auto tarnvelFiles = [&] {
    std::vector<std::string> names;
    for (const std::string& name : Names(folder)) {
      if (name.rfind(".tarnvel-", 0) == 0) names.push_back(name);
    }
    return names;
  };
  // The lists before and after are compared, not the second with an empty one, so files that an
  // earlier run left in the shared temporary folder do no harm.
  const std::vector<std::string> before = tarnvelFiles();
  OsFile file;
  ASSERT_TRUE(CreateNamelessFile(file)) << LastErrorText();
  ASSERT_TRUE(WriteBytes(file, "1 1.2.3.4 a\n", 12));
  // Writing leaves the position behind the last byte; without going back the read would return 0
  // bytes.
  ASSERT_TRUE(RewindFile(file));
  char buffer[32];
  size_t got = 0;
  ASSERT_TRUE(ReadBytes(file.handle, buffer, sizeof buffer, got));
  EXPECT_EQ(std::string(buffer, got), "1 1.2.3.4 a\n");
  CloseFile(file);
  EXPECT_EQ(tarnvelFiles(), before);
}

// --- The guard of a pass over the view ---

struct MappedFile {
  std::string path;
  OsFile file;
};

// A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// as well. The size must not be 0, because Windows makes no mapping of an empty file.
void MapNewFile(MappedFile& mapped, const char* tag, size_t size) {
  mapped.path = test::MakeTempFolder(tag) + "zone.dns";
  test::WriteBytes(mapped.path, std::string(size, 'a'));
  ASSERT_EQ(OpenExclusive(mapped.path.c_str(), mapped.file), OpenResult::Opened);
  uint64_t length = 0;
  ASSERT_TRUE(QuerySize(mapped.file, length));
  ASSERT_TRUE(CreateMapping(mapped.file, length));
  ASSERT_TRUE(MapWholeFile(mapped.file));
}

// Undoes MapNewFile in reverse: the view, then the mapping, then the file.
void Unmap(MappedFile& mapped) {
  UnmapWholeFile(mapped.file);
  CloseMapping(mapped.file);
  CloseFile(mapped.file);
}

// The test's own handler, last in line: what reaches it passed the guard's handler by.
LONG passedOn = 0;
LONG CALLBACK CountPassedOn(EXCEPTION_POINTERS* pointers) {
  // A vectored handler sees the exceptions of the whole process, so every other kind is left to
  // its usual handlers.
  if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_IN_PAGE_ERROR &&
      pointers->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // Interlocked, because one of the faults is raised on a second thread.
  InterlockedIncrement(&passedOn);
  return EXCEPTION_CONTINUE_EXECUTION;  // raised by RaiseException, which then returns
}

// Raises what a failing disk raises for an access at address, as the system would.
void RaiseInPageError(const void* address, ULONG_PTR status) {
  // The system's layout for this exception: 0 for a read, the address, then the status of the
  // failed read. The flags of 0 in the call below make it continuable, which CountPassedOn needs
  // to let the raise return.
  const ULONG_PTR information[3] = {0, reinterpret_cast<ULONG_PTR>(address), status};
  RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 3, information);
}

struct GuardRun {
  const OsFile* file;
  int reached = 0;  // how far body went
};

// The address is the last byte that still belongs to the view: with 12293 bytes it is offset
// 12292, on a fourth page holding just 5 bytes of the file. If reached becomes 2, the body went on
// after the fault.
void FaultInsideTheView(void* context) {
  GuardRun& run = *static_cast<GuardRun*>(context);
  run.reached = 1;
  RaiseInPageError(run.file->view + run.file->size - 1, 0xC000009Cu);  // STATUS_DEVICE_DATA_ERROR
  run.reached = 2;
}

// The address lies inside the view, so only the thread sets this fault apart from one the guard
// must take.
DWORD WINAPI FaultOnAnotherThread(void* context) {
  const OsFile& file = *static_cast<const OsFile*>(context);
  RaiseInPageError(file.view, 0xC000009Cu);
  return 0;
}

void FaultsTheGuardLeavesAlone(void* context) {
  GuardRun& run = *static_cast<GuardRun*>(context);
  // Nothing is read at these addresses; they are only reported, so the two bounds can be tried
  // exactly: offset 4096 of a 4096-byte view, and one byte before its start.
  RaiseInPageError(run.file->view + run.file->size, 0xC000009Cu);  // just past the view
  RaiseInPageError(run.file->view - 1, 0xC000009Cu);               // just before it
  const HANDLE thread = CreateThread(nullptr, 0, FaultOnAnotherThread, const_cast<OsFile*>(run.file), 0, nullptr);
  // Waits so that the fault falls while RunOverView is still running and its guard stands.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  run.reached = 3;
}

TEST(ViewGuard, InPageErrorInsideTheViewEndsThePassAsFailedWithItsReason) {
  MappedFile mapped;
  ASSERT_NO_FATAL_FAILURE(MapNewFile(mapped, "in page", 3 * 4096 + 5));
  GuardRun run{&mapped.file};
  EXPECT_EQ(RunOverView(mapped.file, FaultInsideTheView, &run), ViewRun::Failed);
  EXPECT_EQ(run.reached, 1) << "left at the access";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CRC)) << "the status's Win32 meaning";
  // The guard is gone with the call, and the next call is guarded afresh.
  const void* handler = AddVectoredExceptionHandler(0, CountPassedOn);
  passedOn = 0;
  // Raised outside RunOverView. A guard that outlived its call would take the fault, and passedOn
  // would stay 0.
  RaiseInPageError(mapped.file.view, 0xC000009Cu);
  EXPECT_EQ(passedOn, 1);
  GuardRun again{&mapped.file};
  EXPECT_EQ(RunOverView(mapped.file, FaultInsideTheView, &again), ViewRun::Failed);
  // Left in place, the handler would go on swallowing such faults in the tests that follow.
  RemoveVectoredExceptionHandler(const_cast<void*>(handler));
  Unmap(mapped);
}

TEST(ViewGuard, FaultOutsideTheViewOrOnAnotherThreadIsPassedOn) {
  MappedFile mapped;
  ASSERT_NO_FATAL_FAILURE(MapNewFile(mapped, "outside", 4096));
  void* handler = AddVectoredExceptionHandler(0, CountPassedOn);
  passedOn = 0;
  GuardRun run{&mapped.file};
  // Intact, although three exceptions were raised during the pass: those the guard does not claim
  // leave no trace in its result.
  EXPECT_EQ(RunOverView(mapped.file, FaultsTheGuardLeavesAlone, &run), ViewRun::Intact);
  EXPECT_EQ(run.reached, 3);
  // One fault past the view, one before it and one on the other thread.
  EXPECT_EQ(passedOn, 3);
  RemoveVectoredExceptionHandler(handler);
  Unmap(mapped);
}

}  // namespace
