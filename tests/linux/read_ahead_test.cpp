// The walk's read-ahead: with helper threads the disk walk of a drive finds
// the same tree in the same order, writes the same tree file and shows the
// same progress as the walk alone; what the helpers read and the walk did not
// take leaves no descriptor open. Signals, helpers that cannot start and
// directories that cannot be read leave no partial tree file.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "../../browser/browser.h"
#include "../../platform/common/text_console.h"
#include "../../platform/linux/drives/drive_table.h"
#include "../../platform/linux/drives/system_calls.h"
#include "../../platform/linux/terminal/screen_image.h"
#include "../../platform/linux/walk/read_ahead.h"
#include "../../screen/screen.h"
#include "../../treestore/treestore.h"
#include "disk_tree.h"
#include "drive_fixture.h"

namespace {

struct Walk {
    std::vector<std::string> tree;      // "level name" of each entry, in order
    std::string file;                   // the tree file written
    std::vector<std::string> progress;  // the progress field at every busy call
    std::string cwd;                    // the current directory after the walk
    int saved = 0;                      // what rescan_tree gave
};

std::vector<std::string>* progress_seen = nullptr;

void note_progress() {
    const uint8_t* row = screen_image + (13 - 1) * image_cols * 2;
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
        system_calls = real_system_calls;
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

    // Directories of thousands of subdirectories, which take many reads
    // each, and a level below some of them.
    void make_wide_tree() {
        for (int w = 0; w < 3; w++) {
            std::string wide = "W" + std::to_string(w);
            mkdirs({wide});
            for (int i = 0; i < 1500; i++) mkdirs({wide + "/D" + std::to_string(i)});
            for (int i = 0; i < 40; i++) mkdirs({wide + "/D" + std::to_string(i * 7) + "/E" + std::to_string(i)});
        }
    }

    // The tree of make_tree, walked by the walk alone.
    Walk tree_walked_alone() {
        make_tree();
        start_c();
        return walk("1");
    }

    // A walk of drive C:, started in the directory from, with QV_WALK_THREADS
    // set to threads; before (when given) runs once the drives are set up,
    // after (when given) once the walk is over.
    Walk walk(const char* threads, const std::string& from = "mixed", void (*before)() = nullptr,
              void (*after)() = nullptr) {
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
        if (before != nullptr) before();
        w.saved = rescan_tree();
        if (after != nullptr) after();
        drive_busy_hook = nullptr;
        for (const TreeNode* e = tree_head; e != nullptr; e = e->next)
            w.tree.push_back(std::to_string(e->level) + " " + tree_name(e));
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

// ------------------------------------------------------------- signals ----

std::atomic<long> signals_handled{0};
void count_signal(int) { signals_handled++; }

// SIGWINCH, as a terminal sends it on a resize, and SIGUSR1, both handled
// (SIGWINCH as the terminal handles it, without restarting calls), sent to
// every thread of the process but the sender's own, over and over while the
// storm lasts: a directory read finds one pending at any time.
class SignalStorm {
public:
    SignalStorm() {
        struct sigaction sa = {};
        sa.sa_handler = count_signal;
        sigaction(SIGWINCH, &sa, &old_winch_);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGUSR1, &sa, &old_usr1_);
        sender_ = std::thread([this] { send(); });
    }
    ~SignalStorm() {
        stop_ = true;
        sender_.join();
        sigaction(SIGWINCH, &old_winch_, nullptr);
        sigaction(SIGUSR1, &old_usr1_, nullptr);
    }

private:
    void send() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        pid_t pid = getpid(), self = (pid_t)syscall(SYS_gettid);
        std::vector<pid_t> tids;
        for (long round = 0; !stop_; round++) {
            if (round % 64 == 0) tids = threads_but(self);  // helpers start meanwhile
            for (pid_t tid : tids) {
                syscall(SYS_tgkill, pid, tid, SIGWINCH);
                syscall(SYS_tgkill, pid, tid, SIGUSR1);
            }
        }
    }
    static std::vector<pid_t> threads_but(pid_t self) {
        std::vector<pid_t> tids;
        DIR* tasks = opendir("/proc/self/task");
        for (struct dirent* e; (e = readdir(tasks)) != nullptr;) {
            pid_t tid = atoi(e->d_name);
            if (tid > 0 && tid != self) tids.push_back(tid);
        }
        closedir(tasks);
        return tids;
    }
    std::atomic<bool> stop_{false};
    std::thread sender_;
    struct sigaction old_winch_, old_usr1_;
};

// Every directory and the tree file whole, with the walk alone and with
// helpers, while every thread is sent signals without pause. On a busy
// machine the sender may get little time during one walk, so walks are
// repeated until they have met enough signals between them.
TEST_F(WalkAhead, ASignalStormLosesNothing) {
    make_wide_tree();
    DiskTree disk = disk_tree(base);
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        long met = 0;
        for (int round = 0; round < 50 && met <= 100; round++) {
            long before = signals_handled;
            Walk w;
            {
                SignalStorm storm;
                w = walk(threads, "");
            }
            met += signals_handled - before;
            EXPECT_EQ(w.saved, 1);
            ASSERT_EQ(w.tree.size(), disk.entries.size());
            EXPECT_TRUE(w.tree == disk.entries);
            EXPECT_TRUE(w.file == disk.file);
        }
        EXPECT_GT(met, 100) << "signals met";
    }
}

