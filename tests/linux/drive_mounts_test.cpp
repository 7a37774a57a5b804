// Mount points inside a drive are shown and not entered: other file systems
// and folders bind-mounted from the drive's own file system alike. Told from
// the mount table rather than by a look at every directory, with the same
// answers both ways, for plain mounts, nested ones, bind mounts, mounts
// hidden under a later one and mount points with spaces; a drive whose root
// is itself a bind mount is walked whole.
//
// The mounts are made in a mount namespace of a child process of its own, so
// nothing outside the test sees them.
#include <sched.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "../../browser/browser.h"
#include "../../platform/common/text_console.h"
#include "../../platform/linux/drives/drive_table.h"
#include "../../platform/linux/drives/system_calls.h"
#include "../../platform/linux/terminal/screen_image.h"
#include "../../screen/screen.h"
#include "../../treestore/treestore.h"
#include "../treestore/tree_support.h"
#include "drive_fixture.h"

namespace {

bool can_make_mounts() {
    pid_t pid = fork();
    if (pid == 0) _exit(unshare(CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Ends the child with a message when a check fails.
#define CHILD_CHECK(cond, what)                                                  \
    do {                                                                         \
        if (!(cond)) {                                                           \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, (what).c_str()); \
            std::fflush(stderr);                                                 \
            _exit(1);                                                            \
        }                                                                        \
    } while (0)

class DriveMountsTest : public DriveTest {
protected:
    // A file system with a directory in it, which shows if the walk takes
    // the mount for part of the drive.
    void mount_tmpfs(const std::string& rel) {
        CHILD_CHECK(mount("qv-test", at(rel).c_str(), "tmpfs", 0, "size=64k") == 0, "tmpfs on " + rel);
        CHILD_CHECK(mkdir(at(rel + "/inner").c_str(), 0755) == 0, "a directory in " + rel);
    }
    void bind(const std::string& from, const std::string& to) {
        CHILD_CHECK(mount(at(from).c_str(), at(to).c_str(), nullptr, MS_BIND, nullptr) == 0,
                    "bind " + from + " on " + to);
    }

    // The DOS name of the entry of the current directory whose name begins
    // with prefix.
    std::string dos_name(const std::string& prefix) {
        for (const Found& f : list())
            if (f.name.compare(0, prefix.size(), prefix) == 0) return f.name;
        return "<none>";
    }

    // Runs in the child: makes the mounts, starts the drive and checks every
    // directory, once as the mount table tells it and once by a look at each.
    void mounts_and_checks() {
        CHILD_CHECK(unshare(CLONE_NEWNS) == 0, std::string("unshare"));
        CHILD_CHECK(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, std::string("private"));
        mount_tmpfs("other");
        bind("plain", "bound");         // a folder of the drive's own file system
        mount_tmpfs("deep/er");
        mount_tmpfs("cover/hidden");
        bind("plain", "cover");         // hides the mount on cover/hidden
        mount_tmpfs("sp ace");
        mount_tmpfs("stacked");         // the drive's own file system over another
        bind("plain", "stacked");

        std::string e;
        CHILD_CHECK(start(("C=" + base).c_str(), base, &e), e);
        struct statfs fs;
        CHILD_CHECK(statfs(base.c_str(), &fs) == 0, std::string("statfs"));
        // ext4, tmpfs, xfs, overlay: file systems the mount table speaks for.
        const long plain_types[] = {0xEF53, 0x01021994, 0x58465342, 0x794c7630};
        if (std::find(std::begin(plain_types), std::end(plain_types), (long)fs.f_type) != std::end(plain_types))
            CHILD_CHECK(!drive_table[2].check_each, std::string("the mount table is used"));

        struct Case {
            const char* dir;
            std::vector<std::string> names;  // what the directory lists
        } cases[] = {
            {"C:\\OTHER", {".", ".."}},
            {"C:\\BOUND", {".", ".."}},
            {"C:\\DEEP", {".", "..", "er"}},
            {"C:\\DEEP\\ER", {".", ".."}},
            {"C:\\COVER", {".", ".."}},
            {"C:\\STACKED", {".", ".."}},
            {"C:\\PLAIN", {".", "..", "seen"}},
        };
        for (bool check_each : {false, true}) {
            drive_table[2].check_each = check_each;
            std::string how = check_each ? " (a look at each)" : " (mount table)";
            for (const Case& c : cases) {
                CHILD_CHECK(dos_chdir(c.dir) == 1, std::string(c.dir) + how);
                std::vector<std::string> got = names(list());
                std::string shown;
                for (const std::string& n : got) shown += " " + n;
                CHILD_CHECK(got == c.names, std::string(c.dir) + how + " lists" + shown);
            }
            CHILD_CHECK(dos_chdir("C:\\") == 1, std::string("root"));
            std::string spaced = dos_name("sp ");
            CHILD_CHECK(dos_chdir(spaced.c_str()) == 1, spaced + how);
            CHILD_CHECK(names(list()).size() == 2, "a mount point with a space" + how);
            CHILD_CHECK(dos_chdir("C:\\OTHER\\INNER") == 0, "inside another file system" + how);
            CHILD_CHECK(dos_chdir("C:\\BOUND\\SEEN") == 0, "inside a bind mount" + how);
        }
        _exit(0);
    }

    // How a walk tells the mount points.
    enum Telling { BY_TABLE, BY_TABLE_AND_LOOK, BY_LOOK_ALONE };

    // Runs in the child: a disk walk of the current drive of the drive table
    // started in cwd, with that many threads. The path of every entry walked
    // ("\\", "\\A", "\\A\\B"); the tree file saved must hold the same tree.
    std::set<std::string> walk(const std::string& table, const std::string& cwd, const char* threads,
                               Telling telling) {
        const std::string how = table + " with " + threads + " threads";
        setenv("QV_WALK_THREADS", threads, 1);
        std::string e;
        CHILD_CHECK(start(table.c_str(), cwd, &e), e);
        Drive& d = drive_table[current_drive];
        unlink((d.root + "/TREEBASE.QVD").c_str());
        if (telling != BY_TABLE) d.check_each = true;
        if (telling == BY_LOOK_ALONE) {  // as with no mount table
            d.foreign_mounts.clear();
            d.levels[0].mounts_below = false;
        }
        reset_program_state();
        video_reset();
        console_start(1, 1);
        detect_video();
        CHILD_CHECK(rescan_tree() == 1, "the walk saves its tree, " + how);
        std::set<std::string> paths;
        std::vector<std::string> above;
        for (const TreeNode* n = tree_head; n != nullptr; n = n->next) {
            above.resize(n->level);
            std::string path = n->level == 0 ? "" : above.back() + "\\" + tree_name(n);
            paths.insert(n->level == 0 ? "\\" : path);
            above.push_back(path);
        }
        CHILD_CHECK(slurp(d.root + "/TREEBASE.QVD") == ts::file_bytes(ts::list()), "the tree file, " + how);
        tree_free();
        return paths;
    }

    void bind_mounts_and_walks() {
        CHILD_CHECK(unshare(CLONE_NEWNS) == 0, std::string("unshare"));
        CHILD_CHECK(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, std::string("private"));
        bind("c/plain", "c/inside/bound");  // a folder of the drive
        bind("elsewhere", "c/inside/far");  // a folder from outside the drive
        bind("c/plain", "d");               // a drive's root
        const std::set<std::string> c_tree = {"\\",        "\\plain",  "\\plain\\seen", "\\plain\\seen\\deeper",
                                              "\\inside", "\\inside\\bound", "\\inside\\far"};
        const std::set<std::string> d_tree = {"\\", "\\seen", "\\seen\\deeper"};
        const std::string drives = "C=" + at("c") + ";D=" + at("d");
        using Statx = int (*)(int, const char*, int, unsigned, struct statx*);
        const struct {
            const char* kernel;
            Statx statx;  // the first tells mounts
        } kernels[] = {
            {"", real_system_calls.statx},
            {", statx without mounts (before Linux 5.8)",
             [](int dir, const char* path, int flags, unsigned mask, struct statx* out) {
                 int r = real_system_calls.statx(dir, path, flags, mask, out);
                 out->stx_mask &= ~STATX_MNT_ID;
                 out->stx_mnt_id = 0;
                 return r;
             }},
            {", statx refused (a system-call filter)",
             [](int, const char*, int, unsigned, struct statx*) {
                 errno = EPERM;
                 return -1;
             }},
        };
        const char* const tellings[] = {"the mount table", "the mount table and a look at each",
                                        "a look at each alone"};
        for (const auto& k : kernels) {
            system_calls.statx = k.statx;
            const bool tells_mounts = k.statx == real_system_calls.statx;
            if (tells_mounts) {
                std::string e;
                CHILD_CHECK(start(drives.c_str(), at("c"), &e), e);
                CHILD_CHECK(drive_table[2].mnt_id != 0, std::string("the mount of the drive's root is known"));
            }
            for (const char* threads : {"1", "4"})
                for (Telling telling : {BY_TABLE, BY_TABLE_AND_LOOK, BY_LOOK_ALONE}) {
                    // Without the table, only statx tells a bind mount.
                    if (telling == BY_LOOK_ALONE && !tells_mounts) continue;
                    const std::string run = std::string(threads) + " threads, " + tellings[telling] + k.kernel;
                    CHILD_CHECK(walk(drives, at("c"), threads, telling) == c_tree, "the walk of C: with " + run);
                    CHILD_CHECK(walk(drives, at("d"), threads, telling) == d_tree, "the walk of D: with " + run);
                }
        }
        _exit(0);
    }
};

TEST_F(DriveMountsTest, MountPointsAreToldFromTheMountTableAsByALookAtEach) {
    if (!can_make_mounts()) GTEST_SKIP() << "no mount namespace can be made here";
    mkdirs({"plain", "plain/seen", "other", "bound", "deep", "deep/er", "cover", "cover/hidden", "sp ace",
            "stacked"});
    EXPECT_EXIT(mounts_and_checks(), ::testing::ExitedWithCode(0), "");
}

// A folder bind-mounted inside the drive is a mount point like any other:
// the walk shows it and does not enter it, and its tree file holds nothing
// below it.
TEST_F(DriveMountsTest, TheWalkShowsABindMountAndNothingBelowIt) {
    if (!can_make_mounts()) GTEST_SKIP() << "no mount namespace can be made here";
    mkdirs({"c", "c/plain", "c/plain/seen", "c/plain/seen/deeper", "c/inside", "c/inside/bound", "c/inside/far",
            "elsewhere", "elsewhere/away", "d"});
    EXPECT_EXIT(bind_mounts_and_walks(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
