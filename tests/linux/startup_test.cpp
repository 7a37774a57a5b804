// The program on a pseudo-terminal: what it needs to start, how it leaves
// the terminal on every way out, and what it hands to the shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

// A drive of two directories, the program's own stdout and stderr files, and
// the file the shell wrapper would read.
struct Drive {
    std::string root, out, err, cwd_file;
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
    }
    ~Drive() {
        std::string cmd = "rm -rf '" + root + "' '" + root + ".side'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
};

const char* kTitle = "QV Change Directory Manager V1.5";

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
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) exec_child(d, dir, argv.data(), envp.data());
        tcgetattr(master, &modes_before);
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

    // Reads what the terminal gets until it holds text (true) or time runs out.
    bool wait_for(const std::string& text, int timeout_ms = 5000) {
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
    int finish(int timeout_ms = 5000) {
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

TEST(Startup, WithoutATerminalOneLineOnStderrAndNoFileTouched) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        bool no_tty;
        const char* says;
    } cases[] = {
        {"no controlling terminal", kXterm, true, "/dev/tty"},
        {"a terminal that cannot address the cursor", {"TERM=dumb"}, false, "cursor"},
        {"an unknown terminal type", {"TERM=no-such-terminal"}, false, "no-such-terminal"},
        {"no TERM", {}, false, "TERM"},
    };
    for (const Case& c : cases) {
        Drive d;
        QvRun run(d, d.root, c.env, c.no_tty);
        int status = run.finish();
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.what;
        std::string err = read_file(d.err);
        EXPECT_NE(err.find(c.says), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
        EXPECT_EQ(read_file(d.out), "") << c.what;
        EXPECT_FALSE(exists(d.root + "/TREEBASE.QVD")) << c.what;
        EXPECT_FALSE(exists(d.cwd_file)) << c.what;
        EXPECT_EQ(run.screen, "") << c.what << ": nothing is shown on the terminal";
    }
}

TEST(Startup, AnUnusableDriveTableEndsWithStatus2BeforeTheScreenStarts) {
    Drive d;
    // Ahead of the drive table the run adds, so that it is the one found.
    std::vector<std::string> env = {"QV_DRIVES=nonsense", "TERM=xterm"};
    QvRun run(d, d.root, env);
    int status = run.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::string err = read_file(d.err);
    EXPECT_NE(err.find("QV_DRIVES"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(run.screen, "");
    EXPECT_FALSE(exists(d.cwd_file));
}

TEST(Startup, EscAndEnterRestoreTheTerminalAndHandOverTheDirectory) {
    struct Case {
        const char* what;
        const char* start_in;
        std::string keys;
        const char* cwd;
    } cases[] = {
        {"Esc", "ALPHA", "\x1b", "/ALPHA"},
        {"Enter on the start entry", "ALPHA", "\r", "/ALPHA"},
        {"quick search b, then Enter", "", "b\r", "/BETA"},
        {"arrows, then Esc", "BETA", "\x1bOA\x1bOA\x1b", "/BETA"},
    };
    for (const Case& c : cases) {
        Drive d;
        QvRun run(d, d.root + "/" + c.start_in, kXterm);
        // Keys typed before the program waits for one stay in the terminal's
        // buffer until it does, as in the BIOS buffer.
        ASSERT_TRUE(run.type_and_end(c.keys)) << c.what << ": " << read_file(d.err);
        EXPECT_EQ(read_file(d.cwd_file), d.root + c.cwd) << c.what;
        EXPECT_TRUE(run.modes_restored()) << c.what;
        EXPECT_TRUE(run.left_alternate_screen()) << c.what;
        EXPECT_NE(run.screen.find(kTitle), std::string::npos) << c.what;
        EXPECT_EQ(read_file(d.out), "") << c.what << ": nothing on stdout";
        EXPECT_EQ(read_file(d.err), "") << c.what << ": nothing on stderr";
    }
}

TEST(Startup, SignalsRestoreTheTerminalAndWriteNoDirectory) {
    struct Case {
        int sig;
        bool exits;  // with 128 + signal; else ended by the signal itself
    } cases[] = {
        {SIGTERM, true}, {SIGHUP, true}, {SIGINT, true},
        {SIGSEGV, false}, {SIGABRT, false}, {SIGQUIT, false}, {SIGUSR1, false},
    };
    for (const Case& c : cases) {
        Drive d;
        QvRun run(d, d.root + "/ALPHA", kXterm);
        ASSERT_TRUE(run.wait_for(kTitle)) << strsignal(c.sig);
        // Raw mode: Ctrl-C is a key that reaches the program, not a signal.
        run.type("\x03");
        usleep(50000);
        EXPECT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0) << "Ctrl-C ended the program";
        kill(run.pid, c.sig);
        int status = run.finish();
        if (c.exits) {
            ASSERT_TRUE(WIFEXITED(status)) << strsignal(c.sig);
            EXPECT_EQ(WEXITSTATUS(status), 128 + c.sig) << strsignal(c.sig);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(c.sig);
            EXPECT_EQ(WTERMSIG(status), c.sig);
        }
        if (c.sig != SIGHUP) {  // after a hang-up nobody is left to read the terminal
            EXPECT_TRUE(run.modes_restored()) << strsignal(c.sig);
            EXPECT_TRUE(run.left_alternate_screen()) << strsignal(c.sig);
        }
        EXPECT_FALSE(exists(d.cwd_file)) << strsignal(c.sig);
    }
}

TEST(Startup, ASmallTerminalShowsWhatFitsAndAResizeShowsAll) {
    Drive d;
    QvRun run(d, d.root, kXterm, false, 10, 40);
    ASSERT_TRUE(run.wait_for(kTitle)) << "the title";
    EXPECT_FALSE(run.wait_for("Size", 300)) << "the key bar is not on a 10-row terminal";
    struct winsize big = {30, 100, 0, 0};
    ioctl(run.master, TIOCSWINSZ, &big);  // the kernel tells the program with SIGWINCH
    EXPECT_TRUE(run.wait_for("Size")) << "the key bar after enlarging";
    run.type("\x1b");
    int status = run.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(run.left_alternate_screen());
}

TEST(Startup, AWorkingDirectoryOnNoDriveIsNamedOnStderrBeforeTheScreen) {
    Drive d;
    QvRun run(d, d.root + ".side", kXterm);
    ASSERT_TRUE(run.wait_for(kTitle)) << read_file(d.err);
    // Said before the terminal was taken: already there with the first screen.
    std::string err = read_file(d.err);
    EXPECT_NE(err.find("on no drive"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    run.type("\x1b");
    int status = run.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(d.err), err) << "nothing more once the screen started";
    EXPECT_EQ(read_file(d.out), "");
}

// ------------------------------------------------------- command line ----

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A tree file of the root and ALPHA alone: it loads, and it lacks BETA.
const std::string kOldTree("Q2\x00\x00\x02\\\x00\x01\x00\x06" "ALPHA\x00", 16);

TEST(Startup, HelpAndVersionPrintOnStdoutAndEndWithoutATerminal) {
    struct Case {
        std::vector<std::string> args;
        const char* starts;  // stdout begins with this
        bool whole;          // and is nothing more
    } cases[] = {
        {{"--version"}, "qv 1.5\n", true},
        {{"--help"}, "Usage: qv", false},
        {{"other", "--version"}, "qv 1.5\n", true},
        {{"--rescan", "--help"}, "Usage: qv", false},
        {{"--version", "--", "--help"}, "qv 1.5\n", true},
    };
    for (const Case& c : cases) {
        std::string what = c.args[0] + " " + c.args.back();
        Drive d;
        write_file(d.root + "/TREEBASE.QVD", kOldTree);
        QvRun run(d, d.root, kXterm, true, 25, 80, c.args);
        int status = run.finish();
        ASSERT_TRUE(WIFEXITED(status)) << what;
        EXPECT_EQ(WEXITSTATUS(status), 0) << what;
        std::string out = read_file(d.out);
        EXPECT_EQ(out.compare(0, strlen(c.starts), c.starts), 0) << what << ": " << out;
        if (c.whole) {
            EXPECT_EQ(out, c.starts) << what;
        }
        EXPECT_EQ(read_file(d.err), "") << what;
        EXPECT_EQ(read_file(d.root + "/TREEBASE.QVD"), kOldTree) << what << ": tree file kept";
        EXPECT_FALSE(exists(d.cwd_file)) << what;
    }
    // The help names every option.
    Drive d;
    QvRun run(d, d.root, kXterm, true, 25, 80, {"--help"});
    run.finish();
    std::string help = read_file(d.out);
    for (const char* option : {"--rescan", "--help", "--version", "--init", "TEXT", " -- "})
        EXPECT_NE(help.find(option), std::string::npos) << option << " in\n" << help;
}

// A command line that cannot be run ends before the screen starts, with the
// usage on stderr and a status of its own.
TEST(Startup, AnUnknownOptionEndsWithTheUsageAndStatus64) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"-x"}, "unknown option -x"},
        {{"--rescan=no"}, "unknown option --rescan=no"},
        {{"BETA", "--bogus"}, "unknown option --bogus"},
        {{"-"}, "unknown option -"},
        {{"--help", "-h"}, "unknown option -h"},
        {{"ALPHA", "BETA"}, "only one TEXT"},
        {{"--", "ALPHA", "BETA"}, "only one TEXT"},
        {{"AL\tPHA"}, "control character"},
        {{"--init"}, "bash, zsh or fish"},
        {{"--init", "ksh"}, "bash, zsh or fish"},
        {{"--init=tcsh"}, "bash, zsh or fish"},
    };
    for (const auto& c : cases) {
        std::string what = c.args[0] + " ... " + c.args.back();
        Drive d;
        write_file(d.root + "/TREEBASE.QVD", kOldTree);
        QvRun run(d, d.root, kXterm, false, 25, 80, c.args);
        int status = run.finish();
        ASSERT_TRUE(WIFEXITED(status)) << what;
        EXPECT_EQ(WEXITSTATUS(status), 64) << what;
        std::string err = read_file(d.err);
        EXPECT_EQ(err.compare(0, 4, "qv: "), 0) << what << ": " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << what << ": " << err;
        EXPECT_NE(err.find("Usage: qv"), std::string::npos) << what << ": " << err;
        EXPECT_EQ(read_file(d.out), "") << what;
        EXPECT_EQ(run.screen, "") << what << ": the terminal is not taken";
        EXPECT_EQ(read_file(d.root + "/TREEBASE.QVD"), kOldTree) << what;
        EXPECT_FALSE(exists(d.cwd_file)) << what;
    }
}

