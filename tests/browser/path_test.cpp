// The selected path: the chain, its full and shortened forms, and the lookup
// of the working directory's entry.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace {

// A chain of directories below the root, one per level, with the given names.
bt::Tree chain_of(const std::vector<std::string>& names) {
    bt::Tree t = {{0, "\\"}};
    for (size_t i = 0; i < names.size(); i++) t.push_back({(int)i + 1, names[i]});
    return t;
}

const std::string N12 = "ABCDEFGH.IJK";  // 12 characters

std::vector<std::string> chain_names() {
    std::vector<std::string> v;
    for (PathLink* c = path_chain; c; c = c->next) v.push_back(path_name(c));
    return v;
}

struct PathCase {
    const char* what;
    bt::Tree tree;
    long cur;
    std::string shown;     // make_status_path(1)
    std::string whole;     // make_status_path(0): status_path
    std::string full;      // full_path
};

std::vector<PathCase> path_cases() {
    std::string p63 = "C:\\" + N12 + "\\" + N12 + "\\" + N12 + "\\" + N12 + "\\ABCDEFGH";
    std::string p64 = p63 + "I";
    std::string short64 = "C:\\" + N12 + "\\" + N12 + "\\" + N12 + "\\" + N12 + "\\...\\ABCDEFGHI";
    std::string long7 = "C:";
    for (int i = 1; i <= 7; i++) long7 += "\\DIRECTORY" + std::to_string(i) + ".X";
    std::string short7 = "C:\\DIRECTORY1.X\\DIRECTORY2.X\\DIRECTORY3.X\\DIRECTORY4.X\\...\\DIRECTORY7.X";
    std::vector<std::string> seven;
    for (int i = 1; i <= 7; i++) seven.push_back("DIRECTORY" + std::to_string(i) + ".X");
    const std::string five_names = "C:\\PROJECTS.OLD\\ARCHIVE1.991\\SOURCES0.ASM\\LIBRARY1.SUB\\BACKUP01.BAK";
    const std::string five_names_short =
        "C:\\PROJECTS.OLD\\ARCHIVE1.991\\SOURCES0.ASM\\LIBRARY1.SUB\\...\\BACKUP01.BAK";
    return {
        {"the root", chain_of({}), 0, "C:\\", "C:\\", "C:\\"},
        {"one level", chain_of({"DOS"}), 1, "C:\\DOS", "C:\\DOS", "C:\\DOS"},
        {"63 characters stay whole", chain_of({N12, N12, N12, N12, "ABCDEFGH"}), 5, p63, p63, p63},
        {"64 characters are shortened", chain_of({N12, N12, N12, N12, "ABCDEFGHI"}), 5, short64,
         p64, p64},
        {"five full names, 67 characters, are shortened", chain_of({"PROJECTS.OLD", "ARCHIVE1.991", "SOURCES0.ASM",
                                               "LIBRARY1.SUB", "BACKUP01.BAK"}),
         5, five_names_short, five_names, five_names},
        // status_path holds any path full_path holds: the full form stays
        // whole with the flag clear, however long.
        {"beyond 79 characters", chain_of(seven), 7, short7, long7, long7},
        {"only ancestors are taken",
         {{0, "\\"}, {1, "A"}, {2, "A1"}, {2, "A2"}, {1, "B"}, {2, "B1"}, {3, "B11"}, {2, "B2"}},
         7, "C:\\B\\B2", "C:\\B\\B2", "C:\\B\\B2"},
        // The chain takes one entry of each level below the entry's own; a
        // level that jumps leaves the levels in between without one.
        {"a level that jumps", {{0, "\\"}, {1, "A"}, {4, "DEEP"}}, 2, "C:\\DEEP", "C:\\DEEP",
         "C:\\DEEP"},
        {"a jump straight from the root", {{0, "\\"}, {3, "DEEP"}}, 1, "C:\\DEEP", "C:\\DEEP",
         "C:\\DEEP"},
        {"a second level-0 entry", {{0, "\\"}, {1, "A"}, {0, "TWO"}, {1, "B"}}, 2, "C:\\", "C:\\",
         "C:\\"},
        {"below a second level-0 entry", {{0, "\\"}, {1, "A"}, {0, "TWO"}, {1, "B"}}, 3, "C:\\B",
         "C:\\B", "C:\\B"},
        {"names of backslashes and dots", {{0, "\\"}, {1, ".."}, {2, "\\"}}, 2, "C:\\..\\\\",
         "C:\\..\\\\", "C:\\..\\\\"},
    };
}

TEST(SelectedPath, FullAndShortenedForms) {
    for (const PathCase& c : path_cases()) {
        SCOPED_TRACE(c.what);
        fresh_program();
        bt::make_tree(c.tree);
        cur_node = bt::node_at(c.cur);
        build_path_chain();
        make_status_path(1);
        EXPECT_EQ(std::string(status_path), c.shown);
        make_status_path(0);
        EXPECT_EQ(std::string(status_path), c.whole);
        EXPECT_EQ(std::string(full_path), c.full);
        path_chain_free();
    }
}

