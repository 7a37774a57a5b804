// Two processes saving the tree file of one host drive at once: the first is
// held at a chosen step of its save while the second saves whole, then it is
// killed or let go.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>

#include "../../platform/linux/drives/system_calls.h"
#include "../treestore/tree_support.h"
#include "drive_fixture.h"

namespace {

// Where a saving process is held: as its nth call of one system call of the
// file services starts, it reports on held_fd and waits on release_fd.
struct Hold {
    const char* call = nullptr;
    int calls_left = 0;
    int held_fd = -1;
    int release_fd = -1;
};
Hold hold;

void hold_here(const char* call) {
    if (hold.call == nullptr || std::strcmp(call, hold.call) != 0 || --hold.calls_left != 0) return;
    char c = 'H';
    if (write(hold.held_fd, &c, 1) != 1) _exit(4);
    if (read(hold.release_fd, &c, 1) < 0) _exit(5);
}

// The file services' calls, each held at its step when asked.
void hold_file_services() {
    system_calls.write = [](int fd, const void* data, size_t n) {
        hold_here("write");
        return real_system_calls.write(fd, data, n);
    };
    system_calls.fsync = [](int fd) {
        hold_here("fsync");
        return real_system_calls.fsync(fd);
    };
    system_calls.close = [](int fd) {
        hold_here("close");
        return real_system_calls.close(fd);
    };
    system_calls.unlinkat = [](int dir, const char* name, int flags) {
        hold_here("unlinkat");
        return real_system_calls.unlinkat(dir, name, flags);
    };
    system_calls.renameat2 = [](int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
        hold_here("renameat2");
        return real_system_calls.renameat2(from_dir, from, to_dir, to, flags);
    };
}

class ConcurrentSaveTest : public DriveTest {
protected:
    // A save of tree by a process of its own on drive C: (the scratch tree).
    // With hold_at, the process stops as its nth call of that system call
    // starts, reports it on `held` and waits on `release` (0 to go on, or
    // until killed). The exit status is 0 when the save succeeded.
    pid_t start_save(const ts::Tree& tree, const char* hold_at, int nth, int held[2], int release[2]) {
        pid_t pid = fork();
        if (pid != 0) return pid;
        hold.call = hold_at;
        hold.calls_left = nth;
        hold.held_fd = held ? held[1] : -1;
        hold.release_fd = release ? release[0] : -1;
        // Only the test keeps the other ends, so that closing them tells.
        if (held) close(held[0]);
        if (release) close(release[1]);
        std::string error;
        const std::string drive_table = "C=" + base;
        if (!start(drive_table.c_str(), base, &error) || !ts::build(tree)) _exit(3);
        hold_file_services();
        _exit(save_tree_file() == 1 ? 0 : 1);
    }

    static int wait_for(pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        return status;
    }

    // Names in the root other than the user's entries.
    std::vector<std::string> root_names() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(base)) {
            std::string name = e.path().filename().string();
            if (name != "TREEBASE.$$$" && name != "QVSAVE00.TMP") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ConcurrentSaveTest, ProcessHeldMidSaveNeverSpoilsTheOthersTreeFile) {
    const ts::Tree first = ts::generated_tree(3000);
    ts::Tree second = ts::generated_tree(1200);
    for (auto& e : second)
        if (e.level > 0) e.name[0] = 'S';
    const std::string first_bytes = ts::file_bytes(first);
    const std::string second_bytes = ts::file_bytes(second);
    ASSERT_GT(first_bytes.size(), (size_t)TREE_IO_BUFFER) << "the first save takes two writes";

    struct Case {
        const char* hold_at;
        int nth;
        bool first_wins_when_let_go;  // its rename comes after the second's
    } cases[] = {
        {"write", 1, true},      // the file made, nothing written
        {"write", 2, true},      // half written
        {"fsync", 1, true},      // written, not yet on the disk
        {"close", 1, true},      // on the disk, not closed
        {"unlinkat", 1, true},   // closed, the old tree file still there
        {"renameat2", 1, false}, // the old tree file deleted, not yet renamed
    };
    for (const Case& c : cases) {
        for (bool kill_it : {true, false}) {
            SCOPED_TRACE(testing::Message() << "held at " << c.hold_at << " " << c.nth << ", then "
                                            << (kill_it ? "killed" : "let go"));
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(base))
                std::filesystem::remove_all(e.path(), ec);
            // A file of the user's named like a temporary file, read-only,
            // and a directory under the first temporary name.
            touch("TREEBASE.$$$", "mine");
            ASSERT_EQ(chmod(at("TREEBASE.$$$").c_str(), 0444), 0);
            mkdirs({"QVSAVE00.TMP"});
            touch("TREEBASE.QVD", ts::file_bytes({{0, "\\"}, {1, "EARLIER"}}));

            int held[2], release[2];
            ASSERT_EQ(pipe(held), 0);
            ASSERT_EQ(pipe(release), 0);
            pid_t a = start_save(first, c.hold_at, c.nth, held, release);
            ASSERT_GT(a, 0);
            close(held[1]);
            close(release[0]);
            pollfd p{held[0], POLLIN, 0};
            char got = 0;
            const bool is_held = poll(&p, 1, 20000) == 1 && read(held[0], &got, 1) == 1;
            if (!is_held) kill(a, SIGKILL);
            ASSERT_TRUE(is_held) << "the first process never reached its step";

            pid_t b = start_save(second, nullptr, 0, nullptr, nullptr);
            ASSERT_GT(b, 0);
            EXPECT_EQ(wait_for(b), 0) << "the second save, run whole, succeeds";
            const std::vector<std::string> while_held = root_names();

            if (kill_it) kill(a, SIGKILL);
            close(release[1]);
            const int a_status = wait_for(a);
            close(held[0]);

            EXPECT_EQ(slurp(at("TREEBASE.$$$")), "mine");
            EXPECT_TRUE(std::filesystem::is_directory(at("QVSAVE00.TMP")));
            const std::vector<std::string> names = root_names();
            if (kill_it) {
                EXPECT_TRUE(WIFSIGNALED(a_status));
                EXPECT_EQ(slurp(at("TREEBASE.QVD")), second_bytes);
                // The killed process left its own file, nothing of the other's in it.
                ASSERT_EQ(names, (std::vector<std::string>{"QVSAVE01.TMP", "TREEBASE.QVD"}));
                const std::string left = slurp(at("QVSAVE01.TMP"));
                EXPECT_EQ(first_bytes.compare(0, left.size(), left), 0);
            } else {
                EXPECT_EQ(names, std::vector<std::string>{"TREEBASE.QVD"});
                EXPECT_EQ(slurp(at("TREEBASE.QVD")), c.first_wins_when_let_go ? first_bytes : second_bytes);
                EXPECT_EQ(WEXITSTATUS(a_status), c.first_wins_when_let_go ? 0 : 1);
            }
            // While the first was held, the second saved beside its file.
            EXPECT_EQ(while_held, (std::vector<std::string>{"QVSAVE01.TMP", "TREEBASE.QVD"}));
        }
    }
}

}  // namespace
