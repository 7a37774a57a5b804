// The names of host entries in the DOS services: names kept as spelled,
// shortened forms, clashes between siblings, and the way a name given back
// finds its entry again.
#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../platform/linux/drives/dos_names.h"
#include "../../platform/linux/drives/drives.h"

namespace {

// The tag of a shortened form, as a regular expression.
const std::string kTag = "[a-hjkmnp-tv-z][0-9a-hjkmnp-tv-z]{3}";

std::string shortened(const std::string& host, unsigned salt = 0) {
    char out[DOS_NAME_SIZE];
    dos_shortened_name(host.data(), host.size(), salt, out);
    return out;
}

// The names a directory holding these host names gives them.
std::map<std::string, std::string> assign(const std::vector<std::string>& hosts) {
    std::vector<const char*> p;
    std::vector<size_t> n;
    for (const auto& h : hosts) {
        p.push_back(h.data());
        n.push_back(h.size());
    }
    std::vector<char> buf(hosts.size() * DOS_NAME_SIZE + 1);
    auto names = reinterpret_cast<char(*)[DOS_NAME_SIZE]>(buf.data());
    dos_assign_names(p.data(), n.data(), hosts.size(), names);
    std::map<std::string, std::string> m;
    for (size_t i = 0; i < hosts.size(); i++) m[hosts[i]] = names[i];
    return m;
}

std::string name_of(const std::string& host) { return assign({host})[host]; }

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
}

// A listing whose entries have these names, in this order.
Listing listing_of(const std::vector<std::string>& names) {
    Listing l;
    for (const std::string& n : names) {
        ListEntry e{};
        std::strncpy(e.dos, n.c_str(), DOS_NAME_SIZE - 1);
        l.entries.push_back(e);
    }
    return l;
}

struct NameCase {
    const char* what;
    std::string host;
    std::string name;  // as spelled; or, for a shortened form, the part before "~"
    bool spelled;
};

const NameCase name_cases[] = {
    // Names that fit, kept as spelled, case and all.
    {"a plain name", "Documents", "Documents", true},
    {"lower case", "src", "src", true},
    {"an underscore", "node_modules", "node_modules", true},
    {"a dot", "README.d", "README.d", true},
    {"a space", "Taxes 2025", "Taxes 2025", true},
    {"twelve characters", "My Documents", "My Documents", true},
    {"one character", "a", "a", true},
    {"punctuation DOS forbids, which paths give no meaning", "[x]\"q\"<1>|+,", "[x]\"q\"<1>|+,", true},
    {"DOS punctuation", "it's {1}", "it's {1}", true},
    {"several dots", "a.b.c", "a.b.c", true},
    {"a dot at the end", "trailing.", "trailing.", true},
    {"spaces around", " pad ", " pad ", true},
    {"an accent in code page 437", "Caf\xC3\xA9", "Caf\x82", true},
    {"accents and Greek of code page 437", "na\xC3\xAFve \xCF\x80\xCE\xA3", "na\x8bve \xE3\xE4", true},
    {"twelve two-byte characters", repeat("\xC3\xA9", 12), std::string(12, '\x82'), true},
    {"a no-break space", "a\xC2\xA0" "b", "a\xFF" "b", true},
    {"a tilde that is no tag", "foo~1", "foo~1", true},
    {"a tag's letters that a tag never has", "save~bill", "save~bill", true},
    {"an upper-case tag, as DOS names have", "DOC~EP9T", "DOC~EP9T", true},
    {"a dot name", ".config", ".config", true},
    // Too long: the first seven characters, "~" and a tag.
    {"thirteen characters", "Jazz Classics", "Jazz Cl", false},
    {"its sibling", "Jazz Classical", "Jazz Cl", false},
    {"thirteen accents", repeat("\xC3\xA9", 13), std::string(7, '\x82'), false},
    {"a long dot name", ".local-share-thing", ".local-", false},
    // Other scripts: the characters before the first without a cell.
    {"Cyrillic", "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", "", false},
    {"Japanese after digits", "2024 \xE5\xB9\xB4\xE5\xBA\xA6", "2024 ", false},
    {"a character beyond U+FFFF", "emoji \xF0\x9F\x98\x80", "emoji ", false},
    {"a euro sign", "\xE2\x82\xAC" "100", "", false},
    {"a control glyph's character", "\xE2\x98\xBAsmile", "", false},
    // Bytes paths and searches give a meaning.
    {"a backslash", "back\\slash", "back", false},
    {"a colon", "a:b", "a", false},
    {"a colon second, like a drive", "C:", "C", false},
    {"a star", "star*", "star", false},
    {"a question mark", "what?", "what", false},
    {"a tab", "tab\there", "tab", false},
    {"a newline", "new\nline", "new", false},
    {"an escape", "\x1b[2J", "", false},
    {"a delete", "del\x7f", "del", false},
    // Bytes that are no UTF-8.
    {"Latin-1", "Caf\xE9", "Caf", false},
    {"an overlong form of \xC3\xA9", "Caf\xE0\x83\xA9", "Caf", false},
    {"a cut sequence", "ab\xC3", "ab", false},
    {"a surrogate", "x\xED\xA0\x80", "x", false},
    // Spelled like a shortened form: shortened itself.
    {"a tag's shape", "abc~wxyz", "abc~wxy", false},
    {"a sibling's shortened form", "Jazz Cl~k3f9", "Jazz Cl", false},
};

