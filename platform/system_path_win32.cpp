/*
 * Resolves the path before marking it, since Windows takes what follows the mark literally, '/'
 * and ".." included; if either resolving call fails, the converted path goes back unresolved.
 */
#include "platform/system_path_win32.h"

#include <windows.h>

#include "platform/utf16_win32.h"

std::wstring SystemPath(const char* path) {
  const std::wstring given = WideFromUtf8(path);
  if (given.empty() || given.rfind(L"\\\\?\\", 0) == 0 || given.rfind(L"\\\\.\\", 0) == 0) return given;
  const DWORD needed = GetFullPathNameW(given.c_str(),  // path
                                        0,              // no buffer yet: ask for the room
                                        nullptr,        // buffer
                                        nullptr);       // file part: not wanted
  if (needed == 0) return given;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
  // Success counts no terminating zero, so it is below needed; a relative path can outgrow the
  // buffer if the current directory changes between the calls.
  if (length == 0 || length >= needed) return given;
  full.resize(length);
  // 259 characters and the zero just fit; 260 get the mark.
  if (full.size() < MAX_PATH) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}