TEST(Startup, InitPrintsTheShellFunctionOfShell) {
    std::string shell_dir = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/tests/linux/")) + "/shell";
    for (const char* args : {"bash", "zsh", "fish", "=bash"}) {
        std::string shell = args[0] == '=' ? args + 1 : args;
        Drive d;
        std::vector<std::string> argv = args[0] == '=' ? std::vector<std::string>{std::string("--init") + args}
                                                      : std::vector<std::string>{"--init", args};
        QvRun run(d, d.root, kXterm, true, 25, 80, argv);
        int status = run.finish();
        ASSERT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), 0) << args;
        std::string want = read_file(shell_dir + "/qv." + shell);
        ASSERT_NE(want, "") << shell;
        EXPECT_EQ(read_file(d.out), want) << args << ": the file of shell/, byte for byte";
        EXPECT_EQ(read_file(d.err), "") << args;
        EXPECT_FALSE(exists(d.root + "/TREEBASE.QVD")) << args;
    }
}

// TEXT is typed on the first screen: Enter then goes to the directory it
// found, as if the keys had been typed.
TEST(Startup, TextIsTypedOnTheFirstScreen) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* cwd;  // after Enter
    } cases[] = {
        {"a name's first letters", {"BE"}, "/BETA"},
        {"a whole name", {"ALPHA"}, "/ALPHA"},
        {"after --, a text beginning with -", {"--", "-NO"}, "/-NOTES"},
        {"with --rescan", {"--rescan", "B"}, "/BETA"},
        {"one that stops matching: the bar stays", {"AX"}, "/ALPHA"},
        {"and the rest starts a new search", {"AXB"}, "/BETA"},
        {"one that matches nothing", {"Q"}, ""},
        {"an empty text", {""}, ""},
    };
    for (const auto& c : cases) {
        Drive d;
        mkdir((d.root + "/-NOTES").c_str(), 0755);
        QvRun run(d, d.root, kXterm, false, 25, 80, c.args);
        ASSERT_TRUE(run.type_and_end("\r")) << c.what << ": " << read_file(d.err);
        EXPECT_EQ(read_file(d.cwd_file), d.root + c.cwd) << c.what;
        EXPECT_EQ(read_file(d.err), "") << c.what;
    }
}

