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

#include "qv_run.h"

#ifdef QV_BINARY

namespace {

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
        {"Esc", "alpha", "\x1b", "/alpha"},
        {"Enter on the start entry", "alpha", "\r", "/alpha"},
        {"quick search b, then Enter", "", "b\r", "/beta"},
        {"arrows, then Esc", "beta", "\x1bOA\x1bOA\x1b", "/beta"},
    };
    for (const Case& c : cases) {
        Drive d;
        QvRun run(d, d.root + "/" + c.start_in, kXterm);
        // Keys typed before the program waits for one stay in the terminal's
        // buffer until it does, as in the BIOS buffer.
        ASSERT_TRUE(run.wait_for(kTitle)) << c.what << ": " << read_file(d.err);
        run.type(c.keys);
        int status = run.finish();
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.what;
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
        QvRun run(d, d.root + "/alpha", kXterm);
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
    for (const char* option : {"--rescan", "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option << " in\n" << help;
}

// A tree file that loads is used as it is, whatever other arguments say;
// --rescan deletes it first, so the drive is walked and the file written anew.
TEST(Startup, RescanWalksTheDriveAgainAndOtherArgumentsChangeNothing) {
    struct Case {
        std::vector<std::string> args;
        bool walked;
    } cases[] = {
        {{}, false},
        {{"beta", "-x", "--rescan=no"}, false},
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
