// Handing the current directory back to the shell: the cwd file the program
// writes as it ends, and the shell functions that change to it.
#include <algorithm>
#include <sys/wait.h>

#include <cstdio>
#include <tuple>

#include "../../platform/linux/drives/directory_handoff.h"
#include "../../platform/linux/drives/system_calls.h"
#include "drive_fixture.h"

namespace {

using namespace std::string_literals;

const std::string odd_dir = "it's a \"quoted\" dir\nwith a newline\n";

TEST_F(DriveTest, CwdFileHoldsTheHostPathAndNothingElse) {
    mkdirs({"start", odd_dir, odd_dir + "/in", "other dir"});
    start_c("start");
    std::string file = at("handoff");
    touch("handoff", "previous content that is longer than the path");

    ASSERT_EQ(dos_chdir("\\"), 1);
    auto shown = names(list());
    const std::string odd_dos = odd_dir;
    ASSERT_NE(std::find(shown.begin(), shown.end(), odd_dos), shown.end()) << "the odd directory by its name";
    ASSERT_EQ(dos_chdir(("C:\\" + odd_dos + "\\IN").c_str()), 1);
    ASSERT_TRUE(write_cwd_file(file.c_str()));
    EXPECT_EQ(slurp(file), at(odd_dir + "/in"));

    // A file the wrapper did not make yet is created.
    ASSERT_TRUE(write_cwd_file(at("new-file").c_str()));
    EXPECT_EQ(slurp(at("new-file")), at(odd_dir + "/in"));

    // Back where it started: the starting directory.
    ASSERT_EQ(dos_chdir("C:\\START"), 1);
    ASSERT_TRUE(write_cwd_file(file.c_str()));
    EXPECT_EQ(slurp(file), at("start"));
}

TEST_F(DriveTest, CwdFileRefusesWhatIsNotAPlainFile) {
    mkdirs({"d"});
    touch("target", "untouched");
    ASSERT_EQ(symlink(at("target").c_str(), at("link").c_str()), 0);
    start_c();
    EXPECT_FALSE(write_cwd_file(at("link").c_str()));
    EXPECT_EQ(slurp(at("target")), "untouched");
    EXPECT_FALSE(write_cwd_file(at("d").c_str()));
    EXPECT_FALSE(write_cwd_file(at("missing/file").c_str()));
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(write_cwd_file(at("fifo").c_str())) << "and does not block";
    EXPECT_FALSE(write_cwd_file(""));
    EXPECT_FALSE(write_cwd_file(nullptr));
}

TEST_F(DriveTest, CwdFileOfAStartOffTheDrivesIsTheStartingDirectory) {
    // The working directory lies on no drive: ending at the drive's start
    // hands back the real starting directory, so the shell stays put.
    mkdirs({"drive", "drive/sub", "elsewhere"});
    std::string drive_table = "C=" + at("drive");
    ASSERT_TRUE(start(drive_table.c_str(), at("elsewhere")));
    ASSERT_TRUE(write_cwd_file(at("f").c_str()));
    EXPECT_EQ(slurp(at("f")), at("elsewhere"));
    ASSERT_EQ(dos_chdir("SUB"), 1);
    ASSERT_TRUE(write_cwd_file(at("f").c_str()));
    EXPECT_EQ(slurp(at("f")), at("drive/sub"));
}

// A hand-off that cannot be written whole leaves the file empty: a path cut
// short can name another directory (here the drive's root, then a sibling
// whose name begins alike), which the shell would change to.
TEST_F(DriveTest, CwdFileThatCannotBeWrittenWholeIsLeftEmpty) {
    mkdirs({"ab", "abc", "abc/d"});
    struct Case {
        const char* what;
        const char* dir;
        size_t cut;  // bytes of the path that go out before the disk is full
    } cases[] = {
        {"cut at the root", "C:\\ABC\\D", 0},
        {"cut within a name", "C:\\ABC\\D", 2},
        {"nothing goes out", "C:\\ABC", (size_t)-1},
    };
    static size_t left;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_c();
        ASSERT_EQ(dos_chdir(c.dir), 1);
        std::string file = at("handoff");
        touch("handoff", "previous");
        const std::string path = current_host_dir();
        left = c.cut == (size_t)-1 ? 0 : base.size() + (c.cut == 0 ? 0 : 1 + c.cut);
        system_calls.write = [](int fd, const void* data, size_t n) -> ssize_t {
            if (left == 0) {
                errno = ENOSPC;
                return -1;
            }
            size_t now = n < left ? n : left;
            left -= now;
            return real_system_calls.write(fd, data, now);
        };
        bool ok = write_cwd_file(file.c_str());
        system_calls = real_system_calls;
        EXPECT_FALSE(ok);
        EXPECT_EQ(slurp(file), "") << "of " << path;
    }
}

