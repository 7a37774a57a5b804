// The refresh of an old tree file after a run, and the tree files of a root
// that takes no new file, seen from the program: which runs start a
// refresh, what the next start shows, what a refresh holds and what it
// leaves when it is ended midway. No test waits a set time: file ages are
// set with utimensat, and a refresh is waited for by its end (this process
// takes on what the runs leave behind) or by its lock.
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "drive_fixture.h"
#include "program_run.h"

#ifdef QV_BINARY

namespace {

const uid_t kNobody = 65534;

// ------------------------------------------------------------- helpers ----

// The name a root's file gets in the cache folder: the root's path with
// every byte but letters, digits, ".", "_" and "-" as %XX, then the name.
std::string cache_name(const std::string& root, const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : root) {
        if (isalnum(c) || c == '.' || c == '_' || c == '-') {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "." + name;
}

std::string cached(const Drive& d, const std::string& name) { return d.cache + "/qv/" + cache_name(d.root, name); }

// This process becomes the parent of the processes its runs leave behind
// (a refresh a run started), so that they can be counted and waited for.
struct Orphans {
    Orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Orphans() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    // Waits until every child has ended; the exit status of each (-1 for
    // one ended by a signal). Call once the runs have been waited for.
    static std::vector<int> wait_all() {
        std::vector<int> statuses;
        long end = now_ms() + 60000;  // a refresh that hangs fails the test
        for (;;) {
            int status = 0;
            pid_t p = waitpid(-1, &status, WNOHANG);
            if (p > 0) {
                statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            } else if (p < 0 || now_ms() > end) {
                EXPECT_LT(p, 0) << "a refresh did not end";
                return statuses;
            } else {
                usleep(2000);
            }
        }
    }
};

// Runs as nobody, in the child before the program starts.
bool become_nobody() { return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0; }

// Makes the drive's root one the program's user cannot write, as an ordinary
// user has it: as root, the program then runs as nobody (and gets the files
// it must write); else the root is made read-only. False when that cannot be.
bool lock_root_for_user(const Drive& d) {
    if (geteuid() != 0) return chmod(d.root.c_str(), 0555) == 0;
    pid_t pid = fork();
    if (pid == 0) _exit(become_nobody() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    const std::string side = d.root + ".side";
    QvRun::prepare_child = become_nobody;
    return chmod(d.root.c_str(), 0755) == 0 && chown(side.c_str(), kNobody, kNobody) == 0;
}

void unlock_root(const Drive& d) {
    QvRun::prepare_child = nullptr;
    chmod(d.root.c_str(), 0755);
}

// A run that waits for its first screen with ALPHA in it and ends with Esc;
// the bytes it sent to the terminal.
std::string run_and_quit(const Drive& d, std::vector<std::string> env = kXterm,
                         std::vector<std::string> args = {}) {
    QvRun run(d, d.root, env, false, 25, 80, args);
    EXPECT_TRUE(run.wait_for("ALPHA")) << read_file(d.err);
    run.type("\x1b");
    int status = run.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(d.err);
    EXPECT_EQ(read_file(d.cwd_file), d.root) << "the directory handed over";
    return run.screen;
}

// The tree file a walk of the drive writes: the root, then its two
// directories in the order the host lists them.
std::string walked_tree(const Drive& d) {
    std::string bytes("Q2\x00\x00\x02\\\x00", 7);
    DIR* dir = opendir(d.root.c_str());
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir))
        if (e->d_type == DT_DIR && e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
    for (const std::string& n : names)
        bytes += std::string("\x01\x00", 2) + (char)(n.size() + 1) + n + std::string(1, '\0');
    return bytes;
}

// ---------------------------------------------------------------- ages ----

TEST(TreeRefresh, AnAgeIsSecondsOrACountWithAUnit) {
    struct Case {
        const char* text;
        bool ok;
        long long seconds;
    } cases[] = {
        {"0", true, 0},        {"90", true, 90},      {"90s", true, 90},
        {"30m", true, 1800},   {"1h", true, 3600},    {"2d", true, 172800},
        {"0h", true, 0},       {"", false, 0},        {"h", false, 0},
        {"-1", false, 0},      {"1x", false, 0},      {"1.5h", false, 0},
        {"1 h", false, 0},     {"1hh", false, 0},     {" 1", false, 0},
        {"99999999999999999999", false, 0}, {"9999999999999999d", false, 0},
    };
    for (const Case& c : cases) {
        long long seconds = -7;
        EXPECT_EQ(parse_refresh_age(c.text, &seconds), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

// ---------------------------------------------------- the refresh itself ----

// Whatever the run had open, the process started for the refresh holds only
// /dev/null and the lock it is handed: no terminal, no file of the shell's.
// It is a session of its own, without a terminal that could hang up on it,
// in the root directory, with no signal blocked; the lock is its alone.
TEST(TreeRefresh, ARefreshIsStartedInASessionOfItsOwnHoldingOnlyItsLock) {
    char tmpl[] = "/tmp/qv-detached-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string lock_path = std::string(tmpl) + "/x.lock";
    int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    int inherited[2];  // open in the run and not close-on-exec, as a shell's may be
    ASSERT_EQ(pipe(inherited), 0);
    sigset_t blocked, saved_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, &saved_mask);
    std::string name = "sleep", seconds = "600";
    char* argv[] = {&name[0], &seconds[0], nullptr};
    const pid_t pid = start_detached("/bin/sleep", argv, lock);
    sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    close(lock);
    ASSERT_GT(pid, 0);

    const std::string proc = "/proc/" + std::to_string(pid);
    auto descriptors = [&] {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(proc + "/fd", ec))
            out.insert(e.path().filename().string() + " " + std::filesystem::read_symlink(e.path(), ec).string());
        return out;
    };
    const std::set<std::string> wanted = {"0 /dev/null", "1 /dev/null", "2 /dev/null", "3 " + lock_path};
    std::set<std::string> seen = descriptors();
    // The program's start may hold a file of its own for a moment.
    for (long end = now_ms() + 10000; seen != wanted && now_ms() < end; seen = descriptors()) usleep(2000);
    EXPECT_EQ(seen, wanted);

    std::string stat = read_file(proc + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long ppid = 0, group = 0, session = 0, tty = -1;
    fields >> state >> ppid >> group >> session >> tty;
    EXPECT_EQ(session, pid) << stat;
    EXPECT_EQ(group, pid) << stat;
    EXPECT_EQ(tty, 0) << "no controlling terminal: " << stat;
    std::error_code ec;
    EXPECT_EQ(std::filesystem::read_symlink(proc + "/cwd", ec), "/");
    std::string status = read_file(proc + "/status");
    EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;

    int probe = open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << "the lock is held by the refresh";
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0) << "and let go when it ends";
    close(probe);
    close(inherited[0]);
    close(inherited[1]);
    std::filesystem::remove_all(tmpl, ec);
}

class RefreshTest : public DriveTest {
protected:
    // In a forked refresh: the descriptors the drive table holds from an
    // earlier test in this process are closed, as a refresh starts as a
    // process of its own with its lock as descriptor 3 and nothing else.
    static void let_go_of_the_drives() { drives_init_drive(-1, "", nullptr); }

    // Opens the lock file of the scratch drive's refresh, making it and the
    // cache folder when missing: a descriptor of its own, not yet locked.
    int open_lock_file() {
        mkdir(cache.c_str(), 0700);
        mkdir((cache + "/qv").c_str(), 0700);
        return open((cache + "/qv/" + tree_lock_name(base)).c_str(), O_RDWR | O_CREAT, 0600);
    }
};

// A refresh held midway through its walk, at the lowest processor and disk
// priority, then sent a signal. One that ends it saves nothing: the old tree
// file stays whole and no file of the save is left. A hang-up does not end
// it: it walks on and saves the drive's tree. While it runs, a second
// refresh of the drive, handed a lock file it cannot lock, ends at once
// without walking.
TEST_F(RefreshTest, ARefreshEndedMidWalkLeavesTheOldTreeFileWhole) {
    std::vector<std::string> dirs;
    for (int i = 0; i < 40; i++) dirs.push_back("d" + std::to_string(i));
    mkdirs(dirs);
    for (int sig : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        touch("TREEBASE.QVD", kOldTree);
        static int held[2], release[2];
        ASSERT_EQ(pipe(held), 0);
        ASSERT_EQ(pipe(release), 0);
        // The lock as a run hands it over.
        int lock = open_lock_file();
        ASSERT_GE(lock, 0);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        pid_t refresh = fork();
        if (refresh == 0) {
            close(held[0]);
            close(release[1]);
            let_go_of_the_drives();
            if (dup2(lock, 3) != 3) _exit(6);
            // Holds the walk at its twentieth directory search.
            drive_busy_hook = [] {
                static int calls = 0;
                char c = 'H';
                if (++calls == 20 && (write(held[1], &c, 1) != 1 || read(release[0], &c, 1) < 0)) _exit(5);
            };
            _exit(run_tree_refresh("C", base.c_str()));
        }
        close(held[1]);
        close(release[0]);
        char c = 0;
        ASSERT_EQ(read(held[0], &c, 1), 1) << "the refresh never walked";
        errno = 0;
        EXPECT_EQ(getpriority(PRIO_PROCESS, refresh), 19);
        EXPECT_EQ(syscall(SYS_ioprio_get, 1, refresh), 3 << 13) << "the idle disk class";

        close(lock);  // the refresh holds it
        pid_t second = fork();
        if (second == 0) {
            drive_busy_hook = [] { _exit(9); };  // it must not walk
            let_go_of_the_drives();
            if (dup2(open_lock_file(), 3) != 3) _exit(6);
            _exit(run_tree_refresh("C", base.c_str()));
        }
        int second_status = 0;
        waitpid(second, &second_status, 0);
        EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 1) << second_status;

        kill(refresh, sig);
        close(release[1]);
        int status = 0;
        waitpid(refresh, &status, 0);
        close(held[0]);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(base))
            if (!e.is_directory()) names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"TREEBASE.QVD"}) << "no file of the save left";
        const std::string tree = slurp(at("TREEBASE.QVD"));
        if (sig == SIGHUP) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            for (const std::string& d : dirs) EXPECT_NE(tree.find(d + '\0'), std::string::npos) << d;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            EXPECT_EQ(tree, kOldTree);
        }
    }
}

