// What the DOS services of the test machine and of the Linux target share
// (platform/common/dos_services.h): search patterns by DOS's rules, drive
// letters; and that the test machine's searches go by those patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../platform/common/dos_services.h"
#include "../../platform/test/testplat.h"
#include "../support/fresh.h"

namespace {

TEST(DosPatterns, DosRules) {
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        // "*.*" takes every name, with or without an extension, of any length.
        {"*.*", "README.TXT", true}, {"*.*", "SRC", true}, {"*.*", ".GIT", true},
        {"*.*", "Taxes 2025", true}, {"*.*", ".", true}, {"*.*", "..", true},
        // A pattern without a dot has an empty extension.
        {"*", "SRC", true}, {"*", "A.B", false}, {"*", ".", true}, {"*", "..", true},
        {"*.", "SRC", true}, {"*.", "A.B", false}, {"SRC", "SRC.C", false},
        // Each part on its own; letters in either case.
        {"*.TXT", "README.TXT", true}, {"*.txt", "README.TXT", true}, {"*.TXT", "readme.txt", true},
        {"*.TXT", "README.DOC", false}, {"*.TXT", "README", false}, {"README.*", "README", true},
        {"TREEBASE.QVD", "TREEBASE.QVD", true}, {"TREEBASE.QVD", "TREEBASE", false},
        {"QVSAVE00.TMP", "qvsave00.tmp", true}, {"QVSAVE00.TMP", "QVSAVE01.TMP", false},
        // "?" takes one cell, or none at the end of its part.
        {"READ??.*", "README.TXT", true}, {"READ??.*", "README", true}, {"READ??.*", "READ", true},
        {"READ?", "README", false}, {"A?C", "ABC", true}, {"A?C", "AC", false},
        {"*.T?", "A.T", true}, {"*.T?", "A.TX", true}, {"*.T?", "A.TXT", false},
        {"?", "AB", false},
        // What follows "*" in its part is not looked at.
        {"*ME.TXT", "README.TXT", true}, {"*ME.TXT", "NOTES.TXT", true}, {"R*E.*", "RX.C", true},
        {"*.T*X", "A.TXT", true},
        // Names longer than 8.3, as the Linux target gives them.
        {"TAXES 2025", "Taxes 2025", true}, {"TAXES", "Taxes 2025", false},
        {"JAZZ*", "Jazz Cl~wpkp", true}, {"*.GIT", ".git", true}, {"A.B.C", "a.b.c", true},
        {"A.*", "a.b.c", true}, {"*.C", "a.b.c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos_pattern_match(c.pattern, c.name), c.match) << c.pattern << " on " << c.name;
}

TEST(DriveLetters, EitherCaseAndNothingElse) {
    EXPECT_EQ(drive_of_letter('A'), 0);
    EXPECT_EQ(drive_of_letter('c'), 2);
    EXPECT_EQ(drive_of_letter('Z'), 25);
    EXPECT_EQ(drive_of_letter('z'), 25);
    for (char c : {'@', '[', '`', '{', '1', ':', '\0', '\xC1'}) EXPECT_EQ(drive_of_letter(c), -1) << (int)c;
}

// The test machine's searches go by these patterns, "." and ".." too.
TEST(DosPatterns, TheTestMachineSearchesByThem) {
    fresh_program();
    tp::add_dir("C:\\TOOLS\\BIN");
    tp::add_file("C:\\TOOLS\\README.TXT", "");
    tp::add_file("C:\\TOOLS\\READ.ME", "");
    tp::add_file("C:\\TOOLS\\MAKEFILE", "");
    ASSERT_EQ(dos_chdir("C:\\TOOLS"), 1);
    auto found = [](const char* pattern) {
        std::vector<std::string> names;
        DosFindRecord r;
        for (int ok = dos_find_first(pattern, 0xFF, &r); ok; ok = dos_find_next(&r)) names.push_back(r.name);
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(found("*"), (Names{".", "..", "BIN", "MAKEFILE"}));
    EXPECT_EQ(found("read*.*"), (Names{"README.TXT", "READ.ME"}));
    EXPECT_EQ(found("READ??.*"), (Names{"README.TXT", "READ.ME"}));
    EXPECT_EQ(found("*.T?"), (Names{}));
    EXPECT_EQ(found("*.TXT"), (Names{"README.TXT"}));
}

}  // namespace