// Where the last change of directory asked for failed, the run did not end
// where it was asked to go: the shell stays in the directory it started in.
// A walk leaves the drive in its root; the change back is what fails here.
TEST_F(DriveTest, CwdFileAfterAFailedChangeIsTheStartingDirectory) {
    mkdirs({"start", "other"});
    start_c("start");
    const std::string file = at("handoff");
    struct Step {
        const char* change;
        int done;
        std::string handed;
    } steps[] = {
        {"\\", 1, at("")},
        {"C:\\GONE", 0, at("start")},
        {"C:\\OTHER", 1, at("other")},
        {"C:\\OTHER\\GONE", 0, at("start")},
        {"C:\\START", 1, at("start")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.change);
        EXPECT_EQ(dos_chdir(s.change), s.done);
        ASSERT_TRUE(write_cwd_file(file.c_str()));
        EXPECT_EQ(slurp(file), s.handed);
    }
}

// Where the working directory cannot be learnt (it was removed, or a folder
// above it cannot be read), the run starts in the drive's root; ending there
// hands nothing over, so that the shell stays where it is, while a
// directory chosen is handed over as ever.
TEST_F(DriveTest, CwdFileOfAnUnknownStartHandsOverOnlyAChosenDirectory) {
    mkdirs({"start", "other"});
    const std::string file = at("handoff");
    touch("handoff", "previous");
    system_calls.getcwd = [](char*, size_t) -> char* {
        errno = ENOENT;
        return nullptr;
    };
    start_c("start");
    system_calls = real_system_calls;
    EXPECT_EQ(cwd(), "C:\\");
    ASSERT_TRUE(write_cwd_file(file.c_str()));
    EXPECT_EQ(slurp(file), "");
    ASSERT_EQ(dos_chdir("C:\\OTHER"), 1);
    ASSERT_TRUE(write_cwd_file(file.c_str()));
    EXPECT_EQ(slurp(file), at("other"));
}

// ------------------------------------------------------ shell functions ----

std::string source_dir() {
    std::string f = __FILE__;
    return f.substr(0, f.rfind("/tests/linux/"));
}

// The program, whose --init gives the functions.
#ifdef QV_BINARY
const std::string kQv = QV_BINARY;
#else
const std::string kQv;
#endif

