// The walk's read-ahead: with helper threads the disk walk of a drive finds
// the same tree in the same order, writes the same tree file and shows the
// same progress as the walk alone; what the helpers read and the walk did not
// take leaves no descriptor open.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "../../browser/browser.h"
#include "../../platform/common/text_console.h"
#include "../../platform/linux/drives.h"
#include "../../platform/linux/system_calls.h"
#include "../../platform/linux/video.h"
#include "../../screen/screen.h"
#include "../../treestore/treestore.h"
#include "drive_fixture.h"

namespace {

struct Walk {
    std::vector<std::string> tree;      // "level name" of each entry, in order
    std::string file;                   // the tree file written
    std::vector<std::string> progress;  // the progress field at every busy call
    std::string cwd;                    // the current directory after the walk
    int saved = 0;                      // what rescan_tree gave
    int threads = 0;                    // the thread count in force after it
};

std::vector<std::string>* progress_seen = nullptr;

void note_progress() {
    const uint8_t* row = screen_image + (13 - 1) * SCREEN_COLS * 2;
    std::string field;
    for (int x = 34; x <= 47; x++) field += (char)row[(x - 1) * 2];
    progress_seen->push_back(field);
}

// Open descriptors of directories.
int open_directories() {
    DIR* d = opendir("/proc/self/fd");
    int n = 0;
    for (struct dirent* e; (e = readdir(d)) != nullptr;) {
        int fd = atoi(e->d_name);
        struct stat st;
        if (e->d_name[0] != '.' && fd != dirfd(d) && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) n++;
    }
    closedir(d);
    return n;
}

class WalkAhead : public DriveTest {
protected:
    void TearDown() override {
        unsetenv("QV_WALK_THREADS");
        DriveTest::TearDown();
    }

    // A tree with what the read-ahead must get right: more subdirectories
    // in one directory than it hands out at once (and than one byte numbers),
    // a deep chain, files, hidden directories the walk skips, a symbolic link
    // to a directory, names that get aliases, and bushy random parts.
    void make_tree() {
        std::mt19937 rng(11);
        mkdirs({"wide", "deep", "mixed", ".hidden", "mixed/.dot", "mixed/.dot/inner"});
        for (int i = 0; i < 300; i++) {
            mkdirs({"wide/d" + std::to_string(i)});
            if (i % 7 == 0) touch("wide/d" + std::to_string(i) + "/f.txt", "x");
        }
        std::string chain = "deep";
        for (int i = 0; i < 40; i++) {
            chain += "/Level Name " + std::to_string(i);
            mkdirs({chain});
        }
        ASSERT_EQ(symlink(at("wide").c_str(), at("mixed/link").c_str()), 0);
        std::vector<std::string> dirs = {"mixed"};
        for (int made = 0; made < 600;) {
            std::string parent = dirs[rng() % dirs.size()];
            std::string child = parent + "/" + (rng() % 2 ? "sub" : "Long directory name ") +
                                std::to_string(made);
            mkdirs({child});
            if (rng() % 3 == 0) touch(child + "/file" + std::to_string(made));
            dirs.push_back(child);
            made++;
        }
    }