// ----------------------------------------------------------- whole runs ----

// What descriptor 3 of the program holds as it starts (set by
// hand_descriptor in the child).
int handed_descriptor = -1;

bool hand_descriptor() {
    if (handed_descriptor < 0) return close(3) == 0 || errno == EBADF;
    return dup2(handed_descriptor, 3) == 3;
}

// The refresh mode is the program's own: it runs only with the lock of the
// root's refresh held through its descriptor 3, as a run hands it over.
// Typed on a command line, with any other descriptor 3, it is an unknown
// option, and no folder is walked nor a tree file written.
TEST(TreeRefresh, TheRefreshModeRunsOnlyWithTheLockARunHandsIt) {
    enum Handed { NOTHING, ANOTHER_FILE, THE_LOCK_FILE, THE_LOCK_HELD_ELSEWHERE, THE_LOCK_HELD };
    const struct {
        const char* what;
        Handed handed;
        bool runs;
    } cases[] = {
        {"nothing", NOTHING, false},
        {"another file, locked", ANOTHER_FILE, false},
        {"the lock file, not locked", THE_LOCK_FILE, false},
        {"the lock file, locked by another process", THE_LOCK_HELD_ELSEWHERE, false},
        {"the lock, held", THE_LOCK_HELD, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Drive d;
        ASSERT_EQ(mkdir(d.cache.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((d.cache + "/qv").c_str(), 0700), 0);
        const std::string lock_path = c.handed == ANOTHER_FILE ? d.root + ".side/other" : cached(d, "lock");
        int lock = open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(lock, 0);
        int elsewhere = -1;
        if (c.handed == THE_LOCK_HELD_ELSEWHERE) {
            elsewhere = open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(flock(elsewhere, LOCK_EX), 0);
        } else if (c.handed != THE_LOCK_FILE) {
            ASSERT_EQ(flock(lock, LOCK_EX), 0);
        }
        handed_descriptor = c.handed == NOTHING ? -1 : lock;
        QvRun::prepare_child = hand_descriptor;
        QvRun run(d, d.root, kXterm, true, 25, 80, {"--refresh-tree", "C", d.root});
        QvRun::prepare_child = nullptr;
        int status = run.finish(20000);
        close(lock);
        if (elsewhere >= 0) close(elsewhere);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        const std::string err = read_file(d.err);
        if (c.runs) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << err;
            EXPECT_EQ(read_file(d.root + "/TREEBASE.QVD"), walked_tree(d));
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 64);
            EXPECT_NE(err.find("unknown option --refresh-tree"), std::string::npos) << err;
            EXPECT_NE(err.find("Usage: qv"), std::string::npos) << err;
            EXPECT_FALSE(exists(d.root + "/TREEBASE.QVD")) << "no tree file written";
        }
    }
}

