// The list of a drop: the text/uri-list that a file manager hands over, read into the items of the drop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One item of a drop, in the order of the list. A local file carries its path as bytes (percent
// escapes decoded, nothing else changed); anything else carries its URI as it stood in the list.
struct DropItem {
  bool localFile;
  std::string text;  // the path of a local file, or the URI of anything else
  bool operator==(const DropItem&) const = default;
};

// Reads a text/uri-list (RFC 2483: one URI per line, CR LF or LF, '#' lines are comments). A local file
// is a "file:" URI whose host is empty, "localhost" or hostName, whose path is absolute and holds no
// zero byte once decoded; '?' or '#' ends the path, and a '/' at its end is dropped (a folder's URI). The
// list ends at a zero byte. Nothing is checked on disk: a path that names no file, or a folder, is a
// local file all the same.
std::vector<DropItem> ParseUriList(std::string_view list, std::string_view hostName);
