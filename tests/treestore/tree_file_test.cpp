// The tree file: its byte format, loading with every kind of damaged file,
// saving with every kind of failure, load_or_scan and the drive rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "../../platform/test/testplat.h"
#include "tree_support.h"

namespace {

const char* const kTreeFile = "C:\\TREEBASE.QVD";
using Names = std::vector<std::string>;
const Names kJustTheTreeFile{"TREEBASE.QVD"};

class TreeFileTest : public ::testing::Test {
protected:
    void SetUp() override { ts::restart(); }
};

size_t calls_starting(const std::string& prefix) {
    return (size_t)std::count_if(tp::dos_calls.begin(), tp::dos_calls.end(),
                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// The magic, then level, length (name and zero byte), name and zero byte of
// each entry: 16 bytes for the root and one child.
TEST_F(TreeFileTest, RootAndOneChildAreTheMagicAndTwoRecords) {
    ASSERT_TRUE(ts::build({{0, "\\"}, {1, "TOOLS"}}));
    ASSERT_EQ(save_tree_file(), 1);
    const std::string expected("Q2\x00\x00\x02\x5C\x00\x01\x00\x06TOOLS\x00", 16);
    EXPECT_EQ(tp::file_content(kTreeFile), expected);
    EXPECT_EQ(tp::dir_names("C:\\"), kJustTheTreeFile);
    EXPECT_EQ(tp::open_handles(), 0);

    tree_free();
    ASSERT_EQ(load_tree_file(), 1);
    EXPECT_EQ(ts::list(), (ts::Tree{{0, "\\"}, {1, "TOOLS"}}));
    EXPECT_EQ(tp::open_handles(), 0);
}

// Whole names of every length round the file: a record's length byte
// counts the name and its zero byte, and 0 stands for 256, the 255 bytes of
// the longest name and its zero.
TEST_F(TreeFileTest, LongNamesAreSavedAndLoadedWhole) {
    const std::string n255(255, 'L'), n254(254, 'K');
    const ts::Tree tree = {{0, "\\"},  {1, "A"},  {1, "TWELVE.CHARS"}, {2, "thirteen.char"},
                           {2, std::string(40, 'f')}, {1, "Taxes 2025"},   {1, "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE"},
                           {1, n254}, {2, n255},    {1, "bad\xFFname"}, {1, "abc~wxyz"}};
    ASSERT_TRUE(ts::build(tree));
    ASSERT_EQ(save_tree_file(), 1);
    const std::string bytes = tp::file_content(kTreeFile);
    EXPECT_NE(bytes.find(std::string("\x01\x00\xFF", 3) + n254 + '\0'), std::string::npos);
    EXPECT_NE(bytes.find(std::string("\x02\x00\x00", 3) + n255 + '\0'), std::string::npos);
    tree_free();
    ASSERT_EQ(load_tree_file(), 1);
    EXPECT_EQ(ts::list(), tree);
}

// Thousands of entries span many buffer loads both ways; levels above 255
// need both bytes of the level.
TEST_F(TreeFileTest, SaveAndLoadGiveBackTheSameEntriesInTheirOrder) {
    ts::Tree tree = ts::generated_tree(5000);
    tree.push_back({300, "DEEP"});
    tree.push_back({65535, "DEEPEST.END"});
    tree.push_back({1, "LAST"});
    ASSERT_TRUE(ts::build(tree));
    ASSERT_EQ(save_tree_file(), 1);
    const std::string bytes = tp::file_content(kTreeFile);
    EXPECT_EQ(bytes, ts::file_bytes(tree));

    tree_free();
    tp::dos_calls.clear();
    ASSERT_EQ(load_tree_file(), 1);
    EXPECT_EQ(ts::list(), tree);
    EXPECT_EQ(tp::open_handles(), 0);
    // Read in large blocks, not record by record.
    EXPECT_LE(calls_starting("read"), bytes.size() / 4096 + 2);
}

TEST_F(TreeFileTest, SaveWritesThroughABufferInLargeBlocks) {
    ASSERT_TRUE(ts::build(ts::generated_tree(5000)));
    ASSERT_EQ(save_tree_file(), 1);
    size_t size = tp::file_content(kTreeFile).size();
    EXPECT_GT(size, 40000u);
    EXPECT_LE(calls_starting("write"), size / 4096 + 2);
}

// Loading a file as it lies on the disk. A load that fails leaves the tree
// list as it was; one that succeeds replaces it.
TEST_F(TreeFileTest, LoadTakesWholeRecordsAndRejectsFilesWithoutAUsableRoot) {
    const std::string root = ts::record(0, "\\");
    const std::string tools = ts::record(1, "TOOLS");
    const ts::Tree kept{{0, "OLD"}, {1, "KEEP"}};
    struct Case {
        const char* what;
        bool present;
        std::string bytes;
        int result;
        ts::Tree tree;  // the list afterwards
    } cases[] = {
        {"no file", false, "", 0, kept},
        {"empty file", true, "", 0, kept},
        {"one byte", true, "Q", 0, kept},
        {"first byte of the magic wrong", true, "X2" + root + tools, 0, kept},
        {"second byte of the magic wrong", true, "QX" + root + tools, 0, kept},
        {"magic in lower case", true, "q2" + root + tools, 0, kept},
        {"magic and nothing else", true, "Q2", 0, kept},
        {"magic and part of the root", true, "Q2" + root.substr(0, 4), 0, kept},
        {"first record not of level 0", true, "Q2" + tools + root, 0, kept},
        {"ends after the last record", true, "Q2" + root + tools, 1,
         {{0, "\\"}, {1, "TOOLS"}}},
        {"ends after the level", true, "Q2" + root + tools.substr(0, 2), 1, {{0, "\\"}}},
        {"ends after the length", true, "Q2" + root + tools.substr(0, 3), 1, {{0, "\\"}}},
        {"ends inside the name", true, "Q2" + root + tools.substr(0, 6), 1, {{0, "\\"}}},
        {"ends before the zero byte", true, "Q2" + root + tools.substr(0, 8), 1, {{0, "\\"}}},
        {"ends after one byte of a record", true, "Q2" + root + tools + "\x01", 1,
         {{0, "\\"}, {1, "TOOLS"}}},
    };
    for (const Case& c : cases) {
        ts::restart();
        ASSERT_TRUE(ts::build(kept));
        if (c.present) tp::add_file(kTreeFile, c.bytes);
        EXPECT_EQ(load_tree_file(), c.result) << c.what;
        EXPECT_EQ(ts::list(), c.tree) << c.what;
        EXPECT_EQ(tp::open_handles(), 0) << c.what;
        EXPECT_EQ(tp::heap_blocks, (long)c.tree.size()) << c.what;
    }
}

// Length bytes of every kind, and name bytes without a zero byte: the stated
// bytes are read, so the next record is still found, and the name is kept
// whole up to its first zero byte. A length byte of 0 stands for 256: a name
// of 255 bytes, the longest a Linux file system gives.
TEST_F(TreeFileTest, OddNameLengthsNeverOverrunTheNameField) {
    auto raw = [](unsigned level, uint8_t length, const std::string& bytes) {
        return std::string{(char)level, 0, (char)length} + bytes;
    };
    struct Case {
        const char* what;
        std::string record;
        std::string stored;
    } cases[] = {
        {"length 0: 255 bytes and a zero byte", raw(1, 0, std::string(255, 'Z') + std::string(1, '\0')),
         std::string(255, 'Z')},
        {"length 0 without a zero byte", raw(1, 0, std::string(256, 'W')), std::string(255, 'W')},
        {"length 1, only the zero byte", raw(1, 1, std::string(1, '\0')), ""},
        {"12 characters and a zero byte", raw(1, 13, "ABCDEFGHIJKL" + std::string(1, '\0')),
         "ABCDEFGHIJKL"},
        {"13 characters and a zero byte", raw(1, 14, "ABCDEFGHIJKLM" + std::string(1, '\0')),
         "ABCDEFGHIJKLM"},
        {"length 13 without a zero byte", raw(1, 13, "ABCDEFGHIJKLM"), "ABCDEFGHIJKLM"},
        {"length 200", raw(1, 200, std::string(199, 'X') + std::string(1, '\0')),
         std::string(199, 'X')},
        {"length 255 without a zero byte", raw(1, 255, std::string(255, 'Y')),
         std::string(255, 'Y')},
        {"short name without its zero byte", raw(1, 5, "TOOLS"), "TOOLS"},
        {"zero byte inside the name", raw(1, 6, std::string("AB\0CD\0", 6)), "AB"},
    };
    for (const Case& c : cases) {
        ts::restart();
        tp::add_file(kTreeFile, "Q2" + ts::record(0, "\\") + c.record + ts::record(2, "NEXT"));
        ASSERT_EQ(load_tree_file(), 1) << c.what;
        EXPECT_EQ(ts::list(), (ts::Tree{{0, "\\"}, {1, c.stored}, {2, "NEXT"}})) << c.what;
        for (const TreeNode* n = tree_head; n; n = n->next)
            EXPECT_LT(std::string(tree_name(n)).size(), (size_t)NAME_FIELD) << c.what;
    }
}

// Long records lying across the ends of buffer loads are read like any
// other: whole, with the next record found after them.
TEST_F(TreeFileTest, OverlongRecordsAcrossBufferLoadsKeepTheirFollowers) {
    std::string bytes = "Q2" + ts::record(0, "\\");
    ts::Tree expected{{0, "\\"}};
    // Some 80 KB: several loads of the reader's buffer.
    for (int i = 0; i < 300; ++i) {
        const char c = (char)('A' + i % 26);
        bytes += std::string{(char)(i % 256), 1, (char)255} + std::string(255, c);
        bytes += ts::record(2, "N" + std::to_string(i));
        expected.push_back({256u + i % 256, std::string(255, c)});
        expected.push_back({2, "N" + std::to_string(i)});
    }
    tp::add_file(kTreeFile, bytes);
    ASSERT_EQ(load_tree_file(), 1);
    EXPECT_EQ(ts::list(), expected);
}

// Names are taken from the buffer as 13-byte fields, which near the end of
// a load reach past the record into bytes of no record (an earlier load's,
// or none). Short records at every alignment across two loads, the last one
// short: each name is kept as written, with only zero bytes after it.
TEST_F(TreeFileTest, NamesAtTheEndsOfBufferLoadsAreKeptAsWritten) {
    for (int shift = 0; shift < 12; shift++) {
        ts::restart();
        std::string bytes = "Q2" + ts::record(0, "\\") + ts::record(1, std::string(1 + shift, 'S'));
        ts::Tree expected{{0, "\\"}, {1, std::string(1 + shift, 'S')}};
        for (int i = 0; bytes.size() < 20000; i++) {
            std::string name = i % 3 == 0 ? "A" : i % 3 == 1 ? "BC" : "LONGNAME.EXT";
            bytes += ts::record(2, name);
            expected.push_back({2, name});
        }
        tp::add_file(kTreeFile, bytes);
        ASSERT_EQ(load_tree_file(), 1) << shift;
        EXPECT_EQ(ts::list(), expected) << shift;
        for (const TreeNode* n = tree_head; n; n = n->next)
            for (size_t i = std::string(n->name).size(); i < sizeof n->name; i++)
                ASSERT_EQ(n->name[i], 0) << shift << " " << n->name;
    }
}

TEST_F(TreeFileTest, EntriesWithoutMemoryAreLeftOutAndReadingGoesOn) {
    const ts::Tree tree{{0, "\\"}, {1, "A"}, {1, "B"}, {2, "C"}};
    tp::add_file(kTreeFile, ts::file_bytes(tree));
    // Room for the root and A, and for what browsing A takes.
    tp::heap_fail_after = ts::build_requests({{0, "\\"}, {1, "A"}});
    EXPECT_EQ(load_tree_file(), 1);
    EXPECT_EQ(ts::list(), (ts::Tree{{0, "\\"}, {1, "A"}}));
    EXPECT_EQ(tp::open_handles(), 0);
    EXPECT_EQ(calls_starting("close"), 1u);
}

// What is held back for browsing follows the ancestors an entry can have,
// not the level a file gives it: an entry far below its parent's level costs
// no more than its parent's depth, however deep the file says it lies.
TEST_F(TreeFileTest, AnEntryFarBelowItsParentHoldsBackOnlyWhatItsAncestorsTake) {
    struct Case {
        const char* what;
        ts::Tree tree;
    };
    const Case cases[] = {
        {"a child at the deepest level", {{0, "\\"}, {65535, "DEEP"}}},
        {"a chain, then a jump", {{0, "\\"}, {1, "A"}, {2, "B"}, {40000, "C"}, {3, "D"}}},
        {"jumps in turn", {{0, "\\"}, {9000, "A"}, {1, "B"}, {30000, "C"}, {60000, "D"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::restart();
        tp::add_file(kTreeFile, ts::file_bytes(c.tree));
        EXPECT_EQ(load_tree_file(), 1);
        EXPECT_EQ(ts::list(), c.tree);
        EXPECT_LE(tp::heap_requests, ts::build_requests(c.tree));
        EXPECT_LE(tp::heap_requests, 3 * (long)c.tree.size());
    }
}

// Without a cell even for the root the browser would have no tree: the load
// counts as failed.
TEST_F(TreeFileTest, LoadWithoutMemoryForTheRootFails) {
    tp::add_file(kTreeFile, ts::file_bytes({{0, "\\"}, {1, "A"}}));
    tp::heap_fail_after = 0;
    EXPECT_EQ(load_tree_file(), 0);
    EXPECT_EQ(tree_head, nullptr);
    EXPECT_EQ(tp::open_handles(), 0);
}

// A read that fails is no end of the file: what lies after it is not known,
// so the load fails wherever the read was, and the drive is walked as for a
// file that cannot be opened. The file is read in blocks of the target's
// buffer; a failure before the root is read leaves the list as it was, a
// later one leaves it empty for the walk.
TEST_F(TreeFileTest, LoadFailsWhenAReadFails) {
    const ts::Tree tree = ts::generated_tree(5000);
    const std::string bytes = ts::file_bytes(tree);
    const long block = TREE_IO_BUFFER, size = (long)bytes.size();
    ASSERT_GT(size, 2 * block + 2);
    const ts::Tree kept{{0, "OLD"}, {1, "KEEP"}};
    struct Case {
        const char* what;
        long fail_from;
        int result;
        ts::Tree tree;
    } cases[] = {
        {"the first block", 0, 0, kept},
        {"the second block", block + 1, 0, {}},
        {"the first byte of the second block", block, 0, {}},
        {"the last block", size - 1, 0, {}},
        {"no byte of the file", size, 1, tree},
    };
    for (const Case& c : cases) {
        ts::restart();
        ASSERT_TRUE(ts::build(kept));
        tp::add_file(kTreeFile, bytes);
        tp::fail_read_from = c.fail_from;
        EXPECT_EQ(load_tree_file(), c.result) << c.what;
        EXPECT_EQ(ts::list(), c.tree) << c.what;
        EXPECT_EQ(tp::open_handles(), 0) << c.what;
        EXPECT_EQ(tp::heap_blocks, (long)c.tree.size()) << c.what;
    }
}

// A save that cannot complete leaves the old tree file as it was (or, when
// only the final rename fails, no tree file at all), never a short one, and
// no temporary file.
TEST_F(TreeFileTest, SaveThatFailsPartWayLeavesNoShortTreeFile) {
    const ts::Tree tree = ts::generated_tree(2000);
    const std::string full = ts::file_bytes(tree);
    const std::string old = ts::file_bytes({{0, "\\"}, {1, "OLDTREE"}});
    enum Switch { CREATE, WRITE, DISK, CLOSE, RENAME };
    struct Case {
        const char* what;
        Switch which;
        long free_bytes;
        bool old_kept;
    } cases[] = {
        {"create fails", CREATE, -1, true},
        {"every write fails", WRITE, -1, true},
        {"disk full from the start", DISK, 0, true},
        {"disk full after the magic", DISK, 2, true},
        {"disk full inside the first block", DISK, 1000, true},
        {"disk full one byte short", DISK, (long)full.size() - 1, true},
        {"close fails", CLOSE, -1, true},
        {"rename fails", RENAME, -1, false},
    };
    for (const Case& c : cases) {
        ts::restart();
        tp::add_file(kTreeFile, old);
        ASSERT_TRUE(ts::build(tree));
        switch (c.which) {
            case CREATE: tp::fail_create = true; break;
            case WRITE: tp::fail_write = true; break;
            case DISK: tp::disk_free_bytes = c.free_bytes; break;
            case CLOSE: tp::fail_close = true; break;
            case RENAME: tp::fail_rename = true; break;
        }
        EXPECT_EQ(save_tree_file(), 0) << c.what;
        EXPECT_EQ(tp::dir_names("C:\\"), c.old_kept ? kJustTheTreeFile : Names{}) << c.what;
        EXPECT_EQ(tp::exists(kTreeFile), c.old_kept) << c.what;
        if (c.old_kept) {
            EXPECT_EQ(tp::file_content(kTreeFile), old) << c.what;
        }
        EXPECT_EQ(tp::open_handles(), 0) << c.what;
        EXPECT_EQ(ts::list(), tree) << c.what;  // the tree in memory stays for this run
    }
}

// A tree that lost an entry to a full heap is not saved: as the tree file
// it would stand for the drive in every later run. Emptying the list starts
// afresh.
TEST_F(TreeFileTest, TreeThatLostAnEntryIsNotSaved) {
    const std::string old = ts::file_bytes({{0, "\\"}, {1, "OLDTREE"}});
    for (long failing : {0L, 1L, 2L}) {
        SCOPED_TRACE(failing);
        ts::restart();
        tp::add_file(kTreeFile, old);
        tp::heap_fail_at = failing;
        EXPECT_FALSE(ts::build({{0, "\\"}, {1, "A"}, {2, "B"}}));
        EXPECT_EQ(tree_lost_entries(), 1);
        EXPECT_EQ(save_tree_file(), 0);
        EXPECT_EQ(calls_starting("create"), 0u);
        EXPECT_EQ(tp::file_content(kTreeFile), old);

        tree_clear();
        EXPECT_EQ(tree_lost_entries(), 0);
        ASSERT_TRUE(ts::build({{0, "\\"}, {1, "A"}}));
        EXPECT_EQ(save_tree_file(), 1);
        EXPECT_EQ(tp::file_content(kTreeFile), ts::file_bytes({{0, "\\"}, {1, "A"}}));
    }
}

TEST_F(TreeFileTest, SaveReplacesAnOldFileAndFitsADiskWithExactlyEnoughRoom) {
    const ts::Tree tree = ts::generated_tree(2000);
    tp::add_file(kTreeFile, ts::file_bytes({{0, "\\"}, {1, "OLDTREE"}}));
    ASSERT_TRUE(ts::build(tree));
    tp::disk_free_bytes = (long)ts::file_bytes(tree).size();
    EXPECT_EQ(save_tree_file(), 1);
    EXPECT_EQ(tp::file_content(kTreeFile), ts::file_bytes(tree));
    EXPECT_EQ(tp::dir_names("C:\\"), kJustTheTreeFile);
    EXPECT_EQ(tp::open_handles(), 0);
}

// Every entry of a directory and all below it, by path: a file's bytes, or
// "<dir>" for a directory.
std::map<std::string, std::string> drive_snapshot(const std::string& dir = "C:\\") {
    std::map<std::string, std::string> all;
    for (const std::string& name : tp::dir_names(dir)) {
        const std::string path = dir + (dir.back() == '\\' ? "" : "\\") + name;
        if (tp::is_dir(path)) {
            all[path] = "<dir>";
            for (const auto& below : drive_snapshot(path)) all.insert(below);
        } else {
            all[path] = tp::file_content(path);
        }
    }
    return all;
}

// A save is made only where the drive has free the whole clusters the file
// takes, asked before anything is made: a drive with less room, or that
// gives no answer, is left exactly as it was, and not even a temporary file
// is created (DOSBox, out of clusters, writes a file's data over the root
// directory and reports it written).
TEST_F(TreeFileTest, SaveIsMadeOnlyWhereTheDriveHoldsTheWholeFile) {
    const ts::Tree tree = ts::generated_tree(300);
    const long size = (long)ts::file_bytes(tree).size();
    auto clusters = [size](long cluster) { return (size + cluster - 1) / cluster; };
    ASSERT_GT(clusters(512), 2) << "the file takes several clusters";
    ASSERT_NE(size % 512, 0) << "its last cluster is not full";
    const std::string old = ts::file_bytes({{0, "\\"}, {1, "OLDTREE"}});
    struct Case {
        const char* what;
        long cluster;        // bytes of a cluster
        long free_clusters;  // -1: the drive gives no answer
        bool old_file;
        bool saved;
    } cases[] = {
        {"no free cluster", 512, 0, true, false},
        {"one cluster short", 512, clusters(512) - 1, true, false},
        {"exactly enough", 512, clusters(512), true, true},
        {"no free cluster, no old file", 512, 0, false, false},
        {"one cluster short, no old file", 2048, clusters(2048) - 1, false, false},
        {"exactly enough, no old file", 2048, clusters(2048), false, true},
        {"a file that fills its one cluster", size, 1, true, true},
        {"a file one byte past its one cluster", size - 1, 1, true, false},
        {"no answer about the room", 512, -1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::restart();
        tp::add_dir("C:\\GAMES");
        tp::add_file("C:\\GAMES\\SCORES.DAT", "high");
        if (c.old_file) tp::add_file(kTreeFile, old);
        ASSERT_TRUE(ts::build(tree));
        tp::cluster_bytes = (uint32_t)c.cluster;
        tp::disk_free_bytes = c.free_clusters < 0 ? 0 : c.free_clusters * c.cluster;
        tp::fail_disk_space = c.free_clusters < 0;
        const auto before = drive_snapshot();
        EXPECT_EQ(save_tree_file(), c.saved ? 1 : 0);
        if (c.saved) {
            auto expected = before;
            expected[kTreeFile] = ts::file_bytes(tree);
            EXPECT_EQ(drive_snapshot(), expected);
            EXPECT_EQ(tp::disk_free_bytes, (c.free_clusters - clusters(c.cluster)) * c.cluster);
        } else {
            EXPECT_EQ(drive_snapshot(), before);
            EXPECT_EQ(calls_starting("create"), 0u) << "no file made";
        }
        EXPECT_EQ(tp::open_handles(), 0);
        EXPECT_EQ(ts::list(), tree);
    }
}

// On a target whose drives take only DOS names, a tree file that names a
// directory otherwise (a tree file of the Linux build, with long and
// mixed-case names) is not the drive's: DOS would cut the name to 8.3 or
// make it upper case, and find another directory. It does not load, so the
// drive is walked and the file written again. Where the drives take any
// name, the same file loads.
TEST_F(TreeFileTest, ATreeFileWithNamesTheDriveCannotHaveDoesNotLoadOnDos) {
    struct Case {
        const char* name;
        bool dos_name;
    } cases[] = {
        {"TOOLS", true},
        {"12345678.123", true},
        {"A.B", true},
        {"!#$%&'()", true},
        {"-@^_`{}~", true},
        {"MY DIR", true},            // a blank inside a part, as FAT allows
        {"CAF\x90", true},           // code page 437 from 80h on
        {"TWELVECHARSX", false},     // longer than 8
        {"NAME.ABCD", false},        // an extension of 4
        {"Proj", false},             // lower case
        {"proj", false},
        {"A.B.C", false},            // two dots
        {"NAME.", false},            // a dot and no extension
        {".EXT", false},             // no stem
        {"", false},
        {" LEAD", false},            // blanks pad a part: none leads or ends one
        {"TRAIL .TXT", false},
        {"TRAIL. ", false},
        {"A*B", false},              // bytes DOS forbids
        {"A?B", false},
        {"A+B", false},
        {"A,B", false},
        {"A;B", false},
        {"A=B", false},
        {"A[B]", false},
        {"A|B", false},
        {"A\"B", false},
        {"A<B>", false},
        {"A:B", false},
        {"A/B", false},
        {"A\\B", false},
        {"A\x01", false},
        {"A\x7F", false},
    };
    for (const Case& c : cases) {
        for (bool dos_rule : {true, false}) {
            SCOPED_TRACE(std::string("\"") + c.name + (dos_rule ? "\" on DOS" : "\" on Linux"));
            const ts::Tree stored{{0, "\\"}, {1, "FIRST"}, {2, c.name}, {1, "LAST"}};
            const ts::Tree on_disk{{0, "\\"}, {1, "WALKED"}};
            ts::restart();
            tp::dos_name_rule = dos_rule;
            tp::add_dir("C:\\WALKED");
            tp::add_file(kTreeFile, ts::file_bytes(stored));
            const bool loads = c.dos_name || !dos_rule;
            load_or_scan();
            EXPECT_EQ(tree_file_loaded(), loads ? 1 : 0);
            EXPECT_EQ(ts::list(), loads ? stored : on_disk);
            EXPECT_EQ(tp::file_content(kTreeFile), ts::file_bytes(loads ? stored : on_disk));
            EXPECT_EQ(tp::open_handles(), 0);
            EXPECT_EQ(tp::heap_blocks, (long)ts::list().size()) << "nothing of the file's tree is kept";
        }
    }
}

// load_or_scan: a file that loads is used as it is; any other leads to a
// scan of the drive, whose tree is then written over the file.
TEST_F(TreeFileTest, LoadOrScanScansOnlyWhenTheFileCannotBeLoaded) {
    const ts::Tree on_disk{{0, "\\"}, {1, "SCANNED"}, {2, "SUB"}};
    const std::string stale = ts::file_bytes({{0, "\\"}, {1, "STALE"}, {1, "ONE"}});
    ts::Tree long_tree = ts::generated_tree(3000);
    long_tree[1] = {1, "STALE"};
    const std::string long_stale = ts::file_bytes(long_tree);
    struct Case {
        const char* what;
        bool present;
        std::string bytes;
        bool scanned;
        long fail_read_from = -1;
    } cases[] = {
        {"no file", false, "", true},
        {"wrong magic", true, "Q3" + stale.substr(2), true},
        {"magic only", true, "Q2", true},
        {"first record not the root", true, "Q2" + ts::record(1, "STALE"), true},
        {"whole file", true, stale, false},
        {"file ends inside a record", true, stale.substr(0, stale.size() - 2), false},
        {"a read fails inside the file", true, long_stale, true, TREE_IO_BUFFER + 1},
    };
    for (const Case& c : cases) {
        ts::restart();
        tp::add_dir("C:\\SCANNED");
        tp::add_dir("C:\\SCANNED\\SUB");
        if (c.present) tp::add_file(kTreeFile, c.bytes);
        tp::fail_read_from = c.fail_read_from;
        load_or_scan();
        EXPECT_EQ(calls_starting("find_first") > 0, c.scanned) << c.what;
        EXPECT_EQ(tree_file_loaded(), c.scanned ? 0 : 1) << c.what;
        if (c.scanned) {
            EXPECT_EQ(ts::list(), on_disk) << c.what;
            EXPECT_EQ(tp::file_content(kTreeFile), ts::file_bytes(on_disk)) << c.what;
        } else {
            EXPECT_EQ(ts::list()[1], (ts::Entry{1, "STALE"})) << c.what;
            EXPECT_EQ(tp::file_content(kTreeFile), c.bytes) << c.what;
            EXPECT_EQ(calls_starting("create"), 0u) << c.what;
        }
        // The last-child flags are set, whichever way the tree came.
        for (const TreeNode* n = tree_head; n; n = n->next)
            EXPECT_EQ(n->last_at_level, is_last_at_level(n->next, n->level)) << c.what;
        EXPECT_EQ(tree_tail->last_at_level, 1) << c.what;
        EXPECT_EQ(tp::open_handles(), 0) << c.what;
    }
}

// On drives A: and B: the tree file is neither opened nor created, so such a
// drive is scanned at every start; other drives use their file.
TEST_F(TreeFileTest, FloppyDrivesAreScannedEveryTimeAndGetNoTreeFile) {
    const std::string stale = ts::file_bytes({{0, "\\"}, {1, "STALE"}});
    for (char drive : {'A', 'B', 'C', 'D'}) {
        const std::string file = std::string(1, drive) + ":\\TREEBASE.QVD";
        const bool floppy = drive == 'A' || drive == 'B';
        ts::restart();
        tp::set_drive(drive);
        tp::add_dir(std::string(1, drive) + ":\\SUB");
        tp::add_file(file, stale);
        for (int run = 0; run < 2; ++run) {
            tp::dos_calls.clear();
            load_or_scan();
            const ts::Tree expected = floppy ? ts::Tree{{0, "\\"}, {1, "SUB"}}
                                             : ts::Tree{{0, "\\"}, {1, "STALE"}};
            EXPECT_EQ(ts::list(), expected) << drive << " run " << run;
            EXPECT_EQ(calls_starting("find_first") > 0, floppy) << drive;
            EXPECT_EQ(calls_starting("open") > 0, !floppy) << drive;
            if (floppy) {
                EXPECT_EQ(calls_starting("create"), 0u) << drive;
                EXPECT_EQ(calls_starting("delete"), 0u) << drive;
                EXPECT_EQ(calls_starting("rename"), 0u) << drive;
            }
            EXPECT_EQ(tp::file_content(file), stale) << drive;
            tree_free();
        }
        if (floppy) {
            ASSERT_TRUE(ts::build({{0, "\\"}}));
            EXPECT_EQ(save_tree_file(), 0) << drive;
            EXPECT_EQ(load_tree_file(), 0) << drive;
            EXPECT_EQ(tp::file_content(file), stale) << drive;
        }
    }
}

// Forgetting the tree file deletes it, so that load_or_scan walks the drive
// and saves a new one; a file that cannot be deleted is reported, and drives
// A: and B:, which keep none, are left alone.
TEST_F(TreeFileTest, ForgetDeletesTheTreeFileSoThatTheNextStartWalks) {
    const std::string stale = ts::file_bytes({{0, "\\"}, {1, "STALE"}});
    struct Case {
        const char* what;
        char drive;
        bool present;
        uint8_t attr;
        int forgotten;   // what forget_tree_file returns
        bool file_kept;
    } cases[] = {
        {"a tree file", 'C', true, DOS_ATTR_ARCHIVE, 1, false},
        {"no tree file", 'C', false, DOS_ATTR_ARCHIVE, 1, false},
        {"a read-only tree file", 'D', true, DOS_ATTR_READONLY, 0, true},
        {"drive A:", 'A', true, DOS_ATTR_ARCHIVE, 1, true},
        {"drive B:", 'B', true, DOS_ATTR_ARCHIVE, 1, true},
    };
    for (const Case& c : cases) {
        ts::restart();
        tp::set_drive(c.drive);
        const std::string file = std::string(1, c.drive) + ":\\TREEBASE.QVD";
        tp::add_dir(std::string(1, c.drive) + ":\\NEW");
        if (c.present) tp::add_file(file, stale, c.attr);
        EXPECT_EQ(forget_tree_file(), c.forgotten) << c.what;
        EXPECT_EQ(tp::exists(file), c.file_kept) << c.what;
        if (c.drive <= 'B') {
            EXPECT_EQ(calls_starting("delete"), 0u) << c.what;
        }
        EXPECT_EQ(tp::open_handles(), 0) << c.what;
        if (c.forgotten == 0) continue;
        load_or_scan();
        EXPECT_EQ(tree_file_loaded(), 0) << c.what;
        EXPECT_EQ(ts::list(), (ts::Tree{{0, "\\"}, {1, "NEW"}})) << c.what;
        tree_free();
    }
}

}  // namespace
