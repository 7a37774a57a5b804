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

#include "../../platform/linux/drives/drive_table.h"
#include "../../platform/linux/drives/system_calls.h"
#include "../treestore/tree_support.h"
#include "drive_fixture.h"

namespace {

const uid_t kNobody = 65534;
// Another ordinary user (daemon), who may share the cache's parent folder.
const uid_t kOther = 1;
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

// A look at the cache folder that fails once (no memory, an I/O error), at
// any step of a save into it, fails that step alone: the save puts its file
// in place or takes it away again, and the next save uses the folder as ever.
int looks_at_folder = 0;
int failing_look = 0;
int look_failing_once(int dir, const char* name, struct stat* st, int flags) {
    if (name[0] == 0 && (flags & AT_EMPTY_PATH) && ++looks_at_folder == failing_look) {
        errno = ENOMEM;
        return -1;
    }
    return real_system_calls.fstatat(dir, name, st, flags);
}

TEST_F(TreeCacheTest, ALookAtTheCacheFolderThatFailsOnceFailsOneStepOfASave) {
    const ts::Tree tree{{0, "\\"}, {1, "ALPHA"}};
    make_folder();
    // Each look of the save in turn, until the save makes no more.
    for (int look = 1;; look++) {
        SCOPED_TRACE("look " + std::to_string(look) + " fails");
        ASSERT_LT(look, 32) << "a save looks at the folder a few times";
        int status = as_user([&] {
            if (!ts::build(tree)) return 1;
            looks_at_folder = 0;
            failing_look = look;
            system_calls.fstatat = look_failing_once;
            save_tree_file();
            system_calls = real_system_calls;
            if (looks_at_folder < look) return 2;  // the save looked fewer times
            return save_tree_file() == 1 ? 0 : 3;
        });
        if (status == kCannotDrop) GTEST_SKIP() << "cannot become an ordinary user here";
        if (status == 2) {
            EXPECT_GT(look, 2) << "a save looks at the folder as it begins and as it ends";
            break;
        }
        EXPECT_EQ(status, 0) << "the next save";
        EXPECT_EQ(names_in(folder), std::vector<std::string>{tree_cache_stem(base) + ".TREEBASE.QVD"});
        EXPECT_EQ(slurp(cached_tree_file()), ts::file_bytes(tree));
        std::filesystem::remove(cached_tree_file());
    }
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

// Like ~/.ssh, the cache folder and the files in it are used only when they
// are the user's own, no symbolic links, and writable by no one else; a
// new file there is the user's alone. Otherwise the run's first line says
// why, and the cache is not used at all in the run: no tree there loads,
// whatever its time, nothing is saved there, and what lies there stays as
// it was. A folder in a file's place is passed over as before.
TEST_F(TreeCacheTest, ACacheFolderOrFileThatIsNotTheUsersAloneIsNotUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "planting another user's files needs root";
    const std::string planted = ts::file_bytes({{0, "\\"}, {1, "PLANTED"}});
    const ts::Tree walked{{0, "\\"}, {1, "WALKED"}};
    const std::string elsewhere = cache + "/elsewhere";
    enum Plant {
        FOLDER_LINK, FOLDER_OF_OTHER, FOLDER_MODE, FILE_OF_OTHER, FILE_MODE, FILE_LINK, LOCK_OF_OTHER,
        FOLDER_AS_FILE, NOTHING
    };
    struct Case {
        const char* what;
        Plant plant;
        mode_t mode;      // of what is planted
        const char* why;  // in the notice; null: the cache is used
    } cases[] = {
        {"the folder a symbolic link to one of the user's", FOLDER_LINK, 0700, "it is a symbolic link"},
        {"the folder another user's, open to all", FOLDER_OF_OTHER, 0777, "it belongs to another user"},
        {"the folder another user's, closed to others", FOLDER_OF_OTHER, 0755, "it belongs to another user"},
        {"the folder the user's, the group may write", FOLDER_MODE, 0770, "it can be written by others"},
        {"the folder the user's, anyone may write", FOLDER_MODE, 0703, "it can be written by others"},
        {"the tree file another user's", FILE_OF_OTHER, 0644, "TREEBASE.QVD in it belongs to another user"},
        {"the tree file the user's, anyone may write", FILE_MODE, 0666,
         "TREEBASE.QVD in it can be written by others"},
        {"the tree file a symbolic link", FILE_LINK, 0600, "TREEBASE.QVD in it is a symbolic link"},
        {"the lock another user's", LOCK_OF_OTHER, 0644, ".lock in it belongs to another user"},
        {"a folder in the tree file's place", FOLDER_AS_FILE, 0755, nullptr},
        {"the user's alone", NOTHING, 0600, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        std::filesystem::remove_all(elsewhere, ec);
        // The folder the cache leads to, holding a tree file dated ahead.
        const bool linked = c.plant == FOLDER_LINK;
        const std::string target = linked ? elsewhere : folder;
        ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
        ASSERT_EQ(chown(target.c_str(), c.plant == FOLDER_OF_OTHER ? kOther : kNobody, kNobody), 0);
        if (c.plant == FOLDER_OF_OTHER || c.plant == FOLDER_MODE) {
            ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        }
        if (linked) {
            ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
        }
        const std::string tree_file = target + "/" + tree_cache_stem(base) + ".TREEBASE.QVD";
        const std::string tree_bytes = c.plant == FILE_LINK ? elsewhere + "/planted" : tree_file;
        if (c.plant == FILE_LINK) {
            ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
            ASSERT_EQ(symlink(tree_bytes.c_str(), tree_file.c_str()), 0);
        }
        if (c.plant == FOLDER_AS_FILE) {
            ASSERT_EQ(mkdir(tree_file.c_str(), c.mode), 0);
        } else {
            std::ofstream(tree_bytes, std::ios::binary) << planted;
            ASSERT_EQ(chown(tree_bytes.c_str(), c.plant == FILE_OF_OTHER ? kOther : kNobody, kNobody), 0);
            const bool planted_mode = c.plant == FILE_MODE || c.plant == FILE_OF_OTHER;
            ASSERT_EQ(chmod(tree_bytes.c_str(), planted_mode ? c.mode : 0600), 0);
            date_ahead(tree_bytes, 86400);
        }
        if (c.plant == LOCK_OF_OTHER) {
            const std::string lock = folder + "/" + tree_lock_name(base);
            std::ofstream(lock, std::ios::binary) << "";
            ASSERT_EQ(chown(lock.c_str(), kOther, kOther), 0);
            ASSERT_EQ(chmod(lock.c_str(), c.mode), 0);
        }
        const auto before = contents_of(target);

        const int status = as_user([&] {
            const std::string notice = tree_cache_notice();
            if (c.why == nullptr ? !notice.empty()
                                 : notice.find(cache + "/qv is not used: ") == std::string::npos ||
                                       notice.find(c.why) == std::string::npos)
                return 1;
            const int loads = c.why == nullptr && c.plant != FOLDER_AS_FILE;
            if (load_tree_file() != loads || (loads && ts::list()[1].name != "PLANTED")) return 2;
            tree_free();
            const int saves = c.plant == NOTHING;
            if (!ts::build(walked) || save_tree_file() != saves) return 3;
            return 0;
        });
        if (status == kCannotDrop) GTEST_SKIP() << "cannot become an ordinary user here";
        EXPECT_EQ(status, 0);
        if (c.plant != NOTHING) {
            EXPECT_EQ(contents_of(target), before);
            if (c.plant == FILE_LINK) {
                EXPECT_EQ(slurp(tree_bytes), planted);
            }
            continue;
        }
        EXPECT_EQ(slurp(tree_file), ts::file_bytes(walked));
        struct stat st;
        ASSERT_EQ(stat(tree_file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new file is the user's alone";
    }
}

}  // namespace
