#include "platform/system_path_win32.h"

#include <windows.h>

#include <vector>

#include "platform/utf16_win32.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

wchar_t UpperLetter(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// An absolute path in pieces: its root as it follows the "\\?\" mark ("C:", "UNC\server\share") and its
// names, each exactly as given.
struct Pieces {
  std::wstring root;
  std::vector<std::wstring> names;
  bool endsInSeparator = false;
};

// Adds the names of rest to pieces: "." and empty names (repeated separators) are dropped, ".." drops
// the name before it and at the root stays there, every other name is kept whole, trailing dots and
// spaces included.
void AddNames(std::wstring_view rest, Pieces& pieces) {
  size_t at = 0;
  while (at < rest.size()) {
    size_t end = at;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::wstring_view name = rest.substr(at, end - at);
    if (name == L"..") {
      if (!pieces.names.empty()) pieces.names.pop_back();
    } else if (!name.empty() && name != L".") {
      pieces.names.emplace_back(name);
    }
    at = end + 1;
  }
  pieces.endsInSeparator = !rest.empty() && IsSeparator(rest.back());
}

// Takes the server and share of a UNC path whose two leading separators are already passed: root
// becomes "UNC\server\share"; returns what follows the share.
std::wstring_view TakeShare(std::wstring_view rest, Pieces& pieces) {
  pieces.root = L"UNC";
  for (int part = 0; part < 2; ++part) {
    size_t at = 0;
    while (part > 0 && at < rest.size() && IsSeparator(rest[at])) ++at;
    size_t end = at;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end == at) break;
    pieces.root += L'\\';
    pieces.root += rest.substr(at, end - at);
    rest.remove_prefix(end);
  }
  return rest;
}

// Whether path starts with two separators, '?' or '.', and a separator: the long-path mark or a device.
bool IsMarked(std::wstring_view path) {
  return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
         IsSeparator(path[3]);
}

// Splits an absolute path (a current folder: "C:\dns", "\\server\share\dns", either marked "\\?\")
// into pieces; false when it is no absolute path.
bool SplitAbsolute(std::wstring_view path, Pieces& pieces) {
  std::wstring_view rest = path;
  if (path.size() >= 4 && path.substr(0, 4) == L"\\\\?\\") {
    rest.remove_prefix(4);
    if (rest.size() >= 4 && (rest.substr(0, 4) == L"UNC\\" || rest.substr(0, 4) == L"unc\\")) {
      rest = TakeShare(rest.substr(4), pieces);
    } else {
      // "C:" or a volume's name ("Volume{...}"): the first name is the root.
      size_t end = 0;
      while (end < rest.size() && rest[end] != L'\\') ++end;
      if (end == 0) return false;
      pieces.root = std::wstring(rest.substr(0, end));
      rest.remove_prefix(end);
    }
  } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    rest = TakeShare(path.substr(2), pieces);
  } else if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':' && (path.size() == 2 || IsSeparator(path[2]))) {
    pieces.root = std::wstring(path.substr(0, 2));
    rest.remove_prefix(2);
  } else {
    return false;
  }
  AddNames(rest, pieces);
  pieces.endsInSeparator = false;
  return true;
}

// The drive letter of an absolute path's pieces ("C:"), upper case, or 0 for a share or a volume.
wchar_t DriveOf(const Pieces& pieces) {
  return pieces.root.size() == 2 && pieces.root[1] == L':' ? UpperLetter(pieces.root[0]) : 0;
}

}  // namespace

std::wstring ResolveSystemPath(std::wstring_view path, std::wstring_view currentFolder, DriveFolderLookup driveFolder) {
  if (path.empty() || IsMarked(path)) return std::wstring(path);
  Pieces pieces;
  std::wstring_view rest;
  Pieces current;
  const bool hasCurrent = SplitAbsolute(currentFolder, current);
  if (IsSeparator(path[0]) && path.size() >= 2 && IsSeparator(path[1])) {  // \\server\share\...
    rest = TakeShare(path.substr(2), pieces);
  } else if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') {
    if (path.size() >= 3 && IsSeparator(path[2])) {  // C:\...
      pieces.root = std::wstring(path.substr(0, 2));
    } else {  // D:zone.dns, from that drive's current folder
      const wchar_t drive = UpperLetter(path[0]);
      if (hasCurrent && DriveOf(current) == drive) {
        pieces = current;
      } else {
        const std::wstring folder = driveFolder != nullptr ? driveFolder(drive) : std::wstring();
        if (folder.empty() || !SplitAbsolute(folder, pieces)) {
          pieces = Pieces{};
          pieces.root = std::wstring(path.substr(0, 2));
        }
      }
    }
    rest = path.substr(2);
  } else {
    if (!hasCurrent) return std::wstring(path);  // nothing to resolve it from: the system says what it is
    pieces = current;
    if (IsSeparator(path[0])) pieces.names.clear();  // \zone.dns: the root of the current drive or share
    rest = path;
  }
  AddNames(rest, pieces);

  std::wstring resolved = L"\\\\?\\" + pieces.root + L"\\";
  for (size_t i = 0; i < pieces.names.size(); ++i) {
    if (i > 0) resolved += L'\\';
    resolved += pieces.names[i];
  }
  if (pieces.endsInSeparator && !pieces.names.empty()) resolved += L'\\';
  return resolved;
}

namespace {

std::wstring CurrentFolder() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);  // the room, with the terminating zero
  if (needed == 0) return std::wstring();
  std::wstring folder(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, folder.data());
  if (length == 0 || length >= needed) return std::wstring();
  folder.resize(length);
  return folder;
}

// The system keeps each drive's current folder (in the variable "=D:"); GetFullPathNameW of the bare
// "D:" reads it, or gives the root. Only this folder, never a name of the program's, goes through it.
std::wstring DriveCurrentFolder(wchar_t drive) {
  const wchar_t bare[3] = {drive, L':', L'\0'};
  wchar_t folder[MAX_PATH];
  const DWORD length = GetFullPathNameW(bare, MAX_PATH, folder, nullptr);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(folder, length);
}

}  // namespace

std::wstring SystemPath(const char* path) {
  return ResolveSystemPath(WideFromUtf8(path), CurrentFolder(), DriveCurrentFolder);
}

void SplitSystemPath(const std::wstring& path, std::wstring& folder, std::wstring& name) {
  const size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos) {
    folder.clear();
    name = path;
    return;
  }
  folder = path.substr(0, slash);
  name = path.substr(slash + 1);
}