bool have_shell(const std::string& sh) {
    return system(("command -v " + sh + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The shell, and whether its function is sourced from shell/ or taken from
// qv --init.
class ShellWrapper : public DriveTest, public ::testing::WithParamInterface<std::tuple<const char*, bool>> {
protected:
    const char* shell() const { return std::get<0>(GetParam()); }
    bool runnable() const { return have_shell(shell()) && (!std::get<1>(GetParam()) || !kQv.empty()); }
    // The shell's command that defines the qv function.
    std::string define_function() const {
        std::string sh = shell();
        if (!std::get<1>(GetParam())) return (sh == "fish" ? "source " : ". ") + quote(source_dir() + "/shell/qv." + sh);
        std::string init = quote(kQv) + " --init " + sh;
        return sh == "fish" ? init + " | source" : "eval \"$(" + init + ")\"";
    }

    // Runs the shell's qv function, with the arguments args (written as
    // the shell reads them), against a fake program that writes `writes`
    // into QV_CWD_FILE, keeps its arguments in the file "args" (each ended
    // by a zero byte) and exits with 3. Returns the shell's directory
    // afterwards; status gets the function's status.
    std::string run(const std::string& writes, bool via_path, int* status,
                    const std::string& args = "") {
        std::string sh = shell();
        mkdirs({"bin", "tmp"});
        touch("bin/qv", "#!/bin/sh\n"
                        "[ -n \"$QV_CWD_FILE\" ] && [ -f \"$QV_CWD_FILE\" ] || exit 9\n"
                        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > " + quote(at("args")) + "\n"
                        "printf '%s' \"$FAKE_DIR\" > \"$QV_CWD_FILE\"\nexit 3\n");
        chmod(at("bin/qv").c_str(), 0755);
        touch("dir-value", writes);
        std::string script;
        if (sh == "fish") {
            script = define_function() + "; cd " + quote(at("start")) +
                     "; qv " + args + "; set -l st $status; printf '%s' $st > " + quote(at("status")) +
                     "; pwd > " + quote(at("pwd"));
        } else {
            script = define_function() + "; cd " + quote(at("start")) +
                     "; qv " + args + "; st=$?; printf '%s' $st > " + quote(at("status")) +
                     "; pwd > " + quote(at("pwd"));
        }
        // $(...) would drop the newlines the path ends with: keep them.
        std::string cmd = "unset QV_BIN; d=$(cat " + quote(at("dir-value")) + "; printf x); FAKE_DIR=${d%x} TMPDIR=" +
                          quote(at("tmp")) + " " +
                          (via_path ? "PATH=" + quote(at("bin")) + ":$PATH" : "QV_BIN=" + quote(at("bin/qv"))) +
                          " " + sh + " -c " + quote(script) + " </dev/null";
        int rc = system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(rc)) << cmd;
        *status = std::stoi("0" + slurp(at("status")));
        std::string pwd = slurp(at("pwd"));
        if (!pwd.empty() && pwd.back() == '\n') pwd.pop_back();
        // The private temporary file is gone.
        EXPECT_TRUE(std::filesystem::is_empty(at("tmp"))) << sh;
        return pwd;
    }
};

TEST_P(ShellWrapper, ChangesToTheDirectoryTheProgramLeaves) {
    if (!runnable()) GTEST_SKIP() << shell() << " or qv is not there";
    mkdirs({"start", odd_dir, "target dir"});
    touch("a-file");
    struct {
        std::string writes;
        std::string ends_in;
        bool via_path;
    } cases[] = {
        {at(odd_dir), at(odd_dir), false},
        {at("target dir"), at("target dir"), true},
        {"", at("start"), false},
        {at("a-file"), at("start"), false},
        {at("missing"), at("start"), true},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(at("bin"));
        std::filesystem::remove_all(at("tmp"));
        int status = -1;
        EXPECT_EQ(run(c.writes, c.via_path, &status), c.ends_in) << shell() << " wrote " << c.writes;
        EXPECT_EQ(status, 3) << "the program's status is the function's";
    }
}

TEST_P(ShellWrapper, PassesItsArgumentsOn) {
    if (!runnable()) GTEST_SKIP() << shell() << " or qv is not there";
    mkdirs({"start"});
    const struct {
        std::string args;  // as typed in the shell
        std::string got;   // as the program receives them, each ended by a zero byte
    } cases[] = {
        {"", ""},
        {"--rescan", "--rescan\0"s},
        {"proj", "proj\0"s},
        {"-- -x", "--\0-x\0"s},
        {"--help 'two words' '' '*'", "--help\0two words\0\0*\0"s},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(at("bin"));
        std::filesystem::remove_all(at("tmp"));
        int status = -1;
        run("", false, &status, c.args);
        EXPECT_EQ(status, 3) << shell() << " " << c.args;
        EXPECT_EQ(slurp(at("args")), c.got) << shell() << " " << c.args;
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellWrapper,
                         ::testing::Combine(::testing::Values("bash", "zsh", "fish"), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_init" : "_sourced");
                         });

}  // namespace
