// The disk scan: the walk over the drive, its order and levels, what it
// skips, its progress display, directories it cannot enter, and where it
// leaves the current directory.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../platform/test/testplat.h"
#include "../../screen/screen.h"
#include "tree_support.h"

namespace {

// A drive whose directories come in no sorted order, with files, a volume
// label, hidden and system entries and a branch four levels deep.
void make_drive() {
    tp::add_file("C:\\COMMAND.COM", "x");
    tp::add_volume_label('C', "MYDISK");
    tp::add_dir("C:\\ZETA");
    tp::add_dir("C:\\ZETA\\Z2");
    tp::add_file("C:\\ZETA\\ZFILE.TXT");
    tp::add_dir("C:\\ZETA\\Z1");
    tp::add_dir("C:\\ZETA\\Z2\\DEEP");
    tp::add_dir("C:\\ZETA\\Z2\\DEEP\\DEEPER.X");
    tp::add_file("C:\\IO.SYS", "", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
    tp::add_dir("C:\\ALPHA", DOS_ATTR_HIDDEN);
    tp::add_file("C:\\ALPHA\\A.TXT");
    tp::add_dir("C:\\SYSDIR", DOS_ATTR_SYSTEM);
    tp::add_dir("C:\\MIDDLE");
    tp::add_dir("C:\\MIDDLE\\M1");
}

const ts::Tree kDriveTree{
    {0, "\\"},    {1, "ZETA"},  {2, "Z2"},     {3, "DEEP"},   {4, "DEEPER.X"},
    {2, "Z1"},    {1, "ALPHA"}, {1, "SYSDIR"}, {1, "MIDDLE"}, {2, "M1"},
};

class DiskScanTest : public ::testing::Test {
protected:
    void SetUp() override { ts::restart(); }
};

size_t count_calls(const std::string& call) {
    return (size_t)std::count(tp::dos_calls.begin(), tp::dos_calls.end(), call);
}

TEST_F(DiskScanTest, WalksDepthFirstInTheOrderTheSearchDelivers) {
    make_drive();
    tp::set_cwd("C:\\ZETA\\Z2");
    ASSERT_TRUE(ts::build({{0, "\\"}, {1, "OLD"}}));
    EXPECT_EQ(rescan_tree(), 1);
    EXPECT_EQ(ts::list(), kDriveTree);
    EXPECT_EQ(tp::file_content("C:\\TREEBASE.QVD"), ts::file_bytes(kDriveTree));
    EXPECT_EQ(tp::cwd_of('C'), "C:\\");
    EXPECT_EQ(scan_depth, 0);
    EXPECT_EQ(tp::heap_blocks, (long)kDriveTree.size());
    // Each directory is searched once.
    EXPECT_EQ(count_calls("find_first *.*"), kDriveTree.size());
}

// Starting from the same state twice gives the same levels: the depth
// counter comes back to where it started.
TEST_F(DiskScanTest, ASecondScanGivesTheSameLevels) {
    make_drive();
    rescan_tree();
    rescan_tree();
    EXPECT_EQ(ts::list(), kDriveTree);
    EXPECT_EQ(scan_depth, 0);
    EXPECT_EQ(tp::heap_blocks, (long)kDriveTree.size());
}

TEST_F(DiskScanTest, DriveWithoutSubdirectoriesGivesTheRootAlone) {
    tp::add_file("C:\\COMMAND.COM");
    tp::add_file("C:\\HIDDEN.SYS", "", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
    tp::add_volume_label('C', "LABEL");
    EXPECT_EQ(rescan_tree(), 1);
    EXPECT_EQ(ts::list(), (ts::Tree{{0, "\\"}}));
    EXPECT_EQ(tp::file_content("C:\\TREEBASE.QVD"), std::string("Q2\0\0\x02\\\0", 7));
}

// Each name found is written on row 13 from column 34, black on white, over
// blanks from column 34 to 47; nothing else on the screen changes.
// A name that would be replaced before anyone sees it is not drawn; the walk
// is the same.
TEST_F(DiskScanTest, DrawsNoNameTheScreenWouldNotShow) {
    make_drive();
    tp::scribble_screen();
    std::vector<uint8_t> before(tp::screen(), tp::screen() + 4000);
    tp::screen_due = 0;
    EXPECT_EQ(rescan_tree(), 1);
    EXPECT_EQ(std::vector<uint8_t>(tp::screen(), tp::screen() + 4000), before);
    EXPECT_EQ(ts::list(), kDriveTree);
    EXPECT_EQ(tp::file_content("C:\\TREEBASE.QVD"), ts::file_bytes(kDriveTree));
}

TEST_F(DiskScanTest, ShowsEachDirectoryOnRowThirteenOnly) {
    make_drive();
    tp::scribble_screen();
    std::vector<uint8_t> before(tp::screen(), tp::screen() + 4000);
    rescan_tree();
    // M1 comes last and replaces the longer DEEPER.X shown before it.
    EXPECT_EQ(tp::row_text(13, 34, 47), "M1            ");
    for (int x = 36; x <= 47; ++x) EXPECT_EQ(tp::cell_attr(x, 13), text_attr(0, 15)) << x;
    EXPECT_EQ(tp::cell_attr(34, 13) & 0x7F, text_attr(0, 15) & 0x7F);
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            if (y == 13 && x >= 34 && x <= 47) continue;
            size_t at = (size_t)((y - 1) * 80 + (x - 1)) * 2;
            ASSERT_EQ(tp::screen()[at], before[at]) << x << "," << y;
            ASSERT_EQ(tp::screen()[at + 1], before[at + 1]) << x << "," << y;
        }
}

// A directory that cannot be entered stays in the tree without
// subdirectories; its parent is searched once and not left by "..".
TEST_F(DiskScanTest, DirectoryThatCannotBeEnteredIsListedWithoutSubdirectories) {
    struct Case {
        std::string blocked;
        ts::Tree tree;
    } cases[] = {
        {"C:\\ZETA\\Z2",
         {{0, "\\"}, {1, "ZETA"}, {2, "Z2"}, {2, "Z1"}, {1, "ALPHA"}, {1, "SYSDIR"},
          {1, "MIDDLE"}, {2, "M1"}}},
        {"C:\\ZETA",
         {{0, "\\"}, {1, "ZETA"}, {1, "ALPHA"}, {1, "SYSDIR"}, {1, "MIDDLE"}, {2, "M1"}}},
        {"C:\\MIDDLE\\M1", kDriveTree},
        {"C:\\", {{0, "\\"}}},
    };
    for (const Case& c : cases) {
        ts::restart();
        make_drive();
        tp::no_entry_dirs = {c.blocked};
        rescan_tree();
        EXPECT_EQ(ts::list(), c.tree) << c.blocked;
        EXPECT_EQ(scan_depth, 0) << c.blocked;
        EXPECT_EQ(tp::cwd_of('C'), "C:\\") << c.blocked;
        // Searches and ".." pair up with the directories entered.
        size_t entered = (size_t)std::count_if(
            tp::dos_calls.begin(), tp::dos_calls.end(),
            [](const std::string& s) { return s.rfind("chdir ", 0) == 0 && s != "chdir .."; });
        size_t searched = count_calls("find_first *.*");
        EXPECT_EQ(searched, entered - 1) << c.blocked;  // all but the blocked one
        EXPECT_EQ(count_calls("chdir .."), searched) << c.blocked;
        // The blocked directory's failed change is never followed by "..".
        for (size_t i = 0; i + 1 < tp::dos_calls.size(); ++i) {
            if (tp::dos_calls[i].rfind("chdir ", 0) == 0 && tp::dos_calls[i] != "chdir ..") {
                EXPECT_NE(tp::dos_calls[i + 1], "chdir ..") << c.blocked << " after " << i;
            }
        }
    }
}

// Without memory the directories are left out of the list, but the walk
// still enters each one and shows its name. A tree with a directory left
// out is not saved, whichever entry it was, so that the next start walks
// again instead of loading it as whole; a tree file already there stays as
// it was.
TEST_F(DiskScanTest, EntriesWithoutMemoryAreLeftOutAndTheTreeIsNotSaved) {
    const std::string old_file = ts::file_bytes({{0, "\\"}, {1, "OLD"}});
    const long whole = ts::build_requests(kDriveTree);
    for (long allowed : {0L, 1L, 4L, (long)kDriveTree.size() - 1, whole - 1}) {
        for (bool file_there : {false, true}) {
            ts::restart();
            make_drive();
            if (file_there) tp::add_file("C:\\TREEBASE.QVD", old_file);
            tp::heap_fail_after = allowed;
            EXPECT_EQ(rescan_tree(), 0) << allowed;
            EXPECT_EQ(ts::list(), ts::stored_within(kDriveTree, allowed)) << allowed;
            EXPECT_EQ(count_calls("find_first *.*"), kDriveTree.size()) << allowed;
            EXPECT_EQ(tp::row_text(13, 34, 47), "M1            ") << allowed;
            EXPECT_EQ(tp::cwd_of('C'), "C:\\") << allowed;
            // No file is even begun.
            EXPECT_EQ(std::count_if(tp::dos_calls.begin(), tp::dos_calls.end(),
                                    [](const std::string& s) { return s.rfind("create", 0) == 0; }),
                      0) << allowed;
            if (file_there)
                EXPECT_EQ(tp::file_content("C:\\TREEBASE.QVD"), old_file) << allowed;
            else
                EXPECT_FALSE(tp::exists("C:\\TREEBASE.QVD")) << allowed;
        }
    }
    // With memory enough, the next walk stores the whole tree.
    ts::restart();
    make_drive();
    tp::heap_fail_after = whole - 1;
    EXPECT_EQ(rescan_tree(), 0);
    tp::heap_fail_after = -1;
    EXPECT_EQ(rescan_tree(), 1);
    EXPECT_EQ(tp::file_content("C:\\TREEBASE.QVD"), ts::file_bytes(kDriveTree));
}

// A directory whose change of directory or search failed with an error that
// may have cut its reading short (no free handle, no memory, a drive that
// failed) leaves the tree shown for this run and saves no tree file, and a
// tree file already there stays as it was; so does a walk that could not go
// back up. Where the directory is not there or can never be read (path or
// file not found, access denied), or the search ran out of entries, it is
// read whole: an entry without what the failure hid, and the tree is saved.
TEST_F(DiskScanTest, ADirectoryNotReadWholeIsShownButNotSaved) {
    const ts::Tree no_z2_below{{0, "\\"}, {1, "ZETA"}, {2, "Z2"},     {2, "Z1"},
                               {1, "ALPHA"}, {1, "SYSDIR"}, {1, "MIDDLE"}, {2, "M1"}};
    const ts::Tree zeta_cut{{0, "\\"},    {1, "ZETA"},   {2, "Z2"},     {3, "DEEP"},
                            {4, "DEEPER.X"}, {1, "ALPHA"}, {1, "SYSDIR"}, {1, "MIDDLE"}, {2, "M1"}};
    const ts::Tree stuck_in_z2{{0, "\\"},    {1, "ZETA"},  {2, "Z2"},     {3, "DEEP"},
                               {4, "DEEPER.X"}, {2, "Z1"},    {1, "ALPHA"}, {1, "SYSDIR"}, {1, "MIDDLE"}};
    const std::string old_file = ts::file_bytes({{0, "\\"}, {1, "OLD"}});
    struct Case {
        const char* what;
        tp::DirFailure failure;
        bool saved;
        ts::Tree tree;
    } cases[] = {
        {"Z2: access denied", {"C:\\ZETA\\Z2", true, 0, DOS_ERROR_ACCESS_DENIED}, true, no_z2_below},
        {"Z2: path not found", {"C:\\ZETA\\Z2", true, 0, DOS_ERROR_PATH_NOT_FOUND}, true, no_z2_below},
        {"Z2: file not found", {"C:\\ZETA\\Z2", true, 0, DOS_ERROR_FILE_NOT_FOUND}, true, no_z2_below},
        {"Z2: no free handle", {"C:\\ZETA\\Z2", true, 0, DOS_ERROR_TOO_MANY_OPEN_FILES}, false, no_z2_below},
        {"Z2: no memory", {"C:\\ZETA\\Z2", true, 0, DOS_ERROR_NOT_ENOUGH_MEMORY}, false, no_z2_below},
        {"Z2: drive not ready", {"C:\\ZETA\\Z2", true, 0, 0x15}, false, no_z2_below},
        {"Z2: general failure", {"C:\\ZETA\\Z2", true, 0, DOS_ERROR_GENERAL_FAILURE}, false, no_z2_below},
        {"ZETA's search fails after Z2", {"C:\\ZETA", false, 3, DOS_ERROR_GENERAL_FAILURE}, false, zeta_cut},
        {"ZETA's search ends after Z2", {"C:\\ZETA", false, 3, DOS_ERROR_NO_MORE_FILES}, true, zeta_cut},
        {"the root's search fails at once", {"C:\\", false, 0, 0x1E}, false, {{0, "\\"}}},
        {"the walk cannot go back up from Z2", {"C:\\ZETA", true, 1, DOS_ERROR_GENERAL_FAILURE}, false,
         stuck_in_z2},
    };
    for (const Case& c : cases) {
        for (bool file_there : {false, true}) {
            ts::restart();
            make_drive();
            if (file_there) tp::add_file("C:\\TREEBASE.QVD", old_file);
            tp::failing_dirs = {c.failure};
            EXPECT_EQ(rescan_tree(), c.saved ? 1 : 0) << c.what;
            EXPECT_EQ(ts::list(), c.tree) << c.what;
            EXPECT_EQ(scan_depth, 0) << c.what;
            std::string file = tp::file_content("C:\\TREEBASE.QVD");
            if (c.saved)
                EXPECT_EQ(file, ts::file_bytes(c.tree)) << c.what;
            else if (file_there)
                EXPECT_EQ(file, old_file) << c.what;
            else
                EXPECT_FALSE(tp::exists("C:\\TREEBASE.QVD")) << c.what;
        }
    }
}

TEST_F(DiskScanTest, TreeThatCannotBeSavedIsStillUsed) {
    make_drive();
    tp::fail_create = true;
    EXPECT_EQ(rescan_tree(), 0);
    EXPECT_EQ(ts::list(), kDriveTree);
    EXPECT_FALSE(tp::exists("C:\\TREEBASE.QVD"));
}

}  // namespace
