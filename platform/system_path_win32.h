// The path a W call of the file layer is given for a path of the program.
#pragma once

#include <string>

// A path as the W calls take it: absolute, its '/' made '\\' and its "." and ".." resolved by
// GetFullPathNameW, then, when it would not fit in MAX_PATH with its terminating zero, marked "\\?\"
// (or "\\?\UNC\" for \\server\share), which lifts the limit. A path that already has a "\\?\" or
// "\\.\" mark, or that GetFullPathNameW does not take, is passed as it is.
std::wstring SystemPath(const char* path);
