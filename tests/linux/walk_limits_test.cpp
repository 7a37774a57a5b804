// The program's walk under the limits a container or a service may set: few
// descriptors, little address space, few threads for its user. At any limit
// where the walk alone gives the whole tree, every number of walk threads
// gives it; where it cannot, no tree file is saved. The program never ends
// for want of a thread.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>

#include "disk_tree.h"
#include "program_run.h"

#ifdef QV_BINARY

namespace {

// What prepare_limit sets in the child before the program starts.
int limited = RLIMIT_NOFILE;
rlim_t limit_value = 0;
// The user the program runs as when set: one of this test process's own, so
// that no other process (another test run as nobody, say) counts against its
// RLIMIT_NPROC.
uid_t run_as = 0;

bool prepare_limit() {
    struct rlimit rl = {limit_value, limit_value};
    if (setrlimit(limited, &rl) != 0) return false;
    return run_as == 0 || (setgroups(0, nullptr) == 0 && setgid(run_as) == 0 && setuid(run_as) == 0);
}

// A drive of some 1,600 directories in three levels, beside a chain of 24,
// so that the walk itself needs some 30 descriptors at its deepest.
void make_tree(const Drive& d) {
    for (int t = 0; t < 20; t++) {
        std::string top = d.root + "/T" + std::to_string(t);
        mkdir(top.c_str(), 0755);
        for (int s = 0; s < 20; s++) {
            std::string sub = top + "/S" + std::to_string(s);
            mkdir(sub.c_str(), 0755);
            for (int l = 0; l < 3; l++) mkdir((sub + "/L" + std::to_string(l)).c_str(), 0755);
        }
    }
    std::string chain = d.root + "/DEEP";
    mkdir(chain.c_str(), 0755);
    for (int i = 0; i < 24; i++) {
        chain += "/C" + std::to_string(i);
        mkdir(chain.c_str(), 0755);
    }
}

// The program's walk of drive d with QV_WALK_THREADS=threads under the limit
// set: Esc once its screen is there, read when the walk is over. How it ended
// and the tree file it left, as text: "0 whole", "0 none", "0 partial", "1
// none", "crash" (ended by a signal); then what it wrote on stderr, if
// anything.
std::string walk_under_limit(const Drive& d, const DiskTree& disk, const char* threads) {
    std::string tree_file = d.root + "/TREEBASE.QVD";
    unlink(tree_file.c_str());
    QvRun::prepare_child = prepare_limit;
    // Where the program is built with the sanitizers, LeakSanitizer's check
    // at the end needs a thread and descriptors of its own, and the check of
    // dynamic types a descriptor, which the limit may deny: they are left
    // out, the second by a suppression read at the start.
    std::string suppressions = d.root + ".side/ubsan.supp";
    std::ofstream(suppressions) << "vptr_check:*\n";
    QvRun run(d, d.root, {"TERM=xterm", "LANG=C.UTF-8", "ASAN_OPTIONS=detect_leaks=0",
                          "UBSAN_OPTIONS=suppressions=" + suppressions,
                          std::string("QV_WALK_THREADS=") + threads});
    QvRun::prepare_child = nullptr;
    if (run.wait_for(kTitle, 20000)) run.type("\x1b");
    int status = run.finish(60000);
    std::string err = read_file(d.err);
    if (!err.empty()) err = ": " + err;
    if (!WIFEXITED(status)) return "crash" + err;
    std::string file = exists(tree_file) ? read_file(tree_file) : "";
    return std::to_string(WEXITSTATUS(status)) +
           (file.empty() ? " none" : file == disk.file ? " whole" : " partial") + err;
}

// For each limit, the outcome of the walk alone is whole or none, never a
// partial tree file, and every number of threads gives the same; the
// highest limit gives the whole tree.
void check_limits(const Drive& d, const std::vector<rlim_t>& limits, const std::vector<const char*>& threads) {
    DiskTree disk = disk_tree(d.root);
    for (rlim_t limit : limits) {
        limit_value = limit;
        std::string alone = walk_under_limit(d, disk, "1");
        std::string ended = alone.substr(0, alone.find(':'));
        EXPECT_TRUE(ended == "0 whole" || ended == "0 none" || ended == "1 none")
            << "limit " << limit << ", the walk alone: " << alone;
        if (limit == limits.back()) {
            EXPECT_EQ(alone, "0 whole") << "limit " << limit;
        }
        for (const char* t : threads)
            EXPECT_EQ(walk_under_limit(d, disk, t), alone) << "limit " << limit << ", threads " << t;
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif
#else
const bool kSanitized = false;
#endif

TEST(WalkLimits, FewDescriptors) {
    Drive d;
    make_tree(d);
    limited = RLIMIT_NOFILE;
    // Built with UndefinedBehaviorSanitizer, the program's check of a
    // dynamic type that finds no descriptor free for itself reports a fault
    // that is none: there only the limits where the walk alone does not run
    // out (the deep chain takes some 33).
    if (kSanitized)
        check_limits(d, {40, 48, 64, 128, 1024}, {"2", "4", "9"});
    else
        check_limits(d, {10, 16, 24, 32, 40, 48, 64, 128, 1024}, {"2", "4", "9"});
}

TEST(WalkLimits, LittleAddressSpace) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer maps terabytes up front: no address-space limit can be set under it";
    Drive d;
    make_tree(d);
    limited = RLIMIT_AS;
    check_limits(d, {16u << 20, 24u << 20, 32u << 20, 48u << 20, 512u << 20}, {"4", "9"});
}

// As an ordinary user, whose threads count against RLIMIT_NPROC: with a
// limit of 1 no helper can be started, with 2 one.
TEST(WalkLimits, FewThreads) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
    Drive d;
    make_tree(d);
    chmod(d.root.c_str(), 0777);  // for the tree file
    chmod((d.root + ".side").c_str(), 0777);
    limited = RLIMIT_NPROC;
    run_as = (uid_t)(60000 + getpid() % 5000);
    check_limits(d, {1, 2, 3, 1000}, {"4", "9"});
    run_as = 0;
}

// A chain of directories is walked and saved whole as far as the host's
// PATH_MAX lets a path go, the drive's root included, whatever its depth.
// The directory whose path would pass it stands in the tree without
// subdirectories, as every walk finds it, and the tree is saved.
TEST(WalkLimits, AChainIsSavedWholeUpToTheHostsPathLimit) {
    const struct {
        const char* what;
        int depth;
    } cases[] = {
        {"600 directories", 600},
        {"2,100 directories, past the limit", 2100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Drive d;
        int fd = open(d.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < c.depth && fd >= 0; i++) {
            ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << i;
            int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(fd);
            fd = next;
        }
        ASSERT_GE(fd, 0);
        close(fd);
        // The deepest level whose host path fits, and the one below it.
        const int fits = (int)((PATH_MAX - 1 - d.root.size()) / 2);
        const int shown = std::min(c.depth, fits + 1);
        std::string chain;
        for (int level = 1; level <= shown; level++)
            chain += std::string(1, (char)(level & 0xFF)) + (char)(level >> 8) + '\x02' + "d" + '\0';
        QvRun run(d, d.root, {"TERM=xterm", "LANG=C.UTF-8"});
        ASSERT_TRUE(run.type_and_end("\x1b")) << read_file(d.err);
        const std::string file = read_file(d.root + "/TREEBASE.QVD");
        // The chain comes where the host lists it among the root's
        // directories, ALPHA and BETA.
        const size_t at = file.find(chain);
        ASSERT_NE(at, std::string::npos) << "the chain whole, to level " << shown;
        const std::string rest = file.substr(0, at) + file.substr(at + chain.size());
        EXPECT_EQ(rest.substr(0, 7), std::string("Q2\x00\x00\x02\\\x00", 7));
        EXPECT_EQ(rest.size(), 7u + 9 + 8) << "nothing but the root, ALPHA and BETA besides";
        for (const std::string top : {"ALPHA", "BETA"})
            EXPECT_NE(rest.find(std::string("\x01\x00", 2) + (char)(top.size() + 1) + top + '\0'), std::string::npos)
                << top;
        if (shown == c.depth) continue;
        // From the tree file: Enter on the last entry, past the limit,
        // changes nothing; on the one above it, the directory handed over
        // is one a shell can change to.
        std::string to_the_end;
        for (int i = 0; i < shown / 21 + 2; i++) to_the_end += "\x1b[6~";
        for (const char* keys : {"\r", "\x1b[A\r"}) {
            QvRun again(d, d.root, {"TERM=xterm", "LANG=C.UTF-8", "ESCDELAY=500"});
            ASSERT_TRUE(again.type_and_end(to_the_end + keys)) << read_file(d.err);
            const std::string handed = read_file(d.cwd_file);
            if (keys[0] == '\r') {
                EXPECT_EQ(handed, d.root);
            } else {
                EXPECT_EQ(handed.size(), d.root.size() + 2 * (size_t)fits);
                EXPECT_LT(handed.size(), (size_t)PATH_MAX);
                EXPECT_EQ(chdir(handed.c_str()), 0) << "a shell's cd to it";
                EXPECT_EQ(chdir("/"), 0);
            }
        }
    }
}

}  // namespace

#endif