// ------------------------------------------------------------- threads ----

// Helper threads that may still be started (those asked for beyond them
// cannot be), and the starts asked for.
int starts_left = 0;
int starts_asked = 0;
int start_while_allowed(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg) {
    starts_asked++;
    if (starts_left <= 0) return EAGAIN;
    starts_left--;
    return real_system_calls.pthread_create(thread, attr, run, arg);
}

// The threads of the process whose name is "qv read-ahead": the helpers.
std::vector<pid_t> helper_threads() {
    std::vector<pid_t> tids;
    DIR* tasks = opendir("/proc/self/task");
    for (struct dirent* e; (e = readdir(tasks)) != nullptr;) {
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        if (e->d_name[0] != '.' && std::getline(comm, name) && name == "qv read-ahead")
            tids.push_back(atoi(e->d_name));
    }
    closedir(tasks);
    return tids;
}

int helpers_alive() { return (int)helper_threads().size(); }

int default_threads() {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    return std::min(CPU_COUNT(&set), 4);
}

// However many helpers are asked for and however many can be started, the
// walk finds the whole tree, with the threads it could have: it starts the
// helpers it lacks of those QV_WALK_THREADS asks for (a value that is no
// whole number from 1 on asks for the default, a larger one than 64 for
// 64), and after one that cannot be started it tries no more. Helpers live
// on from one walk to the next, so the cases come in an order where, in a
// process that starts with none, the starts asked for tell what each value
// asks for.
TEST_F(WalkAhead, TheWalkGoesOnWithTheThreadsItCanHave) {
    Walk alone = tree_walked_alone();
    ASSERT_EQ(alone.saved, 1);
    const int d = default_threads();
    struct Case {
        const char* value;
        int asked;   // threads the value asks for
        int starts;  // helpers that can be started meanwhile
    } cases[] = {
        // With two helpers alive, each of the default's values asks for one
        // more (at the default of 4) and finds it cannot be started...
        {"3", 3, 100}, {"4", 4, 0}, {"0", d, 0}, {"x", d, 0}, {"-3", d, 0}, {"4x", d, 0}, {"", d, 0},
        // ...and with three, for none.
        {"4", 4, 1}, {"0", d, 100}, {"x", d, 100}, {"-3", d, 100}, {"4x", d, 100}, {"", d, 100},
        {"9", 9, 3}, {"99999999999999999999", 64, 2}, {"64", 64, 100}, {"99999999999999999999", 64, 100},
        {"65", 64, 100},
    };
    system_calls.pthread_create = start_while_allowed;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("QV_WALK_THREADS=\"") + c.value + "\", starts " + std::to_string(c.starts));
        starts_left = c.starts;
        starts_asked = 0;
        int before = helpers_alive();
        Walk w = walk(c.value);
        EXPECT_EQ(w.saved, 1);
        EXPECT_TRUE(w.tree == alone.tree);
        EXPECT_TRUE(w.file == alone.file);
        int lacking = std::max(0, c.asked - 1 - before);
        EXPECT_EQ(helpers_alive() - before, std::min(lacking, c.starts));
        EXPECT_EQ(starts_asked, std::min(lacking, c.starts + 1));
    }
    system_calls = real_system_calls;
}

// Descriptors the process has open.
int open_descriptors() {
    int n = -1;  // the listing's own
    DIR* fds = opendir("/proc/self/fd");
    for (struct dirent* e; (e = readdir(fds)) != nullptr;)
        if (e->d_name[0] != '.') n++;
    closedir(fds);
    return n;
}

