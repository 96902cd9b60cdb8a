/*
 * Does the Win32 work behind the tests: files and folders, built drops, window and clipboard
 * texts, and import patching. File failures go to googletest as test failures rather than to the
 * caller, who then carries on with an empty or short result. Reads by path end in ReadOpenFile,
 * which checks and closes the handle; LoadRepairCases builds its cases from such reads, and
 * CommandLineForm brings pane text into the form of their logs. HookImport patches the running
 * program itself, so a replacement stays in force for later tests in the same process.
 */
#include "win32_test_support.h"

#include "tarnvel/build_config.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

namespace test {

std::string MakeTempFolder(const char* tag) {
  char temp[MAX_PATH];
  EXPECT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  // Process ids come round again, and earlier runs leave their folders: take the first free name.
  static unsigned serial = 0;
  for (;;) {
    const std::string folder = std::string(temp) + "tarnvel-" + tag + "-" + std::to_string(GetCurrentProcessId()) +
                               "-" + std::to_string(++serial) + "\\";
    // Creating the folder is itself the check that the name is free, so no other process can take
    // it in between. Only ERROR_ALREADY_EXISTS tries the next serial; another error would repeat
    // for ever, so it fails the test and ends the loop.
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot make " << folder << ", error " << GetLastError();
      return folder;
    }
  }
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // ASSERT_NE returns from this function only: the calling test goes on unless it checks for the
  // failure.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << " error " << GetLastError();
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  EXPECT_EQ(written, bytes.size());
  CloseHandle(file);
}

std::string ReadOpenFile(HANDLE file, const std::string& shownName) {
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot read " << shownName << ", error " << GetLastError();
    return {};
  }
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  if (!bytes.empty()) {
    EXPECT_TRUE(ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
  }
  CloseHandle(file);
  // Cut to what was really read, so a short or failed read leaves no padding zeros to compare as
  // content. An empty file skips the read and keeps the count of 0.
  bytes.resize(read);
  return bytes;
}

std::string ReadBytes(const std::string& path) {
  return ReadOpenFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr), path);
}

// True for a folder as well as a file.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string DosPath(const std::string& linuxPath) {
  // For example, "/src/a.dns" becomes "Z:\src\a.dns".
  std::string path = "Z:" + linuxPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string SourcePath(const std::string& relative) { return DosPath(TARNVEL_SOURCE_DIR "/" + relative); }

HDROP MakeDrop(const std::vector<std::string>& paths) {
  // The extra 1 is the zero that ends the list. Paths of 4 and 5 characters need 20 + 1 + 5 + 6 =
  // 32 bytes. The loop below never writes that last zero; it comes from the zeroed allocation.
  size_t size = sizeof(DROPFILES) + 1;
  for (const std::string& path : paths) size += path.size() + 1;
  const HGLOBAL memory = GlobalAlloc(GHND, size);  // movable and zeroed, as the shell's
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = FALSE;
  char* at = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
  for (const std::string& path : paths) {
    std::memcpy(at, path.c_str(), path.size() + 1);
    at += path.size() + 1;
  }
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

std::string WindowText(HWND window) {
  const LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const LRESULT copied = SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  // WM_GETTEXT counts the terminator in the buffer size but not in its result, so this drops the
  // spare character.
  text.resize(static_cast<size_t>(copied));
  return text;
}

std::wstring ClipboardText() {
  std::wstring text;
  for (int wait = 0; wait < 100 && !OpenClipboard(nullptr); ++wait) Sleep(10);
  const HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data != nullptr) {
    // The handle belongs to the clipboard: the text is copied before CloseClipboard, and the
    // memory is unlocked but not freed.
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

void PumpMessages() {
  MSG message;
  // WM_QUIT is taken off the queue like any other message and does not end the loop.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

std::string SystemText(DWORD code) {
  char text[1000] = {};
  // No arguments are passed, so inserts such as %1 must stay as they are. If no text is found, the
  // zeroed buffer gives an empty string.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  return text;
}

int IconWidth(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAP mask{};
  // The mask is measured because a monochrome icon has no colour bitmap. GetIconInfo hands out
  // copies of both bitmaps, which must be deleted here.
  GetObjectA(info.hbmMask, sizeof mask, &mask);
  DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  return mask.bmWidth;
}

void* HookImport(const char* module, const char* function, void* replacement) {
  // Only the import table of the executable is patched: calls made from inside other DLLs still
  // reach the real function.
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
       ++entry) {
    if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), module) != 0) continue;
    // The loader overwrote the FirstThunk slots with addresses, so names are read from the
    // parallel OriginalFirstThunk table. Both pointers advance together to keep name and slot
    // paired.
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      DWORD protection = 0;
      // The slot's page may be read-only, so it is opened for the write and then given back its
      // former protection.
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      void* original = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return original;
    }
  }
  return nullptr;
}

std::vector<RepairCase> LoadRepairCases() {
  const std::string folder = SourcePath("tests/data/cases") + "\\";
  std::vector<RepairCase> cases;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "no repair cases in " << folder;
    return cases;
  }
  do {
    const std::string name = found.cFileName;
    // In a do-while loop, continue still evaluates the condition, so FindNextFileA moves on to the
    // next entry.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const auto endsWith = [&](std::string_view suffix) {
      return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // These are the companions of a case, read below through the name of its input file.
    if (endsWith(".out") || endsWith(".log") || endsWith(".titles") || endsWith(".mode")) continue;
    // The window takes no options: it runs the cases that hold for the set this build uses.
    std::string mode = ReadBytes(folder + name + ".mode");
    while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r')) mode.pop_back();
    if (mode != "any" && mode != (StrictMode ? "strict" : "lax")) continue;
    RepairCase repairCase{name, ReadBytes(folder + name), ReadBytes(folder + name + ".out"),
                          ReadBytes(folder + name + ".log"), {}};
    const std::string titles = ReadBytes(folder + name + ".titles");
    for (size_t start = 0; start < titles.size();) {
      const size_t end = titles.find('\n', start);
      // For "a\nb\n" this gives "a" and "b", with no empty title after the last LF. Without a
      // final LF, end is npos and substr stops at the end of the text.
      repairCase.titles.push_back(titles.substr(start, end - start));
      start = end == std::string::npos ? titles.size() : end + 1;
    }
    cases.push_back(repairCase);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // The search order depends on the file system; sorting keeps the order of the cases steady.
  std::sort(cases.begin(), cases.end(), [](const RepairCase& a, const RepairCase& b) { return a.name < b.name; });
  return cases;
}

void PrintTo(const RepairCase& repairCase, std::ostream* stream) { *stream << repairCase.name; }

std::string CommandLineForm(std::string_view paneText) {
  std::string text;
  for (size_t at = 0; at < paneText.size(); ++at) {
    // Only the CR directly before an LF goes: "d\re\r\n" becomes "d\re\n".
    if (paneText[at] == '\r' && at + 1 < paneText.size() && paneText[at + 1] == '\n') continue;
    text += paneText[at];
  }
  // The pattern ends in a bare LF, so it matches only after the loop above has removed the CRs.
  // "Finished. 3 lines, 0k, 15ms" becomes "Finished. 3 lines, 0k, Nms".
  static const std::regex finish("(Finished\\. [0-9]+ lines, [0-9]+k, )[0-9]+ms\n");
  return std::regex_replace(text, finish, "$1Nms\n");
}

}  // namespace test