TEST(DriveNames, NameOfEachKindOfHostName) {
    for (const auto& c : name_cases) {
        std::string got = name_of(c.host);
        if (c.spelled) {
            EXPECT_EQ(got, c.name) << c.what;
            EXPECT_FALSE(dos_is_shortened(got.c_str())) << c.what;
        } else {
            EXPECT_EQ(got.substr(0, c.name.size()), c.name) << c.what << ": " << got;
            EXPECT_TRUE(std::regex_match(got.substr(std::min(got.size(), c.name.size())), std::regex("~" + kTag)))
                << c.what << ": " << got;
            EXPECT_TRUE(dos_is_shortened(got.c_str())) << c.what << ": " << got;
        }
        EXPECT_LE(got.size(), 12u) << c.what;
        EXPECT_GE(got.size(), 1u) << c.what;
        for (unsigned char ch : got)
            EXPECT_TRUE(ch >= 0x20 && ch != 0x7f && !std::strchr("\\/:*?", ch)) << c.what << ": " << got;
        // A name beginning with a dot is left out of the tree; every other
        // name keeps out of it.
        EXPECT_EQ(got[0] == '.', c.host[0] == '.') << c.what;
        EXPECT_EQ(got, name_of(c.host)) << c.what << ": depends on the name alone";
    }
}

// Tree files hold the shortened forms: a tree file written by an earlier run
// names its directories by them, so a tag must stay the same from one walk
// and one build to the next.
TEST(DriveNames, TagsAreTheSameAtEveryWalkAndInEveryBuild) {
    const struct {
        const char* host;
        const char* name;
    } cases[] = {{"Jazz Classics", "Jazz Cl~wpkp"},
                 {"Jazz Classical", "Jazz Cl~zs80"},
                 {"\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", "~xz0t"},
                 {"node_modules.cache", "node_mo~abhs"}};
    for (auto c : cases) {
        EXPECT_EQ(shortened(c.host), c.name) << c.host;
        EXPECT_EQ(name_of(c.host), c.name) << c.host;
    }
}

TEST(DriveNames, ShortenedFormsOfSimilarNamesDiffer) {
    std::vector<std::string> hosts = {"Jazz Classics", "Jazz Classical", "jazz classics", "Jazz  Classics",
                                      "Jazz Classics ", "abcdefghijklm", "abcdefghijkln"};
    std::set<std::string> seen;
    for (const auto& h : hosts) seen.insert(shortened(h));
    EXPECT_EQ(seen.size(), hosts.size());
    // Every salt gives another tag.
    std::set<std::string> salted;
    for (unsigned salt = 0; salt < 50; salt++) salted.insert(shortened("Jazz Classics", salt));
    EXPECT_EQ(salted.size(), 50u);
}

// Two long names with the same first seven characters whose shortened forms
// are alike at salt 0.
std::pair<std::string, std::string> clashing_pair() {
    std::map<std::string, std::string> by_form;
    for (int i = 0;; i++) {
        std::string host = "Jazz Classics " + std::to_string(i);
        auto [at, fresh] = by_form.emplace(shortened(host), host);
        if (!fresh) return {at->second, host};
    }
}

TEST(DriveNames, ClashingShortenedFormsAreParted) {
    auto [a, b] = clashing_pair();
    ASSERT_EQ(shortened(a), shortened(b));
    std::string first = std::min(a, b), second = std::max(a, b);
    // In either order the host name that sorts first keeps the form.
    for (const auto& hosts : {std::vector<std::string>{a, b, "Music"}, std::vector<std::string>{"Music", b, a}}) {
        auto m = assign(hosts);
        EXPECT_EQ(m[first], shortened(first));
        EXPECT_EQ(m[second], shortened(second, 1));
        EXPECT_NE(m[first], m[second]);
        EXPECT_EQ(m["Music"], "Music");
    }
}

TEST(DriveNames, ASiblingSpelledLikeAShortenedFormIsShortenedItself) {
    // A real name equal to another's shortened form would stand for the
    // wrong directory once the other is gone or renamed: it never stays as
    // spelled, so a shortened form names its own directory alone.
    std::string form = shortened("Jazz Classics");
    auto m = assign({"Jazz Classics", form});
    EXPECT_EQ(m["Jazz Classics"], form);
    EXPECT_NE(m[form], form);
    EXPECT_TRUE(std::regex_match(m[form], std::regex("Jazz Cl~" + kTag))) << m[form];
    // The same with the real name alone: it never takes that form.
    EXPECT_NE(name_of(form), form);
}

