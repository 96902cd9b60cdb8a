/*
 * Runs ParseUriList over tables of named texts and compares the resulting items with the expected
 * ones, order and repeats included. One parameterised test does all the checking. Each table is
 * instantiated as a suite of its own, so a new case is just a new row. The parser is told that its
 * own host is "deskhost", and rows about the machine's own name rely on that.
 */
#include "ui/qt/drop_uri_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// gtest prints an item of a failed case this way.
void PrintTo(const DropItem& item, std::ostream* os) { *os << (item.localFile ? "file " : "other ") << item.text; }

namespace {

using namespace std::string_literals;

// The name becomes part of the gtest test name, so it may hold only letters, digits and
// underscores and must be unique within its table.
struct UriListCase {
  const char* name;
  std::string list;
  std::vector<DropItem> items;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UriListCase.
void PrintTo(const UriListCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<UriListCase>& info) { return info.param.name; }

DropItem File(std::string path) { return {true, std::move(path)}; }
// The text is expected as it stood in the list, without its line end and with escapes undecoded.
DropItem Other(std::string uri) { return {false, std::move(uri)}; }

class ParseUriListTest : public testing::TestWithParam<UriListCase> {};

TEST_P(ParseUriListTest, Items) {
  const UriListCase& c = GetParam();
  EXPECT_EQ(ParseUriList(c.list, "deskhost"), c.items);
}

// The zero byte row needs its s suffix: a plain literal would end at the zero, and the line after
// it would never reach the parser.
const UriListCase ListCases[] = {
    {"Empty", "", {}},
    {"OneFile", "file:///home/ann/hosts.txt\r\n", {File("/home/ann/hosts.txt")}},
    {"InOrder", "file:///b\r\nfile:///a\r\nfile:///c\r\n", {File("/b"), File("/a"), File("/c")}},
    {"LfAndNoFinalLineEnd", "file:///a\nfile:///b", {File("/a"), File("/b")}},
    {"CommentsAndEmptyLines", "# from the file manager\r\n\r\nfile:///a\r\n", {File("/a")}},
    {"EndsAtZeroByte", "file:///a\r\n\0file:///b\r\n"s, {File("/a")}},
    {"Duplicates", "file:///a\r\nfile:///a\r\n", {File("/a"), File("/a")}},
    {"OnlyComments", "#file:///a\r\n", {}},
};
INSTANTIATE_TEST_SUITE_P(List, ParseUriListTest, testing::ValuesIn(ListCases), CaseName);

// A file URI counts as local with no host, with localhost or with the own name; "server" is none
// of these, so its URI comes back whole. Trailing slashes go, both of them in "zones//", but the
// root keeps its single one.
const UriListCase HostCases[] = {
    {"Localhost", "file://localhost/etc/hosts\r\n", {File("/etc/hosts")}},
    {"LocalhostAnyCase", "file://LocalHost/etc/hosts\r\n", {File("/etc/hosts")}},
    {"OwnHostName", "file://deskhost/etc/hosts\r\n", {File("/etc/hosts")}},
    {"OwnHostNameAnyCase", "file://DESKHOST/etc/hosts\r\n", {File("/etc/hosts")}},
    {"OtherHost", "file://server/etc/hosts\r\n", {Other("file://server/etc/hosts")}},
    {"NoAuthority", "file:/etc/hosts\r\n", {File("/etc/hosts")}},
    {"SchemeAnyCase", "FILE:///etc/hosts\r\n", {File("/etc/hosts")}},
    {"AuthorityWithoutPath", "file://localhost\r\n", {Other("file://localhost")}},
    {"RelativePath", "file:hosts\r\n", {Other("file:hosts")}},
    {"FolderWithTrailingSlash", "file:///home/ann/zones//\r\nfile:///\r\n", {File("/home/ann/zones"), File("/")}},
};
INSTANTIATE_TEST_SUITE_P(Host, ParseUriListTest, testing::ValuesIn(HostCases), CaseName);

const UriListCase NotFileCases[] = {
    {"Web", "https://example.com/hosts.txt\r\n", {Other("https://example.com/hosts.txt")}},
    {"Trash", "trash:/hosts.txt\r\n", {Other("trash:/hosts.txt")}},
    {"NoScheme", "/etc/hosts\r\n", {Other("/etc/hosts")}},
    {"MixedInOrder", "file:///a\r\nsmb://nas/b\r\nfile:///c\r\n", {File("/a"), Other("smb://nas/b"), File("/c")}},
    {"ZeroByteEscaped", "file:///a%00b\r\n", {Other("file:///a%00b")}},
};
INSTANTIATE_TEST_SUITE_P(NotFile, ParseUriListTest, testing::ValuesIn(NotFileCases), CaseName);

// Escapes are decoded to bytes, whatever they encode: a name that is no UTF-8 stays the bytes it is.
const UriListCase EscapeCases[] = {
    {"Space", "file:///home/ann/zone%20one.dns\r\n", {File("/home/ann/zone one.dns")}},
    {"Utf8", "file:///caf%C3%A9.dns\r\n", {File("/caf\xC3\xA9.dns")}},
    {"NotUtf8", "file:///caf%e9.dns\r\n", {File("/caf\xE9.dns")}},
    {"Percent", "file:///100%25.dns\r\n", {File("/100%.dns")}},
    {"LoneAndBadEscapesStand", "file:///a%2 b%zz%\r\n", {File("/a%2 b%zz%")}},
    {"Backslash", "file:///a%5Cb:c\r\n", {File("/a\\b:c")}},
    {"QueryEndsPath", "file:///a.dns?x=1\r\n", {File("/a.dns")}},
    {"FragmentEndsPath", "file:///a.dns#top\r\n", {File("/a.dns")}},
    {"EscapedHash", "file:///a%23b.dns\r\n", {File("/a#b.dns")}},
};
// A bare ? or # ends the path before escapes are decoded, so %23 yields a # that stays in the
// name.
INSTANTIATE_TEST_SUITE_P(Escape, ParseUriListTest, testing::ValuesIn(EscapeCases), CaseName);

}  // namespace
