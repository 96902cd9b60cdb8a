#include "ui/qt/drop_uri_list.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The path of a local file URI, decoded into path; false when uri names no local file.
bool LocalPath(std::string_view uri, std::string_view hostName, std::string& path) {
  constexpr std::string_view Scheme = "file:";
  if (uri.size() < Scheme.size() || !EqualsIgnoringCase(uri.substr(0, Scheme.size()), Scheme)) return false;
  std::string_view rest = uri.substr(Scheme.size());
  if (rest.starts_with("//")) {  // an authority: the host, up to the path
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !EqualsIgnoringCase(host, "localhost") && !EqualsIgnoringCase(host, hostName)) return false;
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (!rest.starts_with('/')) return false;

  path.clear();
  for (size_t i = 0; i < rest.size(); ++i) {
    char byte = rest[i];
    if (byte == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      byte = static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      i += 2;
    }
    if (byte == '\0') return false;  // no C path can hold it
    path += byte;
  }
  // A folder's URI may end in '/': without it the log names the folder, not an empty name.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return true;
}

}  // namespace

std::vector<DropItem> ParseUriList(std::string_view list, std::string_view hostName) {
  list = list.substr(0, list.find('\0'));
  std::vector<DropItem> items;
  while (!list.empty()) {
    const size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;

    DropItem item{false, {}};
    item.localFile = LocalPath(line, hostName, item.text);
    if (!item.localFile) item.text = line;
    items.push_back(std::move(item));
  }
  return items;
}