// After a run that loaded its tree file, a file older than the age is
// walked again by a refresh of its own, and only then: never after a young
// file, with refreshing turned off, or after a run that walked. The run
// shows the tree it loaded; the next start shows the refresh's tree.
TEST(TreeRefresh, AfterARunAnOldTreeFileIsRefreshedForTheNextStart) {
    struct Case {
        const char* what;
        long file_age;        // seconds; -1 for no tree file
        const char* age_env;  // QV_REFRESH_AGE, unset when null
        bool refreshed;
        bool notice;          // a line on stderr about the variable
    } cases[] = {
        {"a file two hours old", 7200, nullptr, true, false},
        {"a file just written", 0, nullptr, false, false},
        {"refreshing turned off", 7200, "0", false, false},
        {"older than an age in minutes", 7200, "90m", true, false},
        {"younger than an age in days", 7200, "1d", false, false},
        {"older than an age in seconds", 120, "60", true, false},
        {"not an age: an hour, said on stderr", 7200, "soon", true, true},
        {"a run that walked", -1, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drive d;
        if (c.file_age >= 0) {
            write_file(d.root + "/TREEBASE.QVD", kOldTree);
            age_file(d.root + "/TREEBASE.QVD", c.file_age);
        }
        std::vector<std::string> env = kXterm;
        if (c.age_env != nullptr) env.push_back(std::string("QV_REFRESH_AGE=") + c.age_env);
        Orphans orphans;
        const std::string screen = run_and_quit(d, env);
        const std::vector<int> refreshes = Orphans::wait_all();
        const std::string err = read_file(d.err);
        EXPECT_EQ(err.find("QV_REFRESH_AGE") != std::string::npos, c.notice) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.notice ? 1 : 0) << err;
        EXPECT_EQ(read_file(d.out), "");
        const std::string tree = read_file(d.root + "/TREEBASE.QVD");
        if (c.file_age < 0) {
            EXPECT_EQ(refreshes.size(), 0u);
            EXPECT_EQ(tree, walked_tree(d));
            continue;
        }
        EXPECT_EQ(screen.find("BETA"), std::string::npos) << "the run shows the tree it loaded";
        if (!c.refreshed) {
            EXPECT_EQ(refreshes.size(), 0u);
            EXPECT_EQ(tree, kOldTree);
            continue;
        }
        EXPECT_EQ(refreshes, std::vector<int>{0}) << "one refresh, which saved";
        EXPECT_EQ(tree, walked_tree(d));
        EXPECT_NE(run_and_quit(d, env).find("BETA"), std::string::npos) << "the next start";
        EXPECT_EQ(Orphans::wait_all().size(), 0u) << "its file is young";
    }
}