// A tree file that loads is used as it is, with or without a TEXT;
// --rescan deletes it first, so the drive is walked and the file written anew.
TEST(Startup, RescanWalksTheDriveAgainAndATextChangesNothingOfIt) {
    struct Case {
        std::vector<std::string> args;
        bool walked;
    } cases[] = {
        {{}, false},
        {{"BETA"}, false},
        {{"--", "--rescan"}, false},
        {{"--rescan"}, true},
        {{"first", "--rescan"}, true},
    };
    for (const Case& c : cases) {
        std::string what = c.args.empty() ? "no arguments" : c.args[0];
        Drive d;
        write_file(d.root + "/TREEBASE.QVD", kOldTree);
        QvRun run(d, d.root, kXterm, false, 25, 80, c.args);
        ASSERT_TRUE(run.wait_for(kTitle)) << what << ": " << read_file(d.err);
        run.type("\x1b");
        int status = run.finish();
        ASSERT_TRUE(WIFEXITED(status)) << what;
        EXPECT_EQ(WEXITSTATUS(status), 0) << what;
        std::string tree = read_file(d.root + "/TREEBASE.QVD");
        if (c.walked) {
            EXPECT_NE(tree.find("BETA"), std::string::npos) << what << ": the walk's tree file";
            EXPECT_NE(tree.find("ALPHA"), std::string::npos) << what;
            EXPECT_NE(run.screen.find("BETA"), std::string::npos) << what << ": BETA shown";
        } else {
            EXPECT_EQ(tree, kOldTree) << what << ": the tree file is used as it is";
        }
        EXPECT_EQ(read_file(d.cwd_file), d.root) << what;
        EXPECT_EQ(read_file(d.err), "") << what;
        EXPECT_EQ(read_file(d.out), "") << what;
    }
}