    // A walk of drive C:, started in the directory from, with QV_WALK_THREADS
    // set to threads.
    Walk walk(const char* threads, const std::string& from = "mixed") {
        unlink(at("TREEBASE.QVD").c_str());  // each walk finds the same drive
        setenv("QV_WALK_THREADS", threads, 1);
        start_c(from);
        reset_program_state();
        video_reset();
        console_start(1, 1);
        detect_video();
        Walk w;
        progress_seen = &w.progress;
        drive_busy_hook = note_progress;
        w.saved = rescan_tree();
        drive_busy_hook = nullptr;
        w.threads = ahead_threads();
        for (const TreeNode* e = tree_head; e != nullptr; e = e->next)
            w.tree.push_back(std::to_string(e->level) + " " + e->name);
        w.file = slurp(at("TREEBASE.QVD"));
        w.cwd = cwd();
        tree_free();
        return w;
    }
};

TEST_F(WalkAhead, SameTreeFileAndProgressWithAnyNumberOfThreads) {
    make_tree();
    start_c();
    int before = open_directories();
    Walk alone = walk("1");
    EXPECT_EQ(alone.saved, 1);
    ASSERT_GT(alone.tree.size(), 940u);
    EXPECT_EQ(alone.tree[0], "0 \\");
    EXPECT_EQ(alone.cwd, "C:\\");
    for (const char* threads : {"2", "4", "9"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        Walk helped = walk(threads);
        EXPECT_EQ(helped.saved, 1);
        EXPECT_EQ(helped.threads, atoi(threads));
        ASSERT_EQ(helped.tree, alone.tree);
        EXPECT_EQ(helped.file, alone.file);
        EXPECT_EQ(helped.progress, alone.progress);
        EXPECT_EQ(helped.cwd, alone.cwd);
    }
    // Another start drops what the helpers hold: the drive's root is all
    // that stays open.
    start_c();
    EXPECT_EQ(open_directories(), before);
}

// Waits until the helpers have done what they can (a hang fails).
void let_helpers_finish() {
    for (int i = 0; i < 10000 && !ahead_idle(); i++) usleep(1000);
    ASSERT_TRUE(ahead_idle());
}

// Searches as the walk makes them, with the helpers done reading ahead
// before each: into a directory's first subdirectories in the order its
// search gave them. Past the first, which the walk reads itself, they come
// from the helpers, read as the walk reads them. What the walk does not go
// into leaves nothing behind.
TEST_F(WalkAhead, WhatTheHelpersReadIsWhatTheWalkReads) {
    make_tree();
    start_c();
    int before = open_directories();
    std::vector<std::vector<Found>> seen[2];
    size_t helped = 0;
    for (int round = 0; round < 2; round++) {
        setenv("QV_WALK_THREADS", round == 0 ? "1" : "4", 1);
        start_c();
        for (const char* dir : {"C:\\WIDE", "C:\\MIXED", "C:\\"}) {
            ASSERT_EQ(dos_chdir(dir), 1) << dir;
            std::vector<Found> top = list();
            seen[round].push_back(top);
            int entered = 0;
            for (const Found& f : top) {
                if (!(f.attr & DOS_ATTR_DIRECTORY) || f.name[0] == '.' || entered == 5) continue;
                entered++;
                let_helpers_finish();
                ASSERT_EQ(dos_chdir(f.name.c_str()), 1) << f.name;
                seen[round].push_back(list());
                ASSERT_EQ(dos_chdir(".."), 1);
            }
        }
        helped = ahead_helped();
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t i = 0; i < seen[0].size(); i++) {
        ASSERT_EQ(names(seen[1][i]), names(seen[0][i])) << "search " << i;
        for (size_t k = 0; k < seen[0][i].size(); k++) EXPECT_EQ(seen[1][i][k].attr, seen[0][i][k].attr);
    }
    // At least WIDE's four after its first: they hold no subdirectories, so
    // the helpers have read them all. (In MIXED and the root, the helpers go
    // down the first subdirectories before they come to the next ones.)
    EXPECT_GE(helped, 4u);
    start_c();
    EXPECT_EQ(open_directories(), before);
}

}  // namespace

namespace {

// Reads cut short, as a pending signal cuts them: each asks for a few
// hundred bytes at most, so that a read leaves room for more entries.
ssize_t short_reads(int fd, void* buffer, size_t size) {
    static unsigned turn = 0;
    static const size_t cut[] = {300, 1000, 520, 4000};
    return real_system_calls.getdents64(fd, buffer, std::min(size, cut[turn++ % 4]));
}

// A directory read gives every entry, however the reads end: of an empty
// directory, of a small one, and of ones with far more than a read holds,
// with names up to the longest. Here and, where there is one, on a tmpfs.
TEST(DirectoryReads, EveryEntryHoweverShortTheReads) {
    std::vector<std::string> roots;
    char tmpl[] = "/tmp/qv-reads-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    roots.push_back(tmpl);
    char shm[] = "/dev/shm/qv-reads-test.XXXXXX";
    if (mkdtemp(shm) != nullptr) roots.push_back(shm);
    for (const std::string& root : roots) {
        SCOPED_TRACE(root);
        for (int entries : {0, 1, 37, 900, 6000}) {
            std::string dir = root + "/d" + std::to_string(entries);
            ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
            std::vector<std::string> made;
            for (int i = 0; i < entries; i++) {
                std::string name = std::to_string(i) + std::string((size_t)(i * 37 % 250), 'n');
                made.push_back(name);
                ASSERT_EQ(mkdir((dir + "/" + name).c_str(), 0755), 0);
            }
            std::sort(made.begin(), made.end());
            for (bool cut_short : {false, true}) {
                if (cut_short) system_calls.getdents64 = short_reads;
                int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
                Listing l;
                bool read = read_entries(fd, &l);
                close(fd);
                system_calls = real_system_calls;
                ASSERT_TRUE(read);
                std::vector<std::string> got;
                for (const ListEntry& e : l.entries) got.push_back(l.host(e));
                std::sort(got.begin(), got.end());
                EXPECT_EQ(got, made) << entries << " entries, reads cut short " << cut_short;
            }
        }
        std::filesystem::remove_all(root);
    }
}

}  // namespace
