// A save of the tree file on a host drive as the disk sees it: the new file
// reaches the disk before it takes the tree file's name, also where the file
// system cannot rename without replacing and the rename is done by looking
// first; a file that cannot be made durable is never put in place.
#include <limits.h>

#include <cstring>

#include "../../browser/browser.h"
#include "../../platform/linux/drives/system_calls.h"
#include "../treestore/tree_support.h"
#include "drive_fixture.h"

namespace {

// What the file services asked of the system, in order: each call with the
// names it touched ("/" for the drive's root directory).
struct Calls {
    std::string root;
    std::vector<std::string> seen;
    int fsync_errno = 0;      // a sync of a file fails so
    int renameat2_errno = 0;  // no-replace renames fail so, renaming nothing
    std::string rival;        // put as the tree file by "another run" just before the rename
};
Calls calls;

std::string named(int fd) {
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0) return "?";
    std::string p(path, (size_t)n);
    if (p == calls.root) return "/";
    return p.compare(0, calls.root.size() + 1, calls.root + "/") == 0 ? p.substr(calls.root.size() + 1) : p;
}

void note(const std::string& what) {
    // One line for a run of writes to one file.
    if (!calls.seen.empty() && calls.seen.back() == what && what.compare(0, 6, "write ") == 0) return;
    calls.seen.push_back(what);
}

void watch_file_services() {
    system_calls.write = [](int fd, const void* data, size_t n) {
        note("write " + named(fd));
        return real_system_calls.write(fd, data, n);
    };
    system_calls.fsync = [](int fd) {
        std::string name = named(fd);
        note("fsync " + name);
        if (calls.fsync_errno != 0 && name != "/") {
            errno = calls.fsync_errno;
            return -1;
        }
        return real_system_calls.fsync(fd);
    };
    system_calls.close = [](int fd) {
        note("close " + named(fd));
        return real_system_calls.close(fd);
    };
    system_calls.unlinkat = [](int dir, const char* name, int flags) {
        note("unlinkat " + std::string(name));
        return real_system_calls.unlinkat(dir, name, flags);
    };
    system_calls.renameat2 = [](int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
        note("renameat2 " + std::string(from) + " " + to);
        if (!calls.rival.empty()) std::ofstream(calls.root + "/" + to, std::ios::binary) << calls.rival;
        if (calls.renameat2_errno != 0) {
            errno = calls.renameat2_errno;
            return -1;
        }
        return real_system_calls.renameat2(from_dir, from, to_dir, to, flags);
    };
    system_calls.renameat = [](int from_dir, const char* from, int to_dir, const char* to) {
        note("renameat " + std::string(from) + " " + to);
        return real_system_calls.renameat(from_dir, from, to_dir, to);
    };
}

class DurableSave : public DriveTest {
protected:
    // An empty root but for the tree file, drive C: on it, and the tree to
    // save in the list; no calls seen yet.
    void start_saving(const std::string& tree_file, const ts::Tree& tree) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(base)) std::filesystem::remove_all(e.path(), ec);
        touch("TREEBASE.QVD", tree_file);
        start_c();
        reset_program_state();
        ASSERT_TRUE(ts::build(tree));
        calls = Calls();
        calls.root = base;
    }

    void TearDown() override {
        system_calls = real_system_calls;
        tree_free();
        DriveTest::TearDown();
    }
};

