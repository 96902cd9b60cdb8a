// The text of the user's index of crash records (os.h: ReadRecordIndex): one path a line, each with
// '\' written "\\" and LF written "\n", so that a path with an LF in it stays one entry and can never
// add another. Pure, for both platform layers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The index text of paths: each escaped, each followed by an LF.
std::string IndexText(const std::vector<std::string>& paths);
// The paths of an index text, in order; empty lines are skipped, and a '\' before anything but '\' or
// 'n' (which IndexText never writes) is kept as it stands.
std::vector<std::string> IndexPaths(std::string_view text);