TEST(SelectedPath, ChainHoldsTheDriveAndEachAncestor) {
    fresh_program();
    tp::set_drive('D');
    bt::make_tree({{0, "\\"}, {1, "GAMES"}, {2, "ARCADE"}, {2, "CHESS"}, {3, "OLD"}, {1, "X"}});
    cur_node = bt::node_at(4);
    build_path_chain();
    EXPECT_EQ(chain_names(), (std::vector<std::string>{"D:", "GAMES", "CHESS", "OLD"}));
    cur_node = tree_head;
    build_path_chain();  // the old chain is freed first
    EXPECT_EQ(chain_names(), std::vector<std::string>{"D:"});
    EXPECT_EQ(tp::heap_blocks, 6 + 1);
    path_chain_free();
    EXPECT_EQ(path_chain, nullptr);
    EXPECT_EQ(tp::heap_blocks, 6);
}

TEST(SelectedPath, PathTooLongForTheSystemIsNotUsed) {
    fresh_program();
    std::vector<std::string> names(DOS_PATH_MAX / 13 + 1, N12);  // 2 + 13 characters each
    bt::make_tree(chain_of(names));
    cur_node = tree_tail;
    build_path_chain();
    make_status_path(0);
    EXPECT_EQ(std::string(full_path), "");
    std::string shortened = "C:\\" + N12 + "\\" + N12 + "\\" + N12 + "\\" + N12 + "\\...\\" + N12;
    EXPECT_EQ(std::string(status_path), shortened);
}

// A chain that lost a name to a full heap still shows, but its path is never
// used to change directory.
TEST(SelectedPath, IncompleteChainGivesNoFullPath) {
    for (long allowed : {0L, 1L, 2L}) {
        SCOPED_TRACE(allowed);
        fresh_program();
        bt::make_tree(chain_of({"A", "B", "C"}));
        cur_node = tree_tail;
        tp::heap_fail_after = allowed;
        build_path_chain();
        make_status_path(0);
        EXPECT_EQ(std::string(full_path), "");
        EXPECT_EQ(chain_names().size(), (size_t)allowed);
    }
}