// The descriptor limit the process had, and one a little above what it has
// open, for a walk to run under.
struct rlimit descriptors_before;
void few_descriptors() {
    getrlimit(RLIMIT_NOFILE, &descriptors_before);
    struct rlimit low = descriptors_before;
    low.rlim_cur = (rlim_t)open_descriptors() + 48;  // the deep chain takes 41 levels
    setrlimit(RLIMIT_NOFILE, &low);
}
void descriptors_back() { setrlimit(RLIMIT_NOFILE, &descriptors_before); }

// Once the walk has started, the descriptor limit drops to what the walk
// alone needs and a little more: helpers that find none free give their
// tasks back, and the walk, finding none free, has them give back what they
// hold. The tree comes out whole with every number of threads.
TEST_F(WalkAhead, HelpersGiveTheirDescriptorsBackToTheWalk) {
    Walk alone = tree_walked_alone();
    ASSERT_EQ(alone.saved, 1);
    for (const char* threads : {"1", "2", "4", "9"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        Walk w = walk(threads, "mixed", few_descriptors, descriptors_back);
        EXPECT_EQ(w.saved, 1);
        EXPECT_TRUE(w.tree == alone.tree);
        EXPECT_TRUE(w.file == alone.file);
    }
}

// ------------------------------------------------------------- failures ----

// Opens and reads of one directory (by its host name) that fail with a
// chosen error.
const char* failing_name = "";
int failing_errno = 0;

int open_failing(int dir, const char* name, int flags, mode_t mode) {
    if (std::strcmp(name, failing_name) != 0) return real_system_calls.openat(dir, name, flags, mode);
    errno = failing_errno;
    return -1;
}

ssize_t read_failing(int fd, void* buffer, size_t size) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = 0;
    const char* last = std::strrchr(path, '/');
    if (last == nullptr || std::strcmp(last + 1, failing_name) != 0)
        return real_system_calls.getdents64(fd, buffer, size);
    errno = failing_errno;
    return -1;
}

// A directory that could not be opened or read for a passing reason (the
// disk, memory, descriptors) leaves the tree shown for this run and saves no
// tree file; one that can never be read (access denied) or is gone stays an
// entry without subdirectories, and the tree is saved.
TEST_F(WalkAhead, ADirectoryNotReadWholeSavesNoTreeFile) {
    Walk alone = tree_walked_alone();
    ASSERT_EQ(alone.saved, 1);
    // Level 5 of the deep chain (level 7 of the tree), with 34 levels below
    // it: the tree it leaves, and the tree file of that tree.
    failing_name = "Level Name 5";
    size_t cut = std::find(alone.tree.begin(), alone.tree.end(), "1 deep") - alone.tree.begin() + 6;
    ASSERT_LT(cut + 34, alone.tree.size());
    ASSERT_EQ(alone.tree[cut].substr(0, 2), "7 ");
    std::vector<std::string> left(alone.tree.begin(), alone.tree.begin() + (long)cut + 1);
    left.insert(left.end(), alone.tree.begin() + (long)cut + 35, alone.tree.end());
    DiskTree left_file;
    left_file.file = "Q2";
    for (const std::string& e : left) {
        size_t space = e.find(' ');
        add_tree_entry(&left_file, (unsigned)std::stoul(e.substr(0, space)), e.substr(space + 1));
    }
    struct Case {
        bool on_open;  // else the read fails
        int error;
        bool saved;
    } cases[] = {
        {true, EIO, false}, {true, ENOMEM, false}, {true, EMFILE, false}, {true, ENFILE, false},
        {true, EACCES, true}, {true, ENOENT, true},
        {false, EIO, false}, {false, ENOMEM, false}, {false, EACCES, true},
    };
    for (const Case& c : cases) {
        for (const char* threads : {"1", "4"}) {
            SCOPED_TRACE(std::string(c.on_open ? "open" : "read") + " fails with " + strerror(c.error) +
                         ", threads " + threads);
            failing_errno = c.error;
            if (c.on_open) system_calls.openat = open_failing;
            else system_calls.getdents64 = read_failing;
            Walk w = walk(threads);
            system_calls = real_system_calls;
            EXPECT_EQ(w.saved, c.saved ? 1 : 0);
            EXPECT_TRUE(w.tree == left);
            EXPECT_TRUE(w.file == (c.saved ? left_file.file : ""));
        }
    }
}

