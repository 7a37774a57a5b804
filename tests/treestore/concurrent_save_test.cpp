// Saving the tree file while other runs save too, or after a run was ended
// in the middle of its save: each run writes a temporary file of its own,
// the tree file is only ever a whole tree or missing, and no file of the
// user's is touched.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../platform/test/testplat.h"
#include "tree_support.h"

namespace {

using Names = std::vector<std::string>;

const char* const kTreeFile = "C:\\TREEBASE.QVD";

// The temporary names, in the order a save tries them.
std::string temp_name(int n) {
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return std::string("QVSAVE") + digits[n / 36] + digits[n % 36] + ".TMP";
}

bool is_temp_name(const std::string& name) {
    for (int n = 0; n < 36 * 36; n++)
        if (name == temp_name(n)) return true;
    return false;
}

class ConcurrentSave : public ::testing::Test {
protected:
    void SetUp() override { ts::restart(); }
};

// Whatever the root holds under the names a save might use, the save goes
// to the first free name, and every entry of the user's stays as it was.
TEST_F(ConcurrentSave, SaveTakesTheFirstFreeNameAndTouchesNothingOfTheUsers) {
    struct UserEntry {
        std::string name;
        bool dir;
        uint8_t attr;
    };
    struct Case {
        const char* what;
        std::vector<UserEntry> entries;
        int temp;  // the temporary name used
    } cases[] = {
        {"an empty root", {}, 0},
        {"a file TREEBASE.$$$ of the user's", {{"TREEBASE.$$$", false, DOS_ATTR_ARCHIVE}}, 0},
        {"a read-only TREEBASE.$$$", {{"TREEBASE.$$$", false, DOS_ATTR_READONLY}}, 0},
        {"a directory TREEBASE.$$$", {{"TREEBASE.$$$", true, 0}}, 0},
        {"the first name taken by a file", {{temp_name(0), false, DOS_ATTR_ARCHIVE}}, 1},
        {"the first name taken by a directory", {{temp_name(0), true, 0}}, 1},
        {"the first names taken by a read-only file, a directory and a hidden file",
         {{temp_name(0), false, DOS_ATTR_READONLY},
          {temp_name(1), true, 0},
          {temp_name(2), false, DOS_ATTR_HIDDEN}},
         3},
        {"a gap in the taken names", {{temp_name(0), false, DOS_ATTR_ARCHIVE}, {temp_name(2), false, DOS_ATTR_ARCHIVE}}, 1},
    };
    const ts::Tree tree = ts::generated_tree(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::restart();
        Names before;
        for (const UserEntry& e : c.entries) {
            if (e.dir) tp::add_dir("C:\\" + e.name);
            else tp::add_file("C:\\" + e.name, "mine: " + e.name, e.attr);
            before.push_back(e.name);
        }
        ASSERT_TRUE(ts::build(tree));
        EXPECT_EQ(save_tree_file(), 1);
        EXPECT_EQ(tp::file_content(kTreeFile), ts::file_bytes(tree));
        Names after = before;
        after.push_back("TREEBASE.QVD");
        EXPECT_EQ(tp::dir_names("C:\\"), after);
        for (const UserEntry& e : c.entries) {
            EXPECT_EQ(tp::is_dir("C:\\" + e.name), e.dir) << e.name;
            if (!e.dir) {
                EXPECT_EQ(tp::file_content("C:\\" + e.name), "mine: " + e.name) << e.name;
            }
        }
        const std::string temp = "\\" + temp_name(c.temp);
        EXPECT_NE(std::find(tp::dos_calls.begin(), tp::dos_calls.end(), "create_new " + temp),
                  tp::dos_calls.end());
        EXPECT_NE(std::find(tp::dos_calls.begin(), tp::dos_calls.end(),
                            "rename " + temp + " \\TREEBASE.QVD"),
                  tp::dos_calls.end());
        for (const std::string& call : tp::dos_calls) {
            EXPECT_EQ(call.rfind("create ", 0), std::string::npos) << "a file emptied: " << call;
            if (call.rfind("delete ", 0) == 0) {
                EXPECT_EQ(call, "delete \\TREEBASE.QVD") << "only the tree file is deleted";
            }
        }
        EXPECT_EQ(tp::open_handles(), 0);
    }
}

// With every name taken the save fails and changes nothing. On a root that
// takes no new file the save gives up at the first free name, there and in
// the root's first directory.
TEST_F(ConcurrentSave, SaveWithoutAFreeNameOrAWritableRootChangesNothing) {
    const std::string old = ts::file_bytes({{0, "\\"}, {1, "OLD"}});
    for (bool writable : {false, true}) {
        SCOPED_TRACE(writable ? "every name taken" : "no new file can be made");
        ts::restart();
        tp::add_file(kTreeFile, old);
        if (writable)
            for (int n = 0; n < 36 * 36; n++) tp::add_file("C:\\" + temp_name(n), "left");
        else
            tp::fail_create = true;
        const Names before = tp::dir_names("C:\\");
        ASSERT_TRUE(ts::build({{0, "\\"}, {1, "NEW"}}));
        EXPECT_EQ(save_tree_file(), 0);
        EXPECT_EQ(tp::dir_names("C:\\"), before);
        EXPECT_EQ(tp::file_content(kTreeFile), old);
        const long tries = std::count_if(tp::dos_calls.begin(), tp::dos_calls.end(), [](const std::string& c) {
            return c.rfind("create_new ", 0) == 0;
        });
        EXPECT_EQ(tries, writable ? 36 * 36 : 2);
        EXPECT_EQ(tp::open_handles(), 0);
    }
}

// ------------------------------------------------------- a full root ----

// A root with no free entry, as a FAT12 or FAT16 root gets: the load of a
// bad tree file fails, the walk's tree is written in the root's first
// directory and moved into the tree file's place, and every entry of the
// user's stays as it was. Without a tree file to give its entry up, or a
// directory to write in, nothing is saved and nothing changes.
TEST_F(ConcurrentSave, AFullRootStillGetsItsTreeFileInPlaceOfABadOne) {
    const std::string bad = "Q3" + ts::file_bytes({{0, "\\"}, {1, "OLD"}}).substr(2);
    struct Case {
        const char* what;
        bool bad_file;
        bool dir_first;       // the root's first entry is a directory
        bool user_temp;       // the first directory holds a QVSAVE00.TMP of the user's
        long free_bytes;
        bool saved;
    } cases[] = {
        {"a bad tree file", true, true, false, -1, true},
        {"a bad tree file, the first name taken", true, true, true, -1, true},
        {"no tree file", false, true, false, -1, false},
        {"a bad tree file and no directory", true, false, false, -1, false},
        {"a bad tree file and a full disk", true, true, false, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::restart();
        if (c.dir_first) {
            tp::add_dir("C:\\GAMES\\ARCADE");
            tp::add_file("C:\\GAMES\\SCORES.DAT", "high");
        }
        if (c.user_temp) tp::add_file("C:\\GAMES\\" + temp_name(0), "mine");
        tp::add_file("C:\\" + temp_name(0), "mine too", DOS_ATTR_READONLY);
        for (int i = 0; i < 5; i++) tp::add_file("C:\\FILE" + std::to_string(i) + ".TXT", "file");
        if (c.bad_file) tp::add_file(kTreeFile, bad);
        tp::root_entry_limit = tp::dir_names("C:\\").size();
        const Names root_before = tp::dir_names("C:\\");
        const Names games_before = tp::dir_names("C:\\GAMES");
        tp::disk_free_bytes = c.free_bytes;

        load_or_scan();
        const ts::Tree walked = c.dir_first ? ts::Tree{{0, "\\"}, {1, "GAMES"}, {2, "ARCADE"}}
                                            : ts::Tree{{0, "\\"}};
        EXPECT_EQ(ts::list(), walked);
        EXPECT_EQ(tp::exists(kTreeFile), c.bad_file);
        if (c.bad_file) {
            EXPECT_EQ(tp::file_content(kTreeFile), c.saved ? ts::file_bytes(walked) : bad);
        }
        Names root_after = tp::dir_names("C:\\"), root_expected = root_before;
        std::sort(root_after.begin(), root_after.end());
        std::sort(root_expected.begin(), root_expected.end());
        EXPECT_EQ(root_after, root_expected);
        EXPECT_EQ(tp::dir_names("C:\\GAMES"), games_before) << "no temporary file left";
        EXPECT_EQ(tp::file_content("C:\\" + temp_name(0)), "mine too");
        if (c.user_temp) {
            EXPECT_EQ(tp::file_content("C:\\GAMES\\" + temp_name(0)), "mine");
        }
        EXPECT_EQ(tp::file_content("C:\\GAMES\\SCORES.DAT"), c.dir_first ? "high" : "");
        EXPECT_EQ(tp::open_handles(), 0);
    }
}

// A full root whose first directories take no new file (DOSBox's FAT drives
// take none in a hidden or system directory): the save tries the root's
// directories in tree order until one takes the temporary file. A read-only
// directory takes one, as on DOS. A new entry in a directory may need a
// cluster of its own, so the save goes there only with one cluster spare
// besides the file's.
TEST_F(ConcurrentSave, AFullRootTriesItsDirectoriesInTurn) {
    const std::string bad = "Q3" + ts::file_bytes({{0, "\\"}, {1, "OLD"}}).substr(2);
    struct Dir {
        std::string name;
        uint8_t attr;
    };
    struct Case {
        const char* what;
        std::vector<Dir> dirs;
        bool bad_file;
        long spare;            // free clusters past the file's; -1: no limit
        std::string used;      // the directory that got the temporary file; "": none
    } cases[] = {
        {"a hidden first directory", {{"HIDDEN", DOS_ATTR_HIDDEN}, {"PLAIN", 0}}, true, -1, "PLAIN"},
        {"a system first directory", {{"SYSTEM", DOS_ATTR_SYSTEM}, {"PLAIN", 0}}, true, -1, "PLAIN"},
        {"a read-only first directory", {{"READONLY", DOS_ATTR_READONLY}, {"PLAIN", 0}}, true, -1, "READONLY"},
        {"hidden, then system, then plain",
         {{"HIDDEN", DOS_ATTR_HIDDEN}, {"SYSTEM", DOS_ATTR_SYSTEM | DOS_ATTR_HIDDEN}, {"PLAIN", 0}}, true, -1,
         "PLAIN"},
        {"no directory that takes a file", {{"HIDDEN", DOS_ATTR_HIDDEN}, {"SYSTEM", DOS_ATTR_SYSTEM}}, true, -1, ""},
        {"one cluster spare", {{"HIDDEN", DOS_ATTR_HIDDEN}, {"PLAIN", 0}}, true, 1, "PLAIN"},
        {"no cluster spare for the directory's entry", {{"PLAIN", 0}}, true, 0, ""},
        {"no old tree file to give up its entry", {{"PLAIN", 0}}, false, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::restart();
        tp::dosbox_fat_dirs = true;
        ts::Tree walked{{0, "\\"}};
        for (const Dir& d : c.dirs) {
            tp::add_dir("C:\\" + d.name, d.attr);
            tp::add_file("C:\\" + d.name + "\\MINE.TXT", "mine in " + d.name);
            walked.push_back({1, d.name});
        }
        for (int i = 0; i < 5; i++) tp::add_file("C:\\FILE" + std::to_string(i) + ".TXT", "file");
        if (c.bad_file) tp::add_file(kTreeFile, bad);
        tp::root_entry_limit = tp::dir_names("C:\\").size();
        const Names root_before = tp::dir_names("C:\\");
        const long clusters = (long)ts::file_bytes(walked).size();  // clusters of one byte
        tp::disk_free_bytes = c.spare < 0 ? -1 : clusters + c.spare;

        load_or_scan();
        EXPECT_EQ(ts::list(), walked);
        EXPECT_EQ(tp::file_content(kTreeFile), c.used.empty() ? (c.bad_file ? bad : "") : ts::file_bytes(walked));
        Names root_after = tp::dir_names("C:\\"), root_expected = root_before;
        std::sort(root_after.begin(), root_after.end());
        std::sort(root_expected.begin(), root_expected.end());
        EXPECT_EQ(root_after, root_expected);
        for (const Dir& d : c.dirs) {
            EXPECT_EQ(tp::dir_names("C:\\" + d.name), Names{"MINE.TXT"}) << "no temporary file left";
            EXPECT_EQ(tp::file_content("C:\\" + d.name + "\\MINE.TXT"), "mine in " + d.name);
        }
        const std::string renamed = "rename \\" + c.used + "\\" + temp_name(0) + " \\TREEBASE.QVD";
        EXPECT_EQ(std::count(tp::dos_calls.begin(), tp::dos_calls.end(), renamed), c.used.empty() ? 0 : 1);
        if (!c.bad_file) {
            EXPECT_EQ(std::count_if(tp::dos_calls.begin(), tp::dos_calls.end(),
                                    [](const std::string& call) { return call.rfind("write ", 0) == 0; }),
                      0)
                << "nothing written that could not be put in place";
        }
        EXPECT_EQ(tp::open_handles(), 0);
    }
}

// ------------------------------------------------- two runs, step by step ----

// The tree one run walked: a list of its own, swapped in as the tree list
// while that run saves.
struct RunTree {
    TreeNode* head;
    TreeNode* tail;
    std::string bytes;  // the whole tree file of it
};

RunTree make_run_tree(const ts::Tree& tree) {
    tree_head = tree_tail = nullptr;
    EXPECT_TRUE(ts::build(tree));
    RunTree run{tree_head, tree_tail, ts::file_bytes(tree)};
    tree_head = tree_tail = nullptr;
    return run;
}

int save_as(const RunTree& run) {
    TreeNode* head = tree_head;
    TreeNode* tail = tree_tail;
    tree_head = run.head;
    tree_tail = run.tail;
    int result = save_tree_file();
    tree_head = head;
    tree_tail = tail;
    return result;
}

void free_run_tree(const RunTree& run) {
    tree_head = run.head;
    tree_tail = run.tail;
    tree_free();
}

// A step is one DOS call of a run. The second run starts after the first
// run's step `start` and is ended after its own step `inner_end`; the first
// is ended after its step `outer_end` (0: never ended). A run that is ended
// makes no more changes to the drive, as a program that was stopped.
struct Scenario {
    int start, inner_end, outer_end;
};

struct Outcome {
    int outer_result, inner_result;
    bool outer_ended, inner_ended;
};

Outcome play(const RunTree& outer, const RunTree& inner, const Scenario& s) {
    Outcome out{-1, -1, false, false};
    int outer_steps = 0, inner_steps = 0;
    bool in_inner = false, inner_done = false;
    auto run_inner = [&] {
        const bool outer_stopped = tp::program_ended;
        tp::program_ended = false;
        in_inner = true;
        out.inner_result = save_as(inner);
        in_inner = false;
        inner_done = true;
        tp::program_ended = outer_stopped;
    };
    tp::after_dos_call = [&](const std::string&) {
        if (in_inner) {
            if (++inner_steps == s.inner_end) tp::program_ended = out.inner_ended = true;
            return;
        }
        if (++outer_steps == s.outer_end) tp::program_ended = out.outer_ended = true;
        if (outer_steps == s.start && !inner_done) run_inner();
    };
    out.outer_result = save_as(outer);
    if (!inner_done) run_inner();
    tp::after_dos_call = nullptr;
    tp::program_ended = false;
    return out;
}

int steps_of_a_save(const RunTree& run) {
    tp::reset();
    int steps = 0;
    tp::after_dos_call = [&](const std::string&) { steps++; };
    EXPECT_EQ(save_as(run), 1);
    tp::reset();
    return steps;
}

const std::string kUsersFile = "C:\\TREEBASE.$$$";

// What the root holds after two runs: the user's entries as they were; the
// tree file missing, or the whole tree of a run whose save succeeded (or the
// earlier run's file); at most one temporary file for each run that was
// ended, in the root or in the directory given, holding the start of that
// run's own tree file and nothing of the other's.
void check_root(const RunTree& outer, const RunTree& inner, const std::string* earlier,
                const Outcome& o, const std::string& temp_dir = "") {
    EXPECT_EQ(tp::file_content(kUsersFile), "mine");
    EXPECT_TRUE(tp::is_dir("C:\\" + temp_name(0)));
    Names temps;
    bool tree_file = false;
    Names dirs{"C:\\"};
    if (!temp_dir.empty()) dirs.push_back("C:\\" + temp_dir + "\\");
    for (const std::string& dir : dirs) {
        for (const std::string& name : tp::dir_names(dir)) {
            if (name == "TREEBASE.QVD") tree_file = true;
            else if (dir + name != kUsersFile && name != temp_name(0) && name != temp_dir)
                temps.push_back(dir + name);
        }
    }
    if (tree_file) {
        const std::string got = tp::file_content(kTreeFile);
        const bool whole = (got == outer.bytes && o.outer_result == 1) ||
                           (got == inner.bytes && o.inner_result == 1) ||
                           (earlier != nullptr && got == *earlier);
        EXPECT_TRUE(whole) << "a tree file of " << got.size() << " bytes";
    }
    EXPECT_LE(temps.size(), (size_t)(o.outer_ended + o.inner_ended));
    for (const std::string& path : temps) {
        const std::string name = path.substr(path.rfind('\\') + 1);
        EXPECT_TRUE(is_temp_name(name)) << path;
        const std::string left = tp::file_content(path);
        const bool own = outer.bytes.compare(0, left.size(), left) == 0 ||
                         inner.bytes.compare(0, left.size(), left) == 0;
        EXPECT_TRUE(own) << path << " holds bytes of both runs";
    }
    if (!o.outer_ended && !o.inner_ended) {
        EXPECT_TRUE(tree_file);
        EXPECT_TRUE(o.outer_result == 1 || o.inner_result == 1);
        EXPECT_EQ(tp::open_handles(), 0);
    }
}

// Two runs save at once, the second starting after any step of the first,
// and either or both ended after any of their steps; the root also holds a
// read-only file TREEBASE.$$$ of the user's and a directory
// under the first temporary name.
TEST_F(ConcurrentSave, TwoRunsInterleavedStepByStepNeverLeaveAShortTreeFile) {
    // The larger tree takes two writes of the save buffer, the smaller one.
    const RunTree big = make_run_tree(ts::generated_tree(2500));
    ts::Tree small_tree = ts::generated_tree(700);
    for (auto& e : small_tree)
        if (e.level > 0) e.name[0] = 'S';
    const RunTree small = make_run_tree(small_tree);
    ASSERT_GT(big.bytes.size(), (size_t)TREE_IO_BUFFER);
    ASSERT_LT(small.bytes.size(), (size_t)TREE_IO_BUFFER);
    const std::string earlier = ts::file_bytes({{0, "\\"}, {1, "EARLIER"}});

    int scenarios = 0;
    for (int order = 0; order < 2; order++) {
        const RunTree& outer = order == 0 ? big : small;
        const RunTree& inner = order == 0 ? small : big;
        const int outer_steps = steps_of_a_save(outer);
        const int inner_steps = steps_of_a_save(inner);
        for (bool old_file : {false, true})
            for (int start = 1; start <= outer_steps; start++)
                for (int inner_end = 0; inner_end <= inner_steps; inner_end++)
                    for (int outer_end = 0; outer_end <= outer_steps; outer_end++) {
                        SCOPED_TRACE(testing::Message()
                                     << (order == 0 ? "big first" : "small first") << ", old file "
                                     << old_file << ", second starts after step " << start
                                     << ", ended after steps " << inner_end << " / " << outer_end);
                        tp::reset();
                        tp::add_file(kUsersFile, "mine", DOS_ATTR_READONLY);
                        tp::add_dir("C:\\" + temp_name(0));
                        if (old_file) tp::add_file(kTreeFile, earlier);
                        const Outcome o = play(outer, inner, {start, inner_end, outer_end});
                        check_root(outer, inner, old_file ? &earlier : nullptr, o);
                        scenarios++;
                        if (HasFailure()) return;
                    }
    }
    EXPECT_GT(scenarios, 1000);
    free_run_tree(big);
    free_run_tree(small);
}

// The same on a full root whose bad tree file gives its entry up: the runs'
// temporary files go to the root's first directory, which holds a directory
// under the first temporary name too.
TEST_F(ConcurrentSave, TwoRunsOnAFullRootInterleavedNeverLeaveAShortTreeFile) {
    ts::Tree big_tree = ts::generated_tree(2500), small_tree = ts::generated_tree(700);
    for (auto& e : small_tree)
        if (e.level > 0) e.name[0] = 'S';
    // Both walked the same disk: the same first directory.
    big_tree[1] = small_tree[1] = {1, "FIRST"};
    const RunTree big = make_run_tree(big_tree), small = make_run_tree(small_tree);
    const std::string bad = "Q3" + small.bytes.substr(2);
    auto full_root = [&] {
        tp::reset();
        tp::add_file(kUsersFile, "mine", DOS_ATTR_READONLY);
        tp::add_dir("C:\\" + temp_name(0));
        tp::add_dir("C:\\FIRST\\" + temp_name(0));
        tp::add_file(kTreeFile, bad);
        tp::root_entry_limit = tp::dir_names("C:\\").size();
    };
    auto steps_of = [&](const RunTree& run) {
        full_root();
        int steps = 0;
        tp::after_dos_call = [&](const std::string&) { steps++; };
        EXPECT_EQ(save_as(run), 1);
        tp::after_dos_call = nullptr;
        return steps;
    };

    int scenarios = 0;
    for (int order = 0; order < 2; order++) {
        const RunTree& outer = order == 0 ? big : small;
        const RunTree& inner = order == 0 ? small : big;
        const int outer_steps = steps_of(outer), inner_steps = steps_of(inner);
        for (int start = 1; start <= outer_steps; start++)
            for (int inner_end = 0; inner_end <= inner_steps; inner_end++)
                for (int outer_end = 0; outer_end <= outer_steps; outer_end++) {
                    SCOPED_TRACE(testing::Message()
                                 << (order == 0 ? "big first" : "small first") << ", second starts after step "
                                 << start << ", ended after steps " << inner_end << " / " << outer_end);
                    full_root();
                    const Outcome o = play(outer, inner, {start, inner_end, outer_end});
                    check_root(outer, inner, &bad, o, "FIRST");
                    EXPECT_TRUE(tp::is_dir("C:\\FIRST\\" + temp_name(0)));
                    scenarios++;
                    if (HasFailure()) return;
                }
    }
    EXPECT_GT(scenarios, 1000);
    free_run_tree(big);
    free_run_tree(small);
}

// A run ended during its save leaves its temporary file; the next runs pass
// it over, save beside it and leave it for the user to remove.
TEST_F(ConcurrentSave, LaterRunsPassOverTheFileOfAnEndedSave) {
    const ts::Tree first{{0, "\\"}, {1, "FIRST"}};
    ASSERT_TRUE(ts::build(first));
    tp::after_dos_call = [](const std::string& call) {
        if (call.rfind("write", 0) == 0) tp::program_ended = true;
    };
    EXPECT_EQ(save_tree_file(), 0);
    tp::after_dos_call = nullptr;
    tp::program_ended = false;
    EXPECT_EQ(tp::dir_names("C:\\"), Names{temp_name(0)});
    EXPECT_EQ(tp::file_content("C:\\" + temp_name(0)), ts::file_bytes(first));

    for (int run = 0; run < 2; run++) {
        tree_free();
        const ts::Tree later{{0, "\\"}, {1, "LATER" + std::to_string(run)}};
        ASSERT_TRUE(ts::build(later));
        EXPECT_EQ(save_tree_file(), 1);
        EXPECT_EQ(tp::dir_names("C:\\"), (Names{temp_name(0), "TREEBASE.QVD"}));
        EXPECT_EQ(tp::file_content(kTreeFile), ts::file_bytes(later));
        EXPECT_EQ(tp::file_content("C:\\" + temp_name(0)), ts::file_bytes(first));
    }
}

}  // namespace
