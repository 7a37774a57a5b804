// Other file systems mounted inside a drive, told from the mount table rather
// than by an fstat of every directory: the same answers as the fstat, for
// plain mounts, nested ones, bind mounts of the drive's own file system,
// mounts hidden under a later one and mount points with spaces.
//
// The mounts are made in a mount namespace of a child process of its own, so
// nothing outside the test sees them.
#include <sched.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "../../platform/linux/drives.h"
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
    // directory, once as the mount table tells it and once by fstat.
    void mounts_and_checks() {
        CHILD_CHECK(unshare(CLONE_NEWNS) == 0, std::string("unshare"));
        CHILD_CHECK(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, std::string("private"));
        mount_tmpfs("other");
        bind("plain", "bound");         // the drive's own file system again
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
            {"C:\\BOUND", {".", "..", "seen"}},
            {"C:\\BOUND\\SEEN", {".", ".."}},
            {"C:\\DEEP", {".", "..", "er"}},
            {"C:\\DEEP\\ER", {".", ".."}},
            {"C:\\COVER", {".", "..", "seen"}},
            {"C:\\STACKED", {".", "..", "seen"}},
            {"C:\\PLAIN", {".", "..", "seen"}},
        };
        for (bool check_each : {false, true}) {
            drive_table[2].check_each = check_each;
            std::string how = check_each ? " (fstat)" : " (mount table)";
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
        }
        _exit(0);
    }
};

TEST_F(DriveMountsTest, OtherFileSystemsAreToldFromTheMountTableAsByFstat) {
    if (!can_make_mounts()) GTEST_SKIP() << "no mount namespace can be made here";
    mkdirs({"plain", "plain/seen", "other", "bound", "deep", "deep/er", "cover", "cover/hidden", "sp ace",
            "stacked"});
    EXPECT_EXIT(mounts_and_checks(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
