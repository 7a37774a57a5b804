// The program on a pseudo-terminal: what it needs to start, how it leaves
// the terminal on every way out, and what it hands to the shell.
#include <gtest/gtest.h>

#include <algorithm>

#include "program_run.h"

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

// TEXT is searched for whole, spaces included, in either case: the run
// starts on the nearest directory whose name begins with it, and Enter goes
// there. When no name begins with it, the run ends with status 1 and says so
// on stderr before it takes the terminal: no screen, no directory handed to
// the shell.
TEST(Startup, TextIsSearchedForWhole) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* cwd;  // after Enter; null: no match
    } cases[] = {
        {"a name's first letters", {"BE"}, "/BETA"},
        {"in the other case", {"be"}, "/BETA"},
        {"a whole name", {"ALPHA"}, "/ALPHA"},
        {"with a space, as one text", {"Taxes 2025"}, "/Taxes 2025"},
        {"a text the first name continues is no match for the second", {"Taxes 2"}, "/Taxes 2025"},
        {"a long name", {"my-rust-pro"}, "/my-rust-project"},
        {"Cyrillic, the other case", {"\xd1\x84\xd0\xbe"}, "/\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe"},
        {"after --, a text beginning with -", {"--", "-NO"}, "/-NOTES"},
        {"with --rescan", {"--rescan", "B"}, "/BETA"},
        {"an empty text", {""}, ""},
        {"one that stops matching", {"AX"}, nullptr},
        {"one that matches nothing", {"zebra"}, nullptr},
        {"a space too many", {"Taxes  2025"}, nullptr},
    };
    for (const auto& c : cases) {
        Drive d;
        for (const char* dir : {"/-NOTES", "/Taxes", "/Taxes 2025", "/Pictures", "/Pictures/Camera Roll",
                                "/Pictures/Camera Roll/2025", "/my-rust-project",
                                "/\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe"})
            mkdir((d.root + dir).c_str(), 0755);
        QvRun run(d, d.root, kXterm, false, 25, 80, c.args);
        if (c.cwd == nullptr) {
            int status = run.finish();
            ASSERT_TRUE(WIFEXITED(status)) << c.what;
            EXPECT_EQ(WEXITSTATUS(status), 1) << c.what;
            EXPECT_EQ(read_file(d.err), "qv: no directory name begins with \"" + c.args.back() + "\"\n") << c.what;
            EXPECT_EQ(run.screen.find(kTitle), std::string::npos) << c.what << ": no screen";
            EXPECT_EQ(read_file(d.cwd_file), "") << c.what;
            continue;
        }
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
        int status;  // 1: the text matched nothing
    } cases[] = {
        {{}, false, 0},
        {{"ALPHA"}, false, 0},
        {{"--", "--rescan"}, false, 1},
        {{"--rescan"}, true, 0},
        {{"alpha", "--rescan"}, true, 0},
        {{"first", "--rescan"}, true, 1},
    };
    for (const Case& c : cases) {
        std::string what = c.args.empty() ? "no arguments" : c.args[0] + " " + c.args.back();
        Drive d;
        write_file(d.root + "/TREEBASE.QVD", kOldTree);
        QvRun run(d, d.root, kXterm, false, 25, 80, c.args);
        if (c.status == 0) {
            ASSERT_TRUE(run.wait_for(kTitle)) << what << ": " << read_file(d.err);
            run.type("\x1b");
        }
        int status = run.finish();
        ASSERT_TRUE(WIFEXITED(status)) << what;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << what;
        std::string tree = read_file(d.root + "/TREEBASE.QVD");
        if (c.walked) {
            EXPECT_NE(tree.find("BETA"), std::string::npos) << what << ": the walk's tree file";
            EXPECT_NE(tree.find("ALPHA"), std::string::npos) << what;
            if (c.status == 0) {
                EXPECT_NE(run.screen.find("BETA"), std::string::npos) << what << ": BETA shown";
            }
        } else {
            EXPECT_EQ(tree, kOldTree) << what << ": the tree file is used as it is";
        }
        EXPECT_EQ(read_file(d.cwd_file), c.status == 0 ? d.root : "") << what;
        if (c.status == 0) {
            EXPECT_EQ(read_file(d.err), "") << what;
        }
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

// A tree file of an earlier Linux build gave long names and names beyond
// code page 437 short forms with a tag, and the others in code page 437.
// When a name of such a form names no directory of the drive, the file is
// taken for one of that build and the drive walked again; a real directory
// whose name only looks like such a form keeps the file in use.
TEST(Startup, ATreeFileWithShortFormsOfAnEarlierBuildIsReplaced) {
    auto tree_of = [](const std::vector<std::string>& names) {
        std::string t("Q2\x00\x00\x02\\\x00", 7);
        for (const std::string& n : names) t += std::string("\x01\x00", 2) + (char)(n.size() + 1) + n + '\0';
        return t;
    };
    const struct {
        const char* what;
        std::vector<std::string> dirs;
        std::vector<std::string> in_file;
        bool walked;
        const char* shown;  // a name the screen shows
    } cases[] = {
        {"a short form", {"Music", "Jazz Classics"}, {"Music", "Jazz Cl~wpkp"}, true, "Jazz Classics"},
        {"a name in code page 437", {"Caf\xC3\xA9"}, {"Caf\x82"}, true, "Caf\xC3\xA9"},
        {"a real name of that form", {"Music", "abc~wxyz"}, {"Music", "abc~wxyz"}, false, "abc~wxyz"},
        {"no such form", {"Music", "Jazz Classics"}, {"Music", "Jazz Classics"}, false, "Jazz Classics"},
    };
    for (const auto& c : cases) {
        Drive d;
        for (const std::string& dir : c.dirs) mkdir((d.root + "/" + dir).c_str(), 0755);
        const std::string old_tree = tree_of(c.in_file);
        write_file(d.root + "/TREEBASE.QVD", old_tree);
        QvRun run(d, d.root, kXterm);
        ASSERT_TRUE(run.wait_for(c.shown)) << c.what << ": " << read_file(d.err);
        run.type("\x1b");
        ASSERT_EQ(run.finish(), 0) << c.what;
        const std::string tree = read_file(d.root + "/TREEBASE.QVD");
        if (c.walked) {
            EXPECT_NE(tree, old_tree) << c.what;
            EXPECT_NE(tree.find(c.shown), std::string::npos) << c.what << ": the walk's names";
            EXPECT_NE(tree.find("BETA"), std::string::npos) << c.what << ": the whole drive";
        } else {
            EXPECT_EQ(tree, old_tree) << c.what << ": used as it is";
        }
    }
}

// A tree file as QV.COM writes it in DOSBox on the same folders: the root,
// then each directory's level and name, upper case.
std::string tree_file_of(const std::vector<std::pair<int, std::string>>& dirs) {
    std::string bytes("Q2\x00\x00\x02\\\x00", 7);
    for (const auto& [level, name] : dirs)
        bytes += std::string(1, (char)level) + '\0' + (char)(name.size() + 1) + name + '\0';
    return bytes;
}

// With a tree file in upper case, the bar starts on the directory the run
// started in, whatever the case of its host name (Enter at once lands there),
// and the very name goes before one spelled alike. A host name that looks
// like a short form of an earlier build is entered by its upper-case name
// as well.
TEST(Startup, ATreeFileOfQvComPutsTheBarOnTheStartDirectory) {
    const struct {
        const char* what;
        std::vector<std::pair<int, std::string>> tree;
        std::vector<const char*> dirs;
        const char* start;  // below the root
        const char* keys;
        const char* cwd;
    } cases[] = {
        {"lower-case host names", {{1, "MUSIC"}, {2, "JAZZ"}, {1, "PROJECTS"}}, {"Music", "Music/jazz", "projects"},
         "/Music/jazz", "\r", "/Music/jazz"},
        {"the last directory", {{1, "MUSIC"}, {2, "JAZZ"}, {1, "PROJECTS"}}, {"Music", "Music/jazz", "projects"},
         "/projects", "\r", "/projects"},
        {"the very name before one spelled alike", {{1, "PROJ"}, {1, "proj"}}, {"PROJ", "proj"}, "/proj", "\r",
         "/proj"},
        {"a name like a short form, entered", {{1, "MUSIC"}, {1, "OLD~TEST"}}, {"Music", "old~test"}, "",
         "OL\r", "/old~test"},
    };
    for (const auto& c : cases) {
        Drive d;
        for (const char* dir : c.dirs) mkdir((d.root + "/" + dir).c_str(), 0755);
        write_file(d.root + "/TREEBASE.QVD", tree_file_of(c.tree));
        QvRun run(d, d.root + c.start, kXterm);
        ASSERT_TRUE(run.type_and_end(c.keys)) << c.what << ": " << read_file(d.err);
        EXPECT_EQ(read_file(d.cwd_file), d.root + c.cwd) << c.what;
        EXPECT_EQ(read_file(d.root + "/TREEBASE.QVD"), tree_file_of(c.tree)) << c.what << ": used as it is";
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

}  // namespace

#endif