// Two runs on one drive, both started on an old tree file and ended one
// after the other, start one refresh between them.
TEST(TreeRefresh, TwoRunsAtOnceStartOneRefresh) {
    Drive d;
    write_file(d.root + "/TREEBASE.QVD", kOldTree);
    age_file(d.root + "/TREEBASE.QVD", 7200);
    Orphans orphans;
    QvRun first(d, d.root, kXterm), second(d, d.root, kXterm);
    ASSERT_TRUE(first.wait_for("ALPHA"));
    ASSERT_TRUE(second.wait_for("ALPHA"));
    first.type("\x1b");
    EXPECT_EQ(first.finish(), 0);
    second.type("\x1b");
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(Orphans::wait_all(), std::vector<int>{0});
    EXPECT_EQ(read_file(d.root + "/TREEBASE.QVD"), walked_tree(d));
}

// While a refresh of the drive runs (it holds the drive's lock), a run uses
// the old file and starts no second refresh; once it has ended, a run on a
// file still old starts one.
TEST(TreeRefresh, ARunWhileARefreshRunsUsesTheOldFileAndStartsNone) {
    Drive d;
    write_file(d.root + "/TREEBASE.QVD", kOldTree);
    age_file(d.root + "/TREEBASE.QVD", 7200);
    ASSERT_EQ(mkdir(d.cache.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((d.cache + "/qv").c_str(), 0700), 0);
    int lock = open(cached(d, "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    age_file(cached(d, "lock"), 7200);  // no refresh ended lately
    Orphans orphans;
    EXPECT_EQ(run_and_quit(d).find("BETA"), std::string::npos);
    EXPECT_EQ(Orphans::wait_all().size(), 0u);
    EXPECT_EQ(read_file(d.root + "/TREEBASE.QVD"), kOldTree);
    close(lock);
    EXPECT_EQ(run_and_quit(d).find("BETA"), std::string::npos);
    EXPECT_EQ(Orphans::wait_all(), std::vector<int>{0});
    EXPECT_EQ(read_file(d.root + "/TREEBASE.QVD"), walked_tree(d));
}

// A refresh that walks and cannot save (here its rename finds a folder in
// the tree file's place in the cache) is not started again after every run,
// only once the age has passed since it ended.
TEST(TreeRefresh, ARefreshThatSavedNothingIsNotStartedAgainUntilTheAgeHasPassed) {
    Drive d;
    write_file(d.root + "/TREEBASE.QVD", kOldTree);
    age_file(d.root + "/TREEBASE.QVD", 7200);
    if (!lock_root_for_user(d)) GTEST_SKIP() << "cannot run as an ordinary user here";
    ASSERT_EQ(mkdir(d.cache.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((d.cache + "/qv").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(cached(d, "TREEBASE.QVD").c_str(), 0755), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown((d.cache + "/qv").c_str(), kNobody, kNobody), 0);
    }
    Orphans orphans;
    run_and_quit(d);
    EXPECT_EQ(Orphans::wait_all(), std::vector<int>{1}) << "walked, saved nothing";
    run_and_quit(d);
    EXPECT_EQ(Orphans::wait_all().size(), 0u) << "not again at once";
    age_file(cached(d, "lock"), 7200);
    run_and_quit(d);
    EXPECT_EQ(Orphans::wait_all(), std::vector<int>{1}) << "again once the age has passed";
    unlock_root(d);
    EXPECT_EQ(read_file(d.root + "/TREEBASE.QVD"), kOldTree);
}

// ------------------------------------------------ a root the user cannot write ----

// An ordinary user on a drive whose root they cannot write: the walk's tree
// is kept in their cache folder, and the second start loads it from there
// (a directory made since is not shown), with nothing written in the root.
TEST(TreeCache, AnOrdinaryUsersSecondStartLoadsTheTreeFromTheirCache) {
    Drive d;
    if (!lock_root_for_user(d)) GTEST_SKIP() << "cannot run as an ordinary user here";
    Orphans orphans;
    EXPECT_NE(run_and_quit(d).find("BETA"), std::string::npos) << "walked";
    const std::string kept = read_file(cached(d, "TREEBASE.QVD"));
    EXPECT_EQ(kept, walked_tree(d));
    unlock_root(d);
    mkdir((d.root + "/gamma").c_str(), 0755);
    ASSERT_TRUE(lock_root_for_user(d));
    const std::string screen = run_and_quit(d);
    unlock_root(d);
    EXPECT_NE(screen.find("BETA"), std::string::npos);
    EXPECT_EQ(screen.find("GAMMA"), std::string::npos) << "loaded, not walked";
    EXPECT_EQ(read_file(cached(d, "TREEBASE.QVD")), kept);
    EXPECT_FALSE(exists(d.root + "/TREEBASE.QVD"));
    EXPECT_EQ(Orphans::wait_all().size(), 0u);
}

// --rescan on a root the user cannot write, whose tree file they cannot
// delete: the drive is walked, and the walk's tree, kept in the cache, is
// the newer copy that later starts load. The root's file is left as it is.
TEST(TreeCache, RescanOnARootTheUserCannotWriteKeepsTheNewTreeInTheCache) {
    Drive d;
    write_file(d.root + "/TREEBASE.QVD", kOldTree);
    age_file(d.root + "/TREEBASE.QVD", 60);
    if (!lock_root_for_user(d)) GTEST_SKIP() << "cannot run as an ordinary user here";
    EXPECT_NE(run_and_quit(d, kXterm, {"--rescan"}).find("BETA"), std::string::npos) << "walked";
    EXPECT_EQ(read_file(d.err), "");
    EXPECT_EQ(read_file(d.root + "/TREEBASE.QVD"), kOldTree);
    EXPECT_EQ(read_file(cached(d, "TREEBASE.QVD")), walked_tree(d));
    unlock_root(d);
    mkdir((d.root + "/gamma").c_str(), 0755);
    ASSERT_TRUE(lock_root_for_user(d));
    const std::string screen = run_and_quit(d);
    unlock_root(d);
    EXPECT_NE(screen.find("BETA"), std::string::npos) << "the cache's copy";
    EXPECT_EQ(screen.find("GAMMA"), std::string::npos);
}

// A tree file that cannot be deleted and would load again: --rescan names it
// and ends before the screen starts, rather than show the old tree.
TEST(TreeCache, RescanThatCannotDeleteTheTreeFileEndsWithStatus4) {
    Drive d;
    const std::string folder = d.cache + "/qv";
    ASSERT_EQ(mkdir(d.cache.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    write_file(cached(d, "TREEBASE.QVD"), kOldTree);
    if (!lock_root_for_user(d)) GTEST_SKIP() << "cannot run as an ordinary user here";
    // A cache folder of the user's own that the user cannot change.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(cached(d, "TREEBASE.QVD").c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    QvRun run(d, d.root, kXterm, false, 25, 80, {"--rescan"});
    int status = run.finish();
    unlock_root(d);
    chmod(folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    std::string err = read_file(d.err);
    EXPECT_NE(err.find(cached(d, "TREEBASE.QVD") + " cannot be deleted"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(run.screen, "");
    EXPECT_EQ(read_file(cached(d, "TREEBASE.QVD")), kOldTree);
    EXPECT_FALSE(exists(d.cwd_file));
}

// ------------------------------------------- a cache shared with another user ----

// Another ordinary user (daemon) beside nobody, the user the runs are.
const uid_t kAttacker = 1;
// Whom a run becomes, in the child before the program starts.
uid_t run_as = kNobody;
bool become_run_as() { return setgroups(0, nullptr) == 0 && setgid(run_as) == 0 && setuid(run_as) == 0; }

// The user's cache folder goes into a folder that every user may write (an
// XDG_CACHE_HOME in a shared folder), on a drive whose root no user writes;
// the runs are of the user run_as. False when that cannot be had.
bool share_the_cache(const Drive& d) {
    if (geteuid() != 0) return false;
    pid_t pid = fork();
    if (pid == 0) _exit(become_nobody() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    QvRun::prepare_child = become_run_as;
    return chmod(d.root.c_str(), 0755) == 0 && chmod((d.root + ".side").c_str(), 0777) == 0 &&
           mkdir(d.cache.c_str(), 0777) == 0 && chmod(d.cache.c_str(), 0777) == 0;
}

// A run of the user as run_and_quit has it; what it wrote on stderr.
std::string run_of(uid_t user, const Drive& d, std::string* screen) {
    run_as = user;
    unlink(d.cwd_file.c_str());
    *screen = run_and_quit(d);
    return read_file(d.err);
}

const std::string kPlantedTree("Q2\x00\x00\x02\\\x00\x01\x00\x08" "PLANTED\x00", 18);

// What another user plants where the user's cache folder would be: it is
// refused, said in one line before the screen, and the run walks and saves
// nothing. So the user is never shown another's tree, a refresh is never
// held back by another's lock, and nothing of the user's lands where
// another can read, replace or delete it.
TEST(SharedCache, WhatAnotherUserPlantsAsTheCacheIsRefused) {
    enum Plant { LINK, FOLDER, TREE_AHEAD, LOCK_HELD, LOCK_AHEAD };
    struct Case {
        const char* what;
        Plant plant;
        const char* why;
    } cases[] = {
        {"qv a symbolic link to the other's folder", LINK, "it is a symbolic link"},
        {"qv the other's folder, open to all", FOLDER, "it belongs to another user"},
        {"the other's tree file in it, dated ahead", TREE_AHEAD, "it belongs to another user"},
        {"the other holding the lock, the user's old tree file in it", LOCK_HELD,
         "it belongs to another user"},
        {"the lock dated ahead, the user's old tree file in it", LOCK_AHEAD, "it belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drive d;
        if (!share_the_cache(d)) GTEST_SKIP() << "two ordinary users need root here";
        const std::string folder = d.cache + "/qv";
        const std::string others = c.plant == LINK ? d.cache + "/elsewhere" : folder;
        ASSERT_EQ(mkdir(others.c_str(), 0777), 0);
        ASSERT_EQ(chmod(others.c_str(), 0777), 0);
        ASSERT_EQ(chown(others.c_str(), kAttacker, kAttacker), 0);
        if (c.plant == LINK) {
            ASSERT_EQ(symlink(others.c_str(), folder.c_str()), 0);
            ASSERT_EQ(lchown(folder.c_str(), kAttacker, kAttacker), 0);
        }
        const std::string tree = cached(d, "TREEBASE.QVD"), lock = cached(d, "lock");
        int held = -1;
        if (c.plant == TREE_AHEAD) {
            write_file(tree, kPlantedTree);
            ASSERT_EQ(chown(tree.c_str(), kAttacker, kAttacker), 0);
            date_ahead(tree, 86400);
        }
        if (c.plant == LOCK_HELD || c.plant == LOCK_AHEAD) {
            write_file(tree, kOldTree);  // as the user's earlier run saved it
            ASSERT_EQ(chown(tree.c_str(), kNobody, kNobody), 0);
            age_file(tree, 7200);
            write_file(lock, "");
            ASSERT_EQ(chown(lock.c_str(), kAttacker, kAttacker), 0);
            ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
            if (c.plant == LOCK_AHEAD) date_ahead(lock, 86400);
            held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(flock(held, LOCK_SH), 0);
            if (c.plant == LOCK_AHEAD) close(held);
        }
        const auto planted = contents_of(others);
        Orphans orphans;
        std::string screen;
        const std::string err = run_of(kNobody, d, &screen);
        EXPECT_EQ(err.find("qv: the cache folder " + folder + " is not used: " + c.why), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(screen.find("BETA"), std::string::npos) << "walked";
        EXPECT_EQ(screen.find("PLANTED"), std::string::npos);
        EXPECT_EQ(Orphans::wait_all().size(), 0u) << "no refresh";
        EXPECT_EQ(contents_of(others), planted) << "nothing read into or written there";
        if (c.plant == LOCK_HELD) close(held);
        QvRun::prepare_child = nullptr;
    }
}

// The user's cache, made by their first run, is the user's alone: the folder
// 0700, the tree file 0600. Another user's run sharing its parent folder
// refuses it, walks and saves nothing, and can neither read nor change it;
// the user's next start loads it from there as before.
TEST(SharedCache, TheUsersOwnCacheIsNeitherReadNorWrittenByAnother) {
    Drive d;
    if (!share_the_cache(d)) GTEST_SKIP() << "two ordinary users need root here";
    const std::string folder = d.cache + "/qv", tree = cached(d, "TREEBASE.QVD");
    Orphans orphans;
    std::string screen;
    EXPECT_EQ(run_of(kNobody, d, &screen), "");
    EXPECT_NE(screen.find("BETA"), std::string::npos) << "walked";
    ASSERT_EQ(read_file(tree), walked_tree(d));
    struct stat st, tree_before;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, kNobody);
    ASSERT_EQ(stat(tree.c_str(), &tree_before), 0);
    EXPECT_EQ(tree_before.st_mode & 07777, 0600u);

    const std::string err = run_of(kAttacker, d, &screen);
    EXPECT_EQ(err, "qv: the cache folder " + folder +
                       " is not used: it belongs to another user (it must be yours alone)\n");
    EXPECT_NE(screen.find("BETA"), std::string::npos) << "walked";
    struct stat tree_after;
    ASSERT_EQ(stat(tree.c_str(), &tree_after), 0);
    EXPECT_EQ(read_file(tree), walked_tree(d));
    EXPECT_EQ(tree_after.st_mtim.tv_nsec, tree_before.st_mtim.tv_nsec);
    EXPECT_EQ(tree_after.st_ino, tree_before.st_ino);
    EXPECT_EQ(contents_of(folder).size(), 1u) << "nothing of the other's beside it";
    pid_t pid = fork();
    if (pid == 0) {
        run_as = kAttacker;
        if (!become_run_as()) _exit(2);
        _exit(open(tree.c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other cannot read it";

    mkdir((d.root + "/gamma").c_str(), 0755);
    EXPECT_EQ(run_of(kNobody, d, &screen), "");
    EXPECT_NE(screen.find("BETA"), std::string::npos);
    EXPECT_EQ(screen.find("GAMMA"), std::string::npos) << "loaded from the user's cache";
    EXPECT_EQ(Orphans::wait_all().size(), 0u);
    QvRun::prepare_child = nullptr;
}

}  // namespace

#endif
