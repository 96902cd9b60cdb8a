/*
 * Turns a list of paths into escaped lines and back in one pass each; an empty path does not
 * survive the round trip.
 */
#include "platform/record_index.h"

std::string IndexText(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) {
    for (char c : path) {
      if (c == '\\') {
        text += "\\\\";
      } else if (c == '\n') {
        text += "\\n";
      } else {
        text += c;
      }
    }
    text += '\n';
  }
  return text;
}

std::vector<std::string> IndexPaths(std::string_view text) {
  std::vector<std::string> paths;
  std::string path;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n') {
      if (!path.empty()) paths.push_back(path);
      path.clear();
    } else if (c == '\\' && at + 1 < text.size() && (text[at + 1] == '\\' || text[at + 1] == 'n')) {
      // Moving past the second character keeps it from starting another escape: two backslashes
      // and an 'n' give '\' then 'n', not an LF.
      path += text[++at] == 'n' ? '\n' : '\\';
    } else {
      path += c;
    }
  }
  if (!path.empty()) paths.push_back(path);  // a last line without its LF
  return paths;
}