TEST(DriveNames, NamesStayWhenSiblingsComeAndGo) {
    std::vector<std::string> hosts = {"Jazz Classics", "README.d", ".git", "src", "node_modules", "Caf\xC3\xA9"};
    auto before = assign(hosts);
    hosts.push_back("SRC");
    hosts.push_back("another long name");
    hosts.push_back("Jazz Classical");
    auto after = assign(hosts);
    for (const auto& [host, name] : before) EXPECT_EQ(after[host], name) << host;
    EXPECT_EQ(after["SRC"], "SRC");
    EXPECT_EQ(after["src"], "src");
}

TEST(DriveNames, ManySiblingsSharingAPrefixGetUniqueNames) {
    std::vector<std::string> hosts;
    for (int i = 0; i < 3000; i++) hosts.push_back("longname-" + std::to_string(i));
    // Real names spelled like their shortened forms, too.
    for (int i = 0; i < 50; i++) hosts.push_back(shortened(hosts[i]));
    auto m = assign(hosts);
    std::set<std::string> names;
    for (const auto& [h, n] : m) names.insert(n);
    EXPECT_EQ(names.size(), hosts.size());
}

// ----------------------------------------------------------- resolution ----

TEST(DriveNames, ANameGivenBackFindsTheEntryItWasMadeFrom) {
    std::string jazz = shortened("Jazz Classics");
    std::string upper_jazz = jazz;
    for (char& c : upper_jazz) c = (char)toupper((unsigned char)c);
    const struct {
        const char* what;
        std::vector<std::string> names;  // the directory's names
        std::string given;
        long want;  // the entry's index, -1 for none
    } cases[] = {
        {"exact", {"Documents", "Music"}, "Music", 1},
        {"exact, another entry of that name in another case", {"MUSIC", "Music", "music"}, "music", 2},
        {"case ignored: the upper-case name of a tree file", {"Documents", "Music"}, "MUSIC", 1},
        {"case ignored, lower case", {"Documents", "SRC"}, "src", 1},
        {"case ignored with a dot and digits", {"README.d", "x"}, "README.D", 0},
        {"several in other cases", {"music", "Music"}, "MUSIC", -1},
        {"none", {"Documents", "Music"}, "Pictures", -1},
        {"none: a prefix is no match", {"Documents"}, "Document", -1},
        {"only A..Z fold: \x82 is not \x90", {"Caf\x82"}, "CAF\x90", -1},
        {"accents as they are", {"Caf\x82"}, "CAF\x82", 0},
        {"a shortened form, exact", {"Music", jazz, "Jazz Cl"}, jazz, 1},
        {"a shortened form in upper case matches none", {"Music", jazz}, upper_jazz, -1},
        {"a shortened form whose directory is gone", {"Music", "Jazz Cl"}, jazz, -1},
        {"an 8.3 name of an earlier build matches none", {"Documents", "Music"}, "DOC~EP9T", -1},
        {"a name longer than any", {"Documents"}, "DOCUMENTSXYZW", -1},
        {"an empty name", {"Documents"}, "", -1},
    };
    for (const auto& c : cases) {
        Listing l = listing_of(c.names);
        EXPECT_EQ(l.find(c.given.c_str()), c.want) << c.what;
        // Where the search starts changes nothing.
        for (long hint = -1; hint <= (long)c.names.size(); hint++)
            EXPECT_EQ(l.find(c.given.c_str(), hint), c.want) << c.what << ", from " << hint;
    }
}

// Every name a directory gives its entries leads back to that entry alone.
TEST(DriveNames, EveryAssignedNameFindsItsOwnEntry) {
    auto [a, b] = clashing_pair();
    std::vector<std::string> hosts = {"Documents", "DOCUMENTS", "Jazz Classics", "Jazz Classical", a, b,
                                      shortened("Jazz Classics"), "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE",
                                      "a:b", "Caf\xC3\xA9", "CAF\xC3\xA9"};
    auto m = assign(hosts);
    std::vector<std::string> names;
    for (const auto& h : hosts) names.push_back(m[h]);
    Listing l = listing_of(names);
    for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(l.find(names[i].c_str()), (long)i) << hosts[i];
}

TEST(DriveNames, Names83ForNewFiles) {
    for (const char* n : {"TREEBASE.QVD", "QVSAVE0Z.TMP", "A", "12345678.123", "X_Y-Z{1}.~"})
        EXPECT_TRUE(dos_is_83_name(n)) << n;
    for (const char* n : {"", ".", "..", ".GIT", "treebase.qvd", "A B", "123456789", "A.1234", "A.B.C", "A.",
                          "CAF\x82", "A:B", "A*"})
        EXPECT_FALSE(dos_is_83_name(n)) << n;
}

TEST(DriveNames, UpperComponent) {
    char out[DOS_NAME_SIZE];
    ASSERT_TRUE(dos_upper_component("readme.txt", 10, out));
    EXPECT_STREQ(out, "README.TXT");
    EXPECT_TRUE(dos_upper_component("abcdefgh.ijk", 12, out));
    EXPECT_FALSE(dos_upper_component("abcdefghi.jkl", 13, out));
}

}  // namespace
