// The tree file of a root that takes no new file, kept in the user's cache
// folder: its name there, saving and loading it, the newer of two copies,
// forgetting every copy, and two saves into the cache at once.
//
// A root that takes no new file is had as an ordinary user: a test run as
// root gives the work to a child process that becomes nobody (the scratch
// root stays root's); otherwise the root is made read-only.
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "../../platform/linux/drives/drives.h"
#include "../../platform/linux/drives/system_calls.h"
#include "../treestore/tree_support.h"
#include "drive_fixture.h"

namespace {

const uid_t kNobody = 65534;
// A child's exit status when it could not become an ordinary user.
const int kCannotDrop = 77;

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives a file or folder to the ordinary user the tests run as.
void give_to_user(const std::string& path) {
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
    }
}

class TreeCacheTest : public DriveTest {
protected:
    std::string folder;  // the cache folder of tree files

    void SetUp() override {
        DriveTest::SetUp();
        folder = cache + "/qv";
        ASSERT_EQ(chmod(base.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
        give_to_user(cache);
    }
    void TearDown() override {
        chmod(base.c_str(), 0755);
        chmod(folder.c_str(), 0700);
        DriveTest::TearDown();
    }

    // The name of the scratch root's tree file in the cache folder.
    std::string cached_tree_file() { return folder + "/" + tree_cache_stem(base) + ".TREEBASE.QVD"; }
    std::string cached(const char* dos_name) { return folder + "/" + tree_cache_stem(base) + "." + dos_name; }

    // Makes the cache folder with the owner the ordinary user needs, or, for
    // this process, its own.
    void make_folder(bool for_this_process = false) {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        if (!for_this_process) give_to_user(folder);
    }

    // Starts body in a child process as an ordinary user for whom the root
    // takes no new file, on drive C: (the scratch root). The child's pid.
    pid_t start_as_user(const std::function<int()>& body) {
        if (geteuid() != 0) chmod(base.c_str(), 0555);
        pid_t pid = fork();
        if (pid != 0) return pid;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(kCannotDrop);
        std::string error;
        const std::string drive_table = "C=" + base;
        if (!start(drive_table.c_str(), base, &error)) _exit(kCannotDrop + 1);
        _exit(body());
    }
    // The exit status of a child; -1 when it did not exit.
    int finish(pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        if (geteuid() != 0) chmod(base.c_str(), 0755);
        return WEXITSTATUS(status);
    }
    int as_user(const std::function<int()>& body) { return finish(start_as_user(body)); }
};

// The folder is $XDG_CACHE_HOME/qv, or ~/.cache/qv where that is unset or
// not an absolute path. The names in it are stable and say whose they are:
// the root's host path, each byte that is not a letter, digit, ".", "_" or
// "-" as %XX; a long path keeps its first part and a hash of the whole,
// within a host name's length.
TEST_F(TreeCacheTest, TheCacheFolderAndTheNamesInIt) {
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(tree_cache_dir(), cache + "/qv");
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    EXPECT_EQ(tree_cache_dir(), "/home/someone/.cache/qv");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(tree_cache_dir(), "/home/someone/.cache/qv");

    struct Case {
        const char* root;
        const char* stem;
    } cases[] = {
        {"/", "%2F"},
        {"/srv/data", "%2Fsrv%2Fdata"},
        {"/home/me/My Dir", "%2Fhome%2Fme%2FMy%20Dir"},
        {"/a-b_c.d/100%", "%2Fa-b_c.d%2F100%25"},
        {"/x/\xC3\xA9t\xC3\xA9", "%2Fx%2F%C3%A9t%C3%A9"},
    };
    for (const Case& c : cases) EXPECT_EQ(tree_cache_stem(c.root), c.stem) << c.root;

    const std::string stem_a = tree_cache_stem("/" + std::string(300, 'a') + "/one");
    const std::string stem_b = tree_cache_stem("/" + std::string(300, 'a') + "/two");
    EXPECT_NE(stem_a, stem_b);
    for (const std::string& s : {stem_a, stem_b}) {
        EXPECT_EQ(s.compare(0, 10, "%2Faaaaaaa"), 0) << s;
        EXPECT_LE((s + ".QVSAVE00.TMP").size(), 255u) << s;
    }
    EXPECT_EQ(tree_cache_stem("/" + std::string(300, 'a') + "/one"), stem_a) << "stable";
}

// Where the root takes no new file, a save goes to the user's cache folder
// (made private), a load takes it from there, and a later save replaces it
// whole; nothing is left in the root or beside the file.
TEST_F(TreeCacheTest, ARootThatTakesNoNewFileKeepsItsTreeInTheUsersCache) {
    mkdirs({"alpha"});
    const ts::Tree first{{0, "\\"}, {1, "ALPHA"}, {2, "ONE"}};
    const ts::Tree second = ts::generated_tree(3000);
    int status = as_user([&] {
        if (!ts::build(first) || save_tree_file() != 1) return 1;
        tree_free();
        if (load_tree_file() != 1 || ts::list() != first) return 2;
        tree_free();
        if (!ts::build(second) || save_tree_file() != 1) return 3;
        return 0;
    });
    if (status == kCannotDrop) GTEST_SKIP() << "cannot become an ordinary user here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(names_in(base), std::vector<std::string>{"alpha"}) << "nothing in the root";
    EXPECT_EQ(names_in(folder), std::vector<std::string>{tree_cache_stem(base) + ".TREEBASE.QVD"});
    EXPECT_EQ(slurp(cached_tree_file()), ts::file_bytes(second));
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Of a copy in the root and one in the cache, a load takes the newer; of two
// of the same time, the root's. A root entry of that name that is no file
// does not count.
TEST_F(TreeCacheTest, OfTwoCopiesOfTheTreeFileTheNewerLoads) {
    const std::string in_root = ts::file_bytes({{0, "\\"}, {1, "ROOTS"}});
    const std::string in_cache = ts::file_bytes({{0, "\\"}, {1, "CACHES"}});
    struct Case {
        const char* what;
        long root_age, cache_age;  // seconds; -1: no such copy
        bool root_is_dir;
        const char* loads;  // nullptr: nothing loads
    } cases[] = {
        {"the root's newer", 60, 3600, false, "ROOTS"},
        {"the cache's newer", 3600, 60, false, "CACHES"},
        {"both of one time", 60, 60, false, "ROOTS"},
        {"only the root's", 60, -1, false, "ROOTS"},
        {"only the cache's", -1, 60, false, "CACHES"},
        {"a directory in the root", 0, 3600, true, "CACHES"},
        {"none", -1, -1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        std::filesystem::remove_all(at("TREEBASE.QVD"), ec);
        std::filesystem::remove_all(folder, ec);
        make_folder(true);
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        if (c.root_is_dir) {
            mkdirs({"TREEBASE.QVD"});
        } else if (c.root_age >= 0) {
            touch("TREEBASE.QVD", in_root);
            age_file(at("TREEBASE.QVD"), c.root_age);
        }
        if (c.cache_age >= 0) {
            std::ofstream(cached_tree_file(), std::ios::binary) << in_cache;
            age_file(cached_tree_file(), c.cache_age);
        }
        if (c.root_age >= 0 && c.root_age == c.cache_age) {  // to the nanosecond
            struct stat st;
            ASSERT_EQ(stat(at("TREEBASE.QVD").c_str(), &st), 0);
            struct timespec times[2] = {st.st_mtim, st.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, cached_tree_file().c_str(), times, 0), 0);
        }
        start_c();
        if (c.loads == nullptr) {
            EXPECT_EQ(load_tree_file(), 0);
            continue;
        }
        ASSERT_EQ(load_tree_file(), 1);
        EXPECT_EQ(ts::list()[1].name, c.loads);
        tree_free();
    }
}

// Forgetting the tree file (--rescan) deletes every copy, so that the run
// walks. A copy in a root that takes no new file cannot be deleted: it is
// set aside, the walk's tree goes to the cache, and being newer it is the
// one later runs load. A copy that is left and would load is reported.
TEST_F(TreeCacheTest, ForgettingTheTreeFileForgetsEveryCopy) {
    const std::string old_root = ts::file_bytes({{0, "\\"}, {1, "ROOTS"}});
    const std::string old_cache = ts::file_bytes({{0, "\\"}, {1, "CACHES"}});
    const ts::Tree walked{{0, "\\"}, {1, "NEW"}};
    auto put_copies = [&](bool for_this_process) {
        make_folder(for_this_process);
        touch("TREEBASE.QVD", old_root);
        age_file(at("TREEBASE.QVD"), 7200);
        std::ofstream(cached_tree_file(), std::ios::binary) << old_cache;
        if (!for_this_process) give_to_user(cached_tree_file());
    };

    {
        SCOPED_TRACE("a root that takes new files");
        put_copies(true);
        start_c();
        EXPECT_EQ(forget_tree_file(), 1);
        EXPECT_FALSE(std::filesystem::exists(at("TREEBASE.QVD")));
        EXPECT_FALSE(std::filesystem::exists(cached_tree_file()));
        EXPECT_EQ(load_tree_file(), 0);
    }
    {
        SCOPED_TRACE("a root that takes no new file");
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        put_copies(false);
        int status = as_user([&] {
            if (forget_tree_file() != 1) return 1;
            if (load_tree_file() != 0) return 2;
            if (!ts::build(walked) || save_tree_file() != 1) return 3;
            return 0;
        });
        if (status == kCannotDrop) GTEST_SKIP() << "cannot become an ordinary user here";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(slurp(at("TREEBASE.QVD")), old_root) << "the root's copy is not the user's to delete";
        EXPECT_EQ(slurp(cached_tree_file()), ts::file_bytes(walked));
        EXPECT_EQ(as_user([&] { return load_tree_file() == 1 && ts::list() == walked ? 0 : 1; }), 0)
            << "a later run loads the walk's tree";
    }
    {
        SCOPED_TRACE("a copy in a cache folder the user cannot change");
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        put_copies(false);
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        int status = as_user([] { return forget_tree_file(); });
        EXPECT_EQ(status, 0) << "reported as left";
        EXPECT_EQ(slurp(cached_tree_file()), old_cache);
    }
}

// Two processes saving into the cache at once, the first held just before
// its rename (its file written and closed, the old tree file deleted) while
// the second saves whole. The tree file is always one whole tree; a killed
// save leaves only its own file; a name in use, by anything, is passed over.
TEST_F(TreeCacheTest, TwoSavesIntoTheCacheAtOnceEachKeepTheirOwnFile) {
    // The first takes more than one write.
    const ts::Tree first = ts::generated_tree(3000);
    const ts::Tree second{{0, "\\"}, {1, "SECOND"}, {2, "SAVE"}};
    const std::string first_bytes = ts::file_bytes(first);
    const std::string second_bytes = ts::file_bytes(second);
    const std::string stem = tree_cache_stem(base);

    for (bool kill_it : {true, false}) {
        SCOPED_TRACE(kill_it ? "the held save killed" : "the held save let go");
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        make_folder();
        ASSERT_EQ(mkdir(cached("QVSAVE00.TMP").c_str(), 0700), 0) << "not a file of the program's";
        std::ofstream(cached_tree_file(), std::ios::binary) << ts::file_bytes({{0, "\\"}, {1, "EARLIER"}});
        give_to_user(cached_tree_file());

        static int held[2], release[2];
        ASSERT_EQ(pipe(held), 0);
        ASSERT_EQ(pipe(release), 0);
        pid_t a = start_as_user([&] {
            close(held[0]);
            close(release[1]);
            system_calls.renameat2 = [](int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
                char c = 'H';
                if (write(held[1], &c, 1) != 1 || read(release[0], &c, 1) < 0) _exit(5);
                return real_system_calls.renameat2(from_dir, from, to_dir, to, flags);
            };
            return ts::build(first) && save_tree_file() == 1 ? 0 : 1;
        });
        ASSERT_GT(a, 0);
        close(held[1]);
        close(release[0]);
        char got = 0;
        const bool is_held = read(held[0], &got, 1) == 1;
        if (!is_held) kill(a, SIGKILL);
        ASSERT_TRUE(is_held) << "the first save never reached its rename";

        const int b_status = as_user([&] { return ts::build(second) && save_tree_file() == 1 ? 0 : 1; });
        if (b_status == kCannotDrop) {
            kill(a, SIGKILL);
            finish(a);
            GTEST_SKIP() << "cannot become an ordinary user here";
        }
        EXPECT_EQ(b_status, 0) << "the second save, run whole, succeeds";
        const std::vector<std::string> while_held = names_in(folder);

        if (kill_it) kill(a, SIGKILL);
        close(release[1]);
        int a_status = 0;
        waitpid(a, &a_status, 0);
        close(held[0]);

        EXPECT_TRUE(std::filesystem::is_directory(cached("QVSAVE00.TMP")));
        EXPECT_EQ(slurp(cached_tree_file()), second_bytes);
        EXPECT_EQ(while_held, (std::vector<std::string>{stem + ".QVSAVE00.TMP", stem + ".QVSAVE01.TMP",
                                                         stem + ".TREEBASE.QVD"}));
        if (kill_it) {
            EXPECT_TRUE(WIFSIGNALED(a_status));
            EXPECT_EQ(names_in(folder), while_held);
            EXPECT_EQ(slurp(cached("QVSAVE01.TMP")), first_bytes) << "its own file, whole";
        } else {
            // Its rename finds the second's tree file in place.
            EXPECT_EQ(WEXITSTATUS(a_status), 1);
            EXPECT_EQ(names_in(folder),
                      (std::vector<std::string>{stem + ".QVSAVE00.TMP", stem + ".TREEBASE.QVD"}));
        }
        EXPECT_EQ(names_in(base), std::vector<std::string>{}) << "nothing in the root";
    }
}

}  // namespace