// A name whose cell could not be had is left out of the path text, and
// nothing else changes: the rest is shown, shortened by the same rule, as if
// the chain had been built without it. Cells are pushed from the highlighted
// entry up, the drive cell last; the one request given fails.
TEST(SelectedPath, NameWithoutACellIsLeftOutOfTheText) {
    std::vector<std::string> seven;
    for (int i = 1; i <= 7; i++) seven.push_back("DIRECTORY" + std::to_string(i) + ".X");
    const std::string d = "\\DIRECTORY";
    struct Case {
        const char* what;
        std::vector<std::string> names;
        long failing;       // index of the allocation that fails
        std::string shown;  // make_status_path(1)
        std::string whole;  // make_status_path(0)
    } cases[] = {
        {"the highlighted name", {"A", "B", "C"}, 0, "C:\\A\\B", "C:\\A\\B"},
        {"a name in the middle", {"A", "B", "C"}, 1, "C:\\A\\C", "C:\\A\\C"},
        {"the first name", {"A", "B", "C"}, 2, "C:\\B\\C", "C:\\B\\C"},
        {"the drive", {"A", "B", "C"}, 3, "\\A\\B\\C", "\\A\\B\\C"},
        {"the only name", {"A"}, 0, "C:\\", "C:\\"},
        // 64 characters whole, 51 without one name: shown whole.
        {"a long path falls below the limit", {N12, N12, N12, N12, "ABCDEFGHI"}, 1,
         "C:\\" + N12 + "\\" + N12 + "\\" + N12 + "\\ABCDEFGHI",
         "C:\\" + N12 + "\\" + N12 + "\\" + N12 + "\\ABCDEFGHI"},
        // Six names of twelve make 80 characters: shortened for the status
        // line, whole with the flag clear.
        {"a long path without its last name", seven, 0,
         "C:" + d + "1.X" + d + "2.X" + d + "3.X" + d + "4.X\\..." + d + "6.X",
         "C:" + d + "1.X" + d + "2.X" + d + "3.X" + d + "4.X" + d + "5.X" + d + "6.X"},
        {"a long path without its first name", seven, 6,
         "C:" + d + "2.X" + d + "3.X" + d + "4.X" + d + "5.X\\..." + d + "7.X",
         "C:" + d + "2.X" + d + "3.X" + d + "4.X" + d + "5.X" + d + "6.X" + d + "7.X"},
        {"67 characters left without one name", {N12, N12, N12, N12, N12, N12}, 5,
         "C:\\" + N12 + "\\" + N12 + "\\" + N12 + "\\" + N12 + "\\...\\" + N12,
         "C:\\" + N12 + "\\" + N12 + "\\" + N12 + "\\" + N12 + "\\" + N12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_program();
        bt::make_tree(chain_of(c.names));
        cur_node = tree_tail;
        tp::heap_fail_at = tp::heap_requests + c.failing;
        build_path_chain();
        make_status_path(1);
        EXPECT_EQ(std::string(status_path), c.shown);
        make_status_path(0);
        EXPECT_EQ(std::string(status_path), c.whole);
        EXPECT_EQ(std::string(full_path), "") << "a path that lacks a name is never used";
        path_chain_free();
    }
}

struct LocateCase {
    const char* dir;
    int result;
    long cur, top;
    int row;
};

TEST(SelectedPath, LocateWorkingDirectory) {
    const bt::Tree tree = {{0, "\\"},   {1, "DOS"}, {1, "GAMES"}, {2, "ARCADE"}, {2, "CHESS"},
                           {3, "OLD"},  {1, "TOOLS"}, {2, "T1"},  {2, "T2"},     {2, "T3"},
                           {2, "T4"},   {2, "T5"},  {1, "LAST"}};
    const LocateCase cases[] = {
        {"C:\\", 0, 0, 0, 0},                 // the root: one empty component
        {"C:", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"C:\\DOS", 1, 1, 0, 3},
        {"C:\\GAMES\\CHESS\\OLD", 1, 5, 0, 7},
        {"C:\\TOOLS\\T4", 1, 10, 0, 12},      // position 10: window from the head
        {"C:\\TOOLS\\T5", 1, 11, 1, 12},      // position 11: ten entries above it
        {"C:\\LAST", 1, 12, 2, 12},           // the last entry of the list
        {"C:\\games", 0, 0, 0, 0},            // names compare exactly
        {"C:\\DOS\\ARCADE", 1, 3, 0, 5},      // the search runs on under another parent
        {"C:\\GAMES\\MISSING", 0, 0, 0, 0},
        {"C:\\GAMES\\", 0, 0, 0, 0},
        {"C:\\GAMES\\ARCADE\\X", 0, 0, 0, 0},
        {"C:\\ARCADE", 0, 0, 0, 0},           // the level must match too
        {"C:\\TOOLS\\T1\\", 0, 0, 0, 0},
        {"Q:\\DOS", 1, 1, 0, 3},              // the drive letter is not looked at
        {"C:\\DOSX", 0, 0, 0, 0},
        {"C:\\DO", 0, 0, 0, 0},
        {"C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, 0, 0, 0},
    };
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.dir);
        fresh_program();
        bt::make_tree(tree);
        TreeNode sentinel = {};
        cur_node = top_node = &sentinel;
        cur_row = 9;
        EXPECT_EQ(locate_cwd(c.dir), c.result);
        if (c.result == 0) {
            EXPECT_EQ(cur_node, &sentinel);
            EXPECT_EQ(top_node, &sentinel);
            EXPECT_EQ(cur_row, 9);
        } else {
            EXPECT_EQ(bt::index_of(cur_node), c.cur);
            EXPECT_EQ(bt::index_of(top_node), c.top);
            EXPECT_EQ(cur_row, c.row);
        }
    }
}

// On a target whose names keep their case, a change of directory also takes
// a name spelled alike but for case (a tree file written with upper-case
// names), and the lookup does the same: the first entry of the very name
// wins, wherever it lies further on, and only without one does the first
// entry spelled alike.
TEST(SelectedPath, LocateTakesANameSpelledAlikeWhereTheTargetDoes) {
    const struct {
        const char* what;
        bt::Tree tree;
        const char* dir;
        int result;
        long cur;
    } cases[] = {
        {"upper-case names", {{0, "\\"}, {1, "MUSIC"}, {2, "JAZZ"}, {1, "PROJECTS"}}, "C:\\Music\\jazz", 1, 2},
        {"the very name before one spelled alike", {{0, "\\"}, {1, "PROJ"}, {1, "proj"}}, "C:\\proj", 1, 2},
        {"the first spelled alike without the very name", {{0, "\\"}, {1, "Proj"}, {1, "PROJ"}}, "C:\\proj", 1,
         1},
        {"the very name under another parent", {{0, "\\"}, {1, "A"}, {2, "x"}, {1, "B"}, {2, "X"}}, "C:\\A\\X", 1,
         4},
        {"spelled alike at another level", {{0, "\\"}, {1, "A"}, {2, "MUSIC"}}, "C:\\Music", 0, 0},
        {"a name alike but longer", {{0, "\\"}, {1, "MUSICAL"}}, "C:\\Music", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_program();
        tp::alike_names = true;
        bt::make_tree(c.tree);
        TreeNode sentinel = {};
        cur_node = top_node = &sentinel;
        EXPECT_EQ(locate_cwd(c.dir), c.result);
        if (c.result == 1) {
            EXPECT_EQ(bt::index_of(cur_node), c.cur);
        } else {
            EXPECT_EQ(cur_node, &sentinel);
        }
    }
}

}  // namespace
