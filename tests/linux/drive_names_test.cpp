// The names of host entries in the DOS services: a name given back finds
// its entry by its exact bytes, an upper-case 8.3 name of a QV.COM tree file
// also in another case; the short forms earlier builds wrote; DOS names for
// new files.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../platform/linux/drives/dos_names.h"
#include "../../platform/linux/walk/listing.h"
#include "../../platform/platform.h"

namespace {

// A listing whose entries have these host names, in this order.
Listing listing_of(const std::vector<std::string>& names) {
    Listing l;
    for (const std::string& n : names) {
        ListEntry e{};
        e.host_at = (uint32_t)l.names.size();
        e.host_len = (uint32_t)n.size();
        e.attr = DOS_ATTR_DIRECTORY;
        l.names.append(n.c_str(), n.size() + 1);
        l.entries.push_back(e);
    }
    return l;
}

TEST(DriveNames, ANameGivenBackFindsItsEntry) {
    const std::string long255(255, 'x');
    const struct {
        const char* what;
        std::vector<std::string> names;  // the directory's names
        std::string given;
        long want;  // the entry's index, -1 for none
    } cases[] = {
        {"exact", {"Documents", "Music"}, "Music", 1},
        {"exact, another entry of that name in another case", {"MUSIC", "Music", "music"}, "music", 2},
        {"case ignored: the upper-case 8.3 name of a QV.COM file", {"Documents", "Music"}, "MUSIC", 1},
        {"case ignored with a dot and digits", {"README.d", "x"}, "README.D", 0},
        {"a name in lower case is exact", {"Documents", "SRC"}, "src", -1},
        {"several in other cases", {"music", "Music"}, "MUSIC", -1},
        {"none", {"Documents", "Music"}, "Pictures", -1},
        {"none: a prefix is no match", {"Documents"}, "Document", -1},
        {"a long name whole", {"Music", "Jazz Classics"}, "Jazz Classics", 1},
        {"a long name in another case is no match", {"Jazz Classics"}, "JAZZ CLASSICS", -1},
        {"the short form of an earlier build finds nothing", {"Jazz Classics"}, "Jazz Cl~wpkp", -1},
        {"a real name of the tag form", {"abc", "abc~wxyz"}, "abc~wxyz", 1},
        {"Cyrillic", {"Music", "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE"}, "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", 1},
        {"decomposed is not composed", {"Cafe\xCC\x81"}, "Caf\xC3\xA9", -1},
        {"composed is not decomposed", {"Caf\xC3\xA9"}, "Cafe\xCC\x81", -1},
        {"bytes that are no UTF-8", {"ok", "bad\xFFname"}, "bad\xFFname", 1},
        {"255 bytes", {"x", long255}, long255, 1},
        {"spaces", {"Taxes 2025", "Taxes"}, "Taxes 2025", 0},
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

TEST(DriveNames, ShortFormsOfEarlierBuilds) {
    for (const char* n : {"Jazz Cl~wpkp", "~xz0t", "my-rust~pkd9", "abc~wxyz"})
        EXPECT_TRUE(dos_is_shortened(n)) << n;
    // Tags have a letter first, no i, l, o or u, four characters after "~",
    // and stood in names of 12 characters at most.
    for (const char* n : {"Jazz Cl~1pkp", "Jazz Cl~wpko", "Jazz~wpk", "Jazz~wpkpq", "JAZZ CL~WPKP",
                          "a long name of many~wpkp", "plain"})
        EXPECT_FALSE(dos_is_shortened(n)) << n;
}

// How a tree's name matches a component of the current directory that the
// services gave, at the start: as a change of directory takes the tree's
// name for that directory's entry. A DOS name in upper case, as a tree file
// of QV.COM holds it, also stands for the name spelled alike; any other
// name for its own spelling alone.
TEST(DriveNames, ATreeNameMatchesTheCurrentDirectoryAsAChangeOfDirectoryTakesIt) {
    const struct {
        const char* what;
        std::string name;   // in the tree
        std::string given;  // the directory's own name
        int want;
    } cases[] = {
        {"the same", "Music", "Music", DOS_NAME_SAME},
        {"a long name, the same", "Jazz Classics", "Jazz Classics", DOS_NAME_SAME},
        {"upper case", "MUSIC", "Music", DOS_NAME_ALIKE},
        {"upper case, a name like a short form", "OLD~TEST", "old~test", DOS_NAME_ALIKE},
        {"lower case: not a DOS name", "music", "MUSIC", DOS_NAME_OTHER},
        {"upper case, longer than 8.3", "JAZZ CLASSICS", "Jazz Classics", DOS_NAME_OTHER},
        {"a prefix", "MUSI", "Music", DOS_NAME_OTHER},
        {"longer", "MUSICAL", "Music", DOS_NAME_OTHER},
        {"another letter", "MUSIK", "Music", DOS_NAME_OTHER},
        {"only A..Z fold", "CAF\x90", "Caf\x82", DOS_NAME_OTHER},
    };
    for (const auto& c : cases) {
        // The component is one of a longer path: only its bytes count.
        const std::string path = c.given + "\\NEXT";
        EXPECT_EQ(dos_name_match(c.name.c_str(), path.c_str(), c.given.size()), c.want) << c.what;
    }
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
