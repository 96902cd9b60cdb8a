// The path a W call of the file layer is given for a path of the program.
#pragma once

#include <string>
#include <string_view>

// The current folder of a drive (an upper-case letter), absolute, as the process keeps it for a path
// such as "D:zone.dns"; empty when the drive has none, which makes it the drive's root.
using DriveFolderLookup = std::wstring (*)(wchar_t drive);

// path made absolute by the layer itself, never by GetFullPathNameW, which would drop the trailing
// dots and spaces of a name and turn a name such as "con.dns" or "nul" into a device: '/' made '\\',
// repeated separators and "." taken out, ".." going up one folder but never above the root of the
// drive or share, and always in the "\\?\" form ("\\?\UNC\server\share\..." for a share), so that the
// system takes every name exactly as given. A relative path is taken from currentFolder (absolute, as
// GetCurrentDirectoryW gives it), "\x" from its drive's root or its share's, "D:x" from driveFolder('D')
// unless D is currentFolder's own drive. A path already marked "\\?\" or "\\.\" (a device) is passed
// as it is, and so is the empty path. Pure: it looks at no file and no system state.
std::wstring ResolveSystemPath(std::wstring_view path, std::wstring_view currentFolder, DriveFolderLookup driveFolder);

// ResolveSystemPath of path (UTF-8) with the process's current folder and the drives' current folders.
std::wstring SystemPath(const char* path);

// Where a system path (as SystemPath makes it) splits into the folder that holds its last name and that
// name: the folder never ends in a separator (the root of C: is "\\?\C:"), so that folder + '\\' + name
// is the path again. name is empty when the path ends in a separator.
void SplitSystemPath(const std::wstring& path, std::wstring& folder, std::wstring& name);
