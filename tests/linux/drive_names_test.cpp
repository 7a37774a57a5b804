// DOS names of host names: kept 8.3 names, aliases, collisions, patterns.
#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../platform/linux/dos_names.h"

namespace {

std::string candidate(const std::string& host, unsigned k = 0) {
    char out[DOS_NAME_SIZE];
    dos_candidate(host.data(), host.size(), k, out);
    return out;
}

// The DOS names a directory holding these host names shows.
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

struct NameCase {
    const char* host;
    const char* dos;  // a regular expression the DOS name must match in full
};

const NameCase name_cases[] = {
    // Valid 8.3 names once upper-cased are kept that way.
    {"readme.txt", "README\\.TXT"},
    {"A", "A"},
    {"12345678.123", "12345678\\.123"},
    {"foo~1", "FOO~1"},
    {"x_y-z{1}", "X_Y-Z\\{1\\}"},
    {"MiXeD.c", "MIXED\\.C"},
    // Everything else gets an alias: legal characters, "~", four hash chars.
    {"abcdefghi", "ABC~[0-9A-V]{4}"},
    {"My Documents", "MYD~[0-9A-V]{4}"},
    {"a b", "AB~[0-9A-V]{4}"},
    {"M\xC3\xBCller", "MLL~[0-9A-V]{4}"},
    {"\xE6\x97\xA5\xE6\x9C\xAC", "~[0-9A-V]{4}"},
    {"a.b.c", "AB~[0-9A-V]{4}\\.C"},
    {"archive.tar.gz", "ARC~[0-9A-V]{4}\\.GZ"},
    {"notes.markdown", "NOT~[0-9A-V]{4}\\.MAR"},
    {"trailing.", "TRA~[0-9A-V]{4}"},
    {"name.+", "NAM~[0-9A-V]{4}"},
    {"back\\slash", "BAC~[0-9A-V]{4}"},
    {"x.verylongext", "X~[0-9A-V]{4}\\.VER"},
    // Names beginning with a dot keep it, so the walk passes over them.
    {".git", "\\.GIT"},
    {".config", "\\.CONFIG"},
    {".12345678", "\\.12345678"},
    {".123456789", "\\.123~[0-9A-V]{4}"},
    {".cache.d", "\\.CAC~[0-9A-V]{4}"},
    {"...", "\\.~[0-9A-V]{4}"},
    {".a b", "\\.AB~[0-9A-V]{4}"},
};

TEST(DosNames, ShownNameOfEachKindOfHostName) {
    for (const auto& c : name_cases) {
        std::string got = candidate(c.host);
        EXPECT_TRUE(std::regex_match(got, std::regex(c.dos))) << c.host << " -> " << got;
        EXPECT_LE(got.size(), 12u) << c.host;
        // What a DOS name may hold: legal characters and at most one dot
        // past a leading one.
        size_t dots = 0;
        for (size_t i = 0; i < got.size(); i++) {
            if (got[i] == '.') {
                if (i > 0) dots++;
            } else {
                EXPECT_TRUE(dos_legal_char((uint8_t)got[i])) << c.host << " -> " << got;
            }
        }
        EXPECT_LE(dots, 1u) << got;
        EXPECT_EQ(got, candidate(c.host)) << "alias must depend on the name alone";
    }
}

// Tree files hold the aliases: a tree file written by an earlier run names
// its directories by them, so an alias must stay the same from one build to
// the next (these are the ones the README and dos_names.h show).
TEST(DosNames, AliasesAreTheSameInEveryBuild) {
    const struct {
        const char* host;
        const char* alias;
    } cases[] = {{"My Documents", "MYD~LK0V"},
                 {"readme.markdown", "REA~01FV.MAR"},
                 {".cache.d", ".CAC~DU0U"}};
    for (auto c : cases) EXPECT_EQ(candidate(c.host), c.alias) << c.host;
}

TEST(DosNames, AliasesOfSimilarNamesDiffer) {
    std::vector<std::string> hosts = {"My Documents", "My Documentz", "my documents", "My  Documents",
                                      "abcdefghi", "abcdefghj", "ABCDEFGHI"};
    std::vector<std::string> seen;
    for (const auto& h : hosts) seen.push_back(candidate(h));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(DosNames, LaterCandidatesAreFurtherAliases) {
    // A kept 8.3 name falls back to an alias; an alias to another alias.
    EXPECT_EQ(candidate("src", 0), "SRC");
    EXPECT_TRUE(std::regex_match(candidate("src", 1), std::regex("SRC~[0-9A-V]{4}")));
    EXPECT_NE(candidate("My Documents", 1), candidate("My Documents", 0));
    EXPECT_NE(candidate("src", 2), candidate("src", 1));
}

TEST(DosNames, CaseCollisionSortsFirstByteWise) {
    // "SRC" < "Src" < "src" byte-wise: the first keeps the name, in any order
    // the host gives them.
    std::vector<std::string> hosts = {"src", "SRC", "Src"};
    std::sort(hosts.begin(), hosts.end());
    std::map<std::string, std::string> first;
    do {
        auto m = assign(hosts);
        EXPECT_EQ(m["SRC"], "SRC");
        EXPECT_TRUE(std::regex_match(m["src"], std::regex("SRC~[0-9A-V]{4}"))) << m["src"];
        EXPECT_TRUE(std::regex_match(m["Src"], std::regex("SRC~[0-9A-V]{4}"))) << m["Src"];
        EXPECT_NE(m["src"], m["Src"]);
        if (first.empty()) first = m;
        EXPECT_EQ(m, first);
    } while (std::next_permutation(hosts.begin(), hosts.end()));
}

TEST(DosNames, AliasNeverTakesASiblingsReal83Name) {
    // A sibling literally named like another one's alias keeps that name,
    // even where its host name sorts after the aliased one.
    std::string alias = candidate("ZZZ long");
    ASSERT_TRUE(std::regex_match(alias, std::regex("ZZZ~[0-9A-V]{4}")));
    for (const std::string& real : {alias, std::string(alias).replace(0, 3, "zzz")}) {
        auto m = assign({"ZZZ long", real});
        EXPECT_EQ(m[real], alias) << real;
        EXPECT_NE(m["ZZZ long"], alias);
        EXPECT_TRUE(std::regex_match(m["ZZZ long"], std::regex("ZZZ~[0-9A-V]{4}")));
    }
}

TEST(DosNames, NamesStayWhenSiblingsComeAndGo) {
    std::vector<std::string> hosts = {"My Documents", "readme.txt", ".git", "src", "node_modules"};
    auto before = assign(hosts);
    hosts.push_back("SRC");
    hosts.push_back("another long name");
    auto after = assign(hosts);
    for (const auto& [host, dos] : before) {
        if (host != "src") {
            EXPECT_EQ(after[host], dos) << host;
        }
    }
    // src lost its name to SRC, which sorts first; it keeps an alias.
    EXPECT_EQ(after["SRC"], "SRC");
    EXPECT_NE(after["src"], "SRC");
}

TEST(DosNames, ManySiblingsSharingAPrefixGetUniqueNames) {
    std::vector<std::string> hosts;
    for (int i = 0; i < 3000; i++) hosts.push_back("longname-" + std::to_string(i));
    for (int i = 0; i < 50; i++) hosts.push_back("LON~" + std::string(1, "0123456789ABCDEFGHIJKLMNOPQRSTUV"[i % 32]) + "A" +
                                                  std::to_string(i % 10) + "B");
    auto m = assign(hosts);
    std::vector<std::string> dos;
    for (const auto& [h, d] : m) dos.push_back(d);
    std::sort(dos.begin(), dos.end());
    EXPECT_EQ(std::adjacent_find(dos.begin(), dos.end()), dos.end());
}

TEST(DosNames, UpperComponent) {
    char out[DOS_NAME_SIZE];
    ASSERT_TRUE(dos_upper_component("readme.txt", 10, out));
    EXPECT_STREQ(out, "README.TXT");
    EXPECT_TRUE(dos_upper_component("abcdefgh.ijk", 12, out));
    EXPECT_FALSE(dos_upper_component("abcdefghi.jkl", 13, out));
}

TEST(DosNames, PatternMatch) {
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README.TXT", true}, {"*.*", "SRC", true},       {"*.*", ".GIT", true},
        {"*", "A.B", true},          {"*.TXT", "README.TXT", true}, {"*.txt", "README.TXT", true},
        {"*.TXT", "README.DOC", false}, {"READ??.*", "README.TXT", true}, {"READ??.*", "README", true},
        {"READ?", "README", false},  {"TREEBASE.QVD", "TREEBASE.QVD", true}, {"TREEBASE.QVD", "TREEBASE", false},
    };
    for (const auto& c : cases) EXPECT_EQ(dos_pattern_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