// Reads that leave the type of each entry unknown, as some file systems
// do, and looks at entries that fail for the failing name.
ssize_t read_without_types(int fd, void* buffer, size_t size) {
    ssize_t n = real_system_calls.getdents64(fd, buffer, size);
    for (ssize_t at = 0; at < n;) {
        struct dirent64* d = (struct dirent64*)((char*)buffer + at);
        d->d_type = DT_UNKNOWN;
        at += d->d_reclen;
    }
    return n;
}

int look_failing(int dir, const char* name, struct stat* st, int flags) {
    if (std::strcmp(name, failing_name) != 0) return real_system_calls.fstatat(dir, name, st, flags);
    errno = failing_errno;
    return -1;
}

// Where reads do not tell directories from files, each entry is looked at:
// the walk finds the same tree; an entry that cannot be looked at leaves its
// directory not read whole, and no tree file is saved.
TEST_F(WalkAhead, EntriesOfUnknownTypeAreLookedAt) {
    Walk alone = tree_walked_alone();
    ASSERT_EQ(alone.saved, 1);
    failing_name = "Level Name 5";
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        system_calls.getdents64 = read_without_types;
        Walk w = walk(threads);
        EXPECT_EQ(w.saved, 1);
        EXPECT_TRUE(w.tree == alone.tree);
        EXPECT_TRUE(w.file == alone.file);
        failing_errno = EIO;
        system_calls.fstatat = look_failing;
        w = walk(threads);
        system_calls = real_system_calls;
        EXPECT_EQ(w.saved, 0);
        EXPECT_TRUE(w.file.empty());
        // Level 4 of the chain, whose entry it is, is left without it.
        EXPECT_LT(w.tree.size(), alone.tree.size());
    }
}

// Whether every helper waits in futex(2): for work, or for a lock that then
// no thread holds, since none runs; so none reads.
bool helpers_wait() {
    for (pid_t tid : helper_threads()) {
        std::ifstream call("/proc/self/task/" + std::to_string(tid) + "/syscall");
        long number = -1;
        if (!(call >> number) || number != SYS_futex) return false;
    }
    return true;
}

// Waits until the helpers have done what they can, seen a few times in a
// row (a hang fails).
void let_helpers_finish() {
    int seen = 0;
    for (int i = 0; i < 10000 && seen < 3; i++) {
        seen = helpers_wait() ? seen + 1 : 0;
        usleep(1000);
    }
    ASSERT_EQ(seen, 3);
}

// The directories the walk's own thread opens, by host name.
pid_t walk_thread = 0;
std::vector<std::string> walk_opened;
int open_noting_the_walks(int dir, const char* name, int flags, mode_t mode) {
    if ((pid_t)syscall(SYS_gettid) == walk_thread) walk_opened.push_back(name);
    return real_system_calls.openat(dir, name, flags, mode);
}

// Searches as the walk makes them, with the helpers done reading ahead
// before each: into a directory's first subdirectories in the order its
// search gave them. Past the first, which the walk reads itself, they come
// from the helpers (the walk does not open them), read as the walk reads
// them. What the walk does not go into leaves nothing behind.
TEST_F(WalkAhead, WhatTheHelpersReadIsWhatTheWalkReads) {
    make_tree();
    start_c();
    int before = open_directories();
    std::vector<std::vector<Found>> seen[2];
    int wide_from_helpers[2] = {0, 0};  // WIDE's subdirectories the walk did not open
    walk_thread = (pid_t)syscall(SYS_gettid);
    system_calls.openat = open_noting_the_walks;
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
                walk_opened.clear();
                ASSERT_EQ(dos_chdir(f.name.c_str()), 1) << f.name;
                if (std::strcmp(dir, "C:\\WIDE") == 0 && walk_opened.empty()) wide_from_helpers[round]++;
                seen[round].push_back(list());
                ASSERT_EQ(dos_chdir(".."), 1);
            }
        }
    }
    system_calls = real_system_calls;
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t i = 0; i < seen[0].size(); i++) {
        ASSERT_EQ(names(seen[1][i]), names(seen[0][i])) << "search " << i;
        for (size_t k = 0; k < seen[0][i].size(); k++) EXPECT_EQ(seen[1][i][k].attr, seen[0][i][k].attr);
    }
    // WIDE's four after its first: they hold no subdirectories, so the
    // helpers have read them all. (In MIXED and the root, the helpers go down
    // the first subdirectories before they come to the next ones.)
    EXPECT_EQ(wide_from_helpers[0], 0);
    EXPECT_GE(wide_from_helpers[1], 4);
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
