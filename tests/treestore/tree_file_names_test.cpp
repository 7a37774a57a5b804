// The names of the tree store's own files: only the exact names are its own,
// so that a user's file of a like name is never taken for one of them.
#include <gtest/gtest.h>

#include "../../treestore/tree_file_names.h"

namespace {

TEST(TreeFileNamesTest, OnlyTheExactNamesAreTheStoresOwn) {
    struct Case {
        const char* name;
        bool tree_file;
        bool temp_file;
    } const cases[] = {
        {"TREEBASE.QVD", true, false},
        {"treebase.qvd", false, false},   // case counts
        {"TREEBASE.QV", false, false},    // a prefix
        {"TREEBASE.QVDX", false, false},  // longer
        {"", false, false},
        {"QVSAVE00.TMP", false, true},
        {"QVSAVE0Z.TMP", false, true},
        {"QVSAVEZ9.TMP", false, true},
        {"QVSAVE0a.TMP", false, false},   // a lower-case digit
        {"QVSAVE0_.TMP", false, false},
        {"QVSAVE0.TMP", false, false},    // one digit
        {"QVSAVE000.TMP", false, false},  // three
        {"QVSAVE00.TM", false, false},
        {"QVSAVE00.TMPX", false, false},
        {"qvsave00.tmp", false, false},
        {"XVSAVE00.TMP", false, false},
        {"QVSAVE", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_tree_file_name(c.name), c.tree_file) << c.name;
        EXPECT_EQ(is_temp_file_name(c.name), c.temp_file) << c.name;
    }
}

}  // namespace