// A tree file of an earlier build names directories by upper-case 8.3 names
// and aliases. It is used as it is: an upper-case name finds the directory
// spelled alike but for case, an alias finds none and Enter changes nothing.
TEST(Startup, ATreeFileOfAnEarlierBuildNeverLeadsToAWrongDirectory) {
    // The root, MUSIC, the alias an earlier build gave "Documents", and
    // DOCUMENTS, which two directories are spelled like but for case.
    const std::string old_tree("Q2\x00\x00\x02\\\x00"
                               "\x01\x00\x06MUSIC\x00"
                               "\x01\x00\x09" "DOC~EP9T\x00"
                               "\x01\x00\x0a" "DOCUMENTS\x00", 37);
    const struct {
        const char* what;
        const char* keys;
        const char* cwd;
    } cases[] = {
        {"an upper-case name", "M\r", "/Music"},
        {"an alias", "DOC~\r", ""},
        {"a name two directories are spelled like", "DOCU\r", ""},
    };
    for (const auto& c : cases) {
        Drive d;
        for (const char* dir : {"Music", "Documents", "documents"}) mkdir((d.root + "/" + dir).c_str(), 0755);
        write_file(d.root + "/TREEBASE.QVD", old_tree);
        QvRun run(d, d.root, kXterm);
        ASSERT_TRUE(run.type_and_end(c.keys)) << c.what << ": " << read_file(d.err);
        EXPECT_EQ(read_file(d.cwd_file), d.root + c.cwd) << c.what;
        EXPECT_EQ(read_file(d.root + "/TREEBASE.QVD"), old_tree) << c.what << ": used as it is";
    }
}

// Drives A: and B: keep no tree file: a file of that name there is the
// user's, and --rescan leaves it alone (the drive is walked anyway).
TEST(Startup, RescanOnAFloppyDriveDeletesNothing) {
    Drive d;
    write_file(d.root + "/TREEBASE.QVD", "the user's own file");
    QvRun run(d, d.root, {"QV_DRIVES=A=" + d.root, "TERM=xterm", "LANG=C.UTF-8"}, false, 25, 80,
              {"--rescan"});
    ASSERT_TRUE(run.wait_for(kTitle)) << read_file(d.err);
    run.type("\x1b");
    int status = run.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(d.root + "/TREEBASE.QVD"), "the user's own file");
    EXPECT_NE(run.screen.find("BETA"), std::string::npos) << "the drive was walked";
}

// The drive root that prepare_read_only_root makes read-only in the child.
std::string read_only_root;

// In a mount namespace of the child's own, the drive root becomes a
// read-only bind mount of itself: even root cannot delete in it.
bool prepare_read_only_root() {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(read_only_root.c_str(), read_only_root.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, read_only_root.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

bool can_make_read_only_mounts(const std::string& dir) {
    read_only_root = dir;
    pid_t pid = fork();
    if (pid == 0) _exit(prepare_read_only_root() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A tree file that cannot be deleted would be loaded again: --rescan says so
// and ends before the screen starts, rather than show the old tree.
TEST(Startup, RescanThatCannotDeleteTheTreeFileEndsWithStatus4) {
    Drive d;
    write_file(d.root + "/TREEBASE.QVD", kOldTree);
    if (geteuid() == 0) {
        if (!can_make_read_only_mounts(d.root)) GTEST_SKIP() << "no mount namespaces here";
        QvRun::prepare_child = prepare_read_only_root;
    } else {
        ASSERT_EQ(chmod(d.root.c_str(), 0555), 0);
    }
    QvRun run(d, d.root, kXterm, false, 25, 80, {"--rescan"});
    int status = run.finish();
    QvRun::prepare_child = nullptr;
    chmod(d.root.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    std::string err = read_file(d.err);
    EXPECT_NE(err.find("TREEBASE.QVD"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(run.screen, "");
    EXPECT_EQ(read_file(d.root + "/TREEBASE.QVD"), kOldTree);
    EXPECT_FALSE(exists(d.cwd_file));
}

}  // namespace

#endif
