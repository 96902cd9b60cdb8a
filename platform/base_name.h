// The file-name part of a path, as the opening line of a repair and the progress titles show it.
#pragma once

// Everything after the last '\\' or ':', the Windows separators (a '/' is no separator here: the shell
// hands over paths with backslashes), or the whole path when it holds neither. Points into path.
const char* WindowsFileBaseName(const char* path);
// Everything after the last '/', or the whole path when it holds none. Points into path.
const char* PosixFileBaseName(const char* path);

// The file-name part of path by the rule of the platform the program is built for: one of the two above,
// chosen by the platform layer (os_win32.cpp, os_posix.cpp). Points into path; nothing is copied.
const char* FileBaseName(const char* path);
