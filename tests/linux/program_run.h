// Running the program on a pseudo-terminal for the start-up tests: a
// scratch drive, the program's own stdout, stderr and hand-over files, the
// bytes it sends to the terminal, and the child's set-up.
#ifndef QV_TESTS_LINUX_PROGRAM_RUN_H
#define QV_TESTS_LINUX_PROGRAM_RUN_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef QV_BINARY

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000;
}

// A drive of two directories, the program's own stdout and stderr files, the
// file the shell wrapper would read, and the user's cache folder.
struct Drive {
    std::string root, out, err, cwd_file, cache;
    Drive() {
        char tmpl[] = "/tmp/qv-startup-XXXXXX";
        root = mkdtemp(tmpl);
        mkdir((root + "/ALPHA").c_str(), 0755);
        mkdir((root + "/BETA").c_str(), 0755);
        char real[4096];
        root = realpath(root.c_str(), real);
        std::string side = root + ".side";
        mkdir(side.c_str(), 0755);
        out = side + "/out";
        err = side + "/err";
        cwd_file = side + "/cwd";
        cache = side + "/cache";
    }
    ~Drive() {
        std::string cmd = "rm -rf '" + root + "' '" + root + ".side'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
};

[[maybe_unused]] const char* kTitle = "QV Change Directory Manager V1.5";

struct QvRun {
    pid_t pid = -1;
    int master = -1;
    std::string screen;  // every byte the program sent to the terminal
    struct termios modes_before;

    // Starts the program in dir on a new 80 x 25 pseudo-terminal (or, with
    // no_tty, without any controlling terminal) with the given environment
    // and command-line arguments.
    QvRun(const Drive& d, const std::string& dir, std::vector<std::string> env, bool no_tty = false,
        unsigned short rows = 25, unsigned short cols = 80, std::vector<std::string> args = {}) {
        env.push_back("QV_DRIVES=C=" + d.root);
        env.push_back("QV_CWD_FILE=" + d.cwd_file);
        env.push_back("XDG_CACHE_HOME=" + d.cache);
        env.push_back("PATH=/usr/bin:/bin");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::string binary = QV_BINARY;
        std::vector<char*> argv = {&binary[0]};
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        if (no_tty) {
            pid = fork();
            if (pid == 0) {
                setsid();
                exec_child(d, dir, argv.data(), envp.data());
            }
            return;
        }
        struct winsize ws = {rows, cols, 0, 0};
        // The terminal's modes are taken before the child exists: read after
        // the fork, they could already be the program's own.
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        tcgetattr(slave, &modes_before);
        pid = fork();
        if (pid == 0) {
            close(master);
            if (login_tty(slave) != 0) _exit(95);
            exec_child(d, dir, argv.data(), envp.data());
        }
        close(slave);
    }

    // Run in the child before the program starts, when set.
    static inline bool (*prepare_child)() = nullptr;

    static void exec_child(const Drive& d, const std::string& dir, char** argv, char** envp) {
        int out = open(d.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(d.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        // Keeps the terminal open while 0, 1 and 2 go elsewhere, so that the
        // master side does not see a hang-up before the program opens /dev/tty.
        if (dup(0) < 0) _exit(97);
        if (prepare_child != nullptr && !prepare_child()) _exit(96);
        if (out < 0 || err < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(99);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv, envp);
        _exit(98);
    }

    // Reads what the terminal gets until it holds text (true) or time runs
    // out: a bound for a machine busy with other tests, not a speed asked for.
    bool wait_for(const std::string& text, int timeout_ms = 30000) {
        long end = now_ms() + timeout_ms;
        while (screen.find(text) == std::string::npos) {
            long left = end - now_ms();
            if (left <= 0 || !read_some((int)left)) return false;
        }
        return true;
    }

    bool read_some(int timeout_ms) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        screen.append(buf, (size_t)n);
        return true;
    }

    void type(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }

    // Types keys once the first screen is there and waits for the end: true
    // when the program then ended with status 0.
    bool type_and_end(const std::string& keys) {
        if (!wait_for(kTitle)) return false;
        type(keys);
        int status = finish();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Waits for the end, reading the terminal meanwhile; the wait status.
    int finish(int timeout_ms = 30000) {
        long end = now_ms() + timeout_ms;
        int status = 0;
        for (;;) {
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) break;
            if (now_ms() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            if (master < 0 || !read_some(20)) usleep(5000);
        }
        if (master >= 0) {
            while (read_some(50)) {
            }
        }
        return status;
    }

    bool modes_restored() {
        struct termios after;
        tcgetattr(master, &after);
        return after.c_iflag == modes_before.c_iflag && after.c_oflag == modes_before.c_oflag &&
               after.c_lflag == modes_before.c_lflag && after.c_cflag == modes_before.c_cflag &&
               memcmp(after.c_cc, modes_before.c_cc, sizeof after.c_cc) == 0;
    }

    // The alternate screen was left after it was last entered.
    bool left_alternate_screen() {
        size_t enter = screen.rfind("\x1b[?1049h"), leave = screen.rfind("\x1b[?1049l");
        return enter != std::string::npos && leave != std::string::npos && leave > enter;
    }

    ~QvRun() {
        if (master >= 0) close(master);
    }
};

const std::vector<std::string> kXterm = {"TERM=xterm", "LANG=C.UTF-8"};

[[maybe_unused]] void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A tree file of the root and ALPHA alone: it loads, and it lacks BETA.
const std::string kOldTree("Q2\x00\x00\x02\\\x00\x01\x00\x06" "ALPHA\x00", 16);

}  // namespace

#endif
#endif