TEST_F(DurableSave, NewFileReachesTheDiskBeforeItTakesTheTreeFilesName) {
    const ts::Tree tree = ts::generated_tree(3000);
    const std::string bytes = ts::file_bytes(tree);
    const std::string earlier = ts::file_bytes({{0, "\\"}, {1, "EARLIER"}});
    const std::string rival = ts::file_bytes({{0, "\\"}, {1, "RIVAL"}});
    ASSERT_GT(bytes.size(), (size_t)TREE_IO_BUFFER) << "the save takes more than one write";

    const std::vector<std::string> written = {
        "write QVSAVE00.TMP", "fsync QVSAVE00.TMP", "close QVSAVE00.TMP", "unlinkat TREEBASE.QVD",
        "renameat2 QVSAVE00.TMP TREEBASE.QVD"};
    auto then = [&](std::vector<std::string> more) {
        std::vector<std::string> all = written;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    struct Case {
        const char* what;
        int fsync_errno;
        int renameat2_errno;
        bool rival;
        int saved;
        std::string file;  // the tree file afterwards
        std::vector<std::string> seen;
    } cases[] = {
        {"a no-replace rename", 0, 0, false, 1, bytes, then({"fsync /"})},
        {"no no-replace renames (vfat)", 0, EINVAL, false, 1, bytes,
         then({"renameat QVSAVE00.TMP TREEBASE.QVD", "fsync /"})},
        {"no renameat2 at all", 0, ENOSYS, false, 1, bytes,
         then({"renameat QVSAVE00.TMP TREEBASE.QVD", "fsync /"})},
        {"another run's tree file put in place first, no no-replace renames", 0, EINVAL, true, 0, rival,
         then({"unlinkat QVSAVE00.TMP"})},
        {"another run's tree file put in place first", 0, 0, true, 0, rival, then({"unlinkat QVSAVE00.TMP"})},
        {"a file system that syncs nothing", EINVAL, 0, false, 1, bytes, then({"fsync /"})},
        {"a sync that fails", EIO, 0, false, 0, earlier,
         {"write QVSAVE00.TMP", "fsync QVSAVE00.TMP", "close QVSAVE00.TMP", "unlinkat QVSAVE00.TMP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_saving(earlier, tree);
        calls.fsync_errno = c.fsync_errno;
        calls.renameat2_errno = c.renameat2_errno;
        if (c.rival) calls.rival = rival;
        watch_file_services();
        EXPECT_EQ(save_tree_file(), c.saved);
        system_calls = real_system_calls;
        EXPECT_EQ(calls.seen, c.seen);
        EXPECT_EQ(slurp(at("TREEBASE.QVD")), c.file);
        EXPECT_FALSE(std::filesystem::exists(at("QVSAVE00.TMP"))) << "no temporary file is left";

        // A file only read is closed without a sync.
        calls.seen.clear();
        watch_file_services();
        EXPECT_EQ(load_tree_file(), 1);
        system_calls = real_system_calls;
        EXPECT_EQ(calls.seen, std::vector<std::string>{"close TREEBASE.QVD"});
        tree_free();
    }
}

// The room a save asks for is the file system's where the tree file is
// made, in its blocks: with fewer free than the whole file takes, or no
// answer, nothing is made and the old tree file stays. A file system that
// counts no blocks leaves it to the writes.
TEST_F(DurableSave, NoFileIsMadeWhereTheFileSystemLacksRoomForTheWholeFile) {
    const ts::Tree tree = ts::generated_tree(3000);
    const std::string bytes = ts::file_bytes(tree);
    const std::string earlier = ts::file_bytes({{0, "\\"}, {1, "EARLIER"}});
    const unsigned long block = 4096;
    const unsigned long blocks = (bytes.size() + block - 1) / block;
    ASSERT_GT(blocks, 1u);
    static struct Room {
        long free_blocks;  // -1: the call fails
        unsigned long block;
        bool counted;      // the file system counts its blocks
        std::vector<std::string> asked;
    } room;
    struct Case {
        const char* what;
        long free_blocks;
        bool counted;
        bool saved;
    } cases[] = {
        {"no free block", 0, true, false},
        {"one block short", (long)blocks - 1, true, false},
        {"exactly enough", (long)blocks, true, true},
        {"no answer", -1, true, false},
        {"a file system that counts no blocks", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_saving(earlier, tree);
        room = Room{c.free_blocks, block, c.counted, {}};
        watch_file_services();
        system_calls.fstatvfs = [](int fd, struct statvfs* out) {
            room.asked.push_back(named(fd));
            if (room.free_blocks < 0) {
                errno = EIO;
                return -1;
            }
            int r = real_system_calls.fstatvfs(fd, out);
            out->f_frsize = room.block;
            out->f_bavail = out->f_bfree = (fsblkcnt_t)room.free_blocks;
            if (!room.counted) out->f_blocks = 0;
            return r;
        };
        EXPECT_EQ(save_tree_file(), c.saved ? 1 : 0);
        system_calls = real_system_calls;
        EXPECT_EQ(room.asked, std::vector<std::string>{"/"});
        EXPECT_EQ(slurp(at("TREEBASE.QVD")), c.saved ? bytes : earlier);
        if (!c.saved) {
            EXPECT_EQ(calls.seen, std::vector<std::string>{}) << "nothing written, deleted or renamed";
        }
        EXPECT_FALSE(std::filesystem::exists(at("QVSAVE00.TMP")));
        tree_free();
    }
}

}  // namespace
