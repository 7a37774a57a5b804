// The host drives: the drive table, path resolution inside a drive's root,
// symbolic links, foreign file systems, find order and nesting.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "../../platform/linux/drives/directory_handoff.h"
#include "../../platform/linux/drives/drive_table.h"
#include "../../platform/linux/drives/file_services.h"
#include "../../platform/linux/drives/system_calls.h"
#include "drive_fixture.h"

namespace {

// ---------------------------------------------------------- drive table ----

TEST_F(DriveTest, DrivesTableSyntax) {
    // "missing" is named in a row below but not made here, so that row is refused for want of the
    // directory, while "file" exists and is refused for its type.
    mkdirs({"a", "b"});
    touch("file");
    struct {
        std::string drive_table;
        bool ok;
        const char* error;  // part of the message when refused
    } cases[] = {
        {"C=" + at("a"), true, ""},
        {"C=" + at("a") + ";D=" + at("b"), true, ""},
        {"C=" + at("a") + ";D=" + at("b") + ";", true, ""},
        {"a=" + at("a"), true, ""},
        {"", false, "QV_DRIVES"},
        {";", false, "QV_DRIVES"},
        {"C=" + at("a") + ";;D=" + at("b"), false, "QV_DRIVES"},
        {"C" + at("a"), false, "LETTER=/absolute/path"},
        {"1=" + at("a"), false, "LETTER=/absolute/path"},
        {"CD=" + at("a"), false, "LETTER=/absolute/path"},
        {"C=relative/path", false, "LETTER=/absolute/path"},
        {"C=", false, "LETTER=/absolute/path"},
        {"C=" + at("a") + ";C=" + at("b"), false, "given twice"},
        {"C=" + at("missing"), false, "No such file"},
        {"C=" + at("file"), false, "Not a directory"},
        // Control characters of the table are shown, not sent to the terminal.
        {"\n", false, "\"\\n\" is not"},
        {"C=" + at("a") + "\n\x1b[2J", false, "\\n\\x1B[2J"},
    };
    for (const auto& c : cases) {
        // A new string for each row keeps a message left by an earlier row from satisfying the
        // checks of this one.
        std::string e;
        EXPECT_EQ(start(c.drive_table.c_str(), base, &e), c.ok) << c.drive_table << ": " << e;
        if (!c.ok) {
            EXPECT_NE(e.find(c.error), std::string::npos) << c.drive_table << ": " << e;
            // Each refused row is checked, not just the two with control characters: the message
            // must hold the two characters backslash and n in place of a raw line feed.
            EXPECT_EQ(e.find('\n'), std::string::npos) << "one line: " << e;
            EXPECT_EQ(e.find('\x1b'), std::string::npos) << "no escape sequence: " << e;
        }
    }
}

TEST_F(DriveTest, DefaultIsHomeAndSlash) {
    mkdirs({"home", "home/me", "home/me/work"});
    // The null table below selects the default drives, which take C: from HOME. With HOME at
    // home/me and the start in home/me/work, what is left below the root is "work", hence C:\work.
    setenv("HOME", at("home/me").c_str(), 1);
    ASSERT_TRUE(start(nullptr, at("home/me/work")));
    EXPECT_EQ(cwd(), "C:\\work");
    EXPECT_EQ(current_host_dir(), at("home/me/work"));
    // As in DOS, a change of directory with a drive letter sets that drive's own directory and
    // does not select the drive, so the call succeeds while C: stays current.
    ASSERT_EQ(dos_chdir("D:\\"), 1);
    EXPECT_EQ(cwd(), "C:\\work") << "changing D: leaves the current drive";
    // Outside the home directory the working directory is on D:.
    ASSERT_TRUE(start(nullptr, base));
    // Drives count from 0 for A:, so 3 is D:. HOME is still home/me here, and base lies above it,
    // so C: cannot hold the working directory.
    EXPECT_EQ(dos_get_drive(), 3);
    EXPECT_EQ(current_host_dir(), base);
}

TEST_F(DriveTest, DefaultHomeFromPasswordFileWhenHomeUnset) {
    struct passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    char real[PATH_MAX];
    // The home directory is resolved first because current_host_dir answers with real paths. The
    // second test reads the buffer only when realpath has filled it; a home of "/" would be the
    // same directory as the root of D:.
    if (realpath(pw->pw_dir, real) == nullptr || std::string(real) == "/")
        GTEST_SKIP() << "no home directory of its own here";
    unsetenv("HOME");
    std::string e;
    ASSERT_TRUE(start(nullptr, real, &e)) << e;
    EXPECT_EQ(cwd(), "C:\\");
    EXPECT_EQ(current_host_dir(), real);
}

TEST_F(DriveTest, LongestRootHoldingTheWorkingDirectoryIsCurrent) {
    mkdirs({"outer", "outer/inner", "outer/inner/deep", "outerx"});
    // From outer/inner/deep, E: matches with "outer", while D: and F: match with the longer
    // "outer/inner". D: wins over F: by its letter, and "deep" is what remains below its root.
    std::string drive_table = "E=" + at("outer") + ";D=" + at("outer/inner") + ";C=" + at("outerx") + ";F=" + at("outer/inner");
    ASSERT_TRUE(start(drive_table.c_str(), at("outer/inner/deep")));
    EXPECT_EQ(cwd(), "D:\\deep") << "longest root, lowest letter of equal roots";
    EXPECT_EQ(drives_notice(), "");
    // Every other drive starts at its root and keeps its own directory.
    ASSERT_EQ(dos_chdir("E:\\INNER\\DEEP"), 1);
    EXPECT_EQ(cwd(), "D:\\deep");
    // E: was just put in E:\INNER\DEEP, so this leaves it in E:\INNER. The next call has no drive
    // letter and therefore moves D:, the current drive, and not E:.
    ASSERT_EQ(dos_chdir("E:.."), 1);
    ASSERT_EQ(dos_chdir("\\"), 1);
    EXPECT_EQ(cwd(), "D:\\");
    // The first "E:DEEP" enters INNER\DEEP. The same words then fail, since DEEP has no DEEP below
    // it, which shows that the first call really moved E:.
    ASSERT_EQ(dos_chdir("E:DEEP"), 1) << "relative to E:'s own directory, E:\\INNER";
    EXPECT_EQ(dos_chdir("E:DEEP"), 0) << "E: is in E:\\INNER\\DEEP now";
    // The two ".." climb from INNER\DEEP exactly to the root, and the path goes down again from
    // there. Touching the root is allowed; only a step above it is refused.
    ASSERT_EQ(dos_chdir("E:\\INNER\\DEEP\\..\\..\\INNER\\DEEP"), 1);
    // "outerx" shares a prefix with "outer" but does not lie below it.
    ASSERT_TRUE(start(drive_table.c_str(), at("outerx")));
    EXPECT_EQ(cwd(), "C:\\");
}

TEST_F(DriveTest, WorkingDirectoryOnNoDriveStartsAtLowestRoot) {
    mkdirs({"x", "y", "elsewhere", "else\nwhere\x1b[2J"});
    // Q: is given before G:, so starting on G: shows that the letter decides and not the order in
    // the table. "elsewhere" lies below neither root.
    std::string drive_table = "Q=" + at("y") + ";G=" + at("x");
    ASSERT_TRUE(start(drive_table.c_str(), at("elsewhere")));
    EXPECT_EQ(cwd(), "G:\\");
    EXPECT_NE(drives_notice().find("on no drive"), std::string::npos) << drives_notice();
    // A directory name's control characters are shown, not sent.
    ASSERT_TRUE(start(drive_table.c_str(), at("else\nwhere\x1b[2J")));
    EXPECT_NE(drives_notice().find("else\\nwhere\\x1B[2J is on no drive"), std::string::npos)
        << drives_notice();
}

// --------------------------------------------------------- resolution ----

TEST_F(DriveTest, PathsNeverLeaveTheRoot) {
    // "secret" is a real directory beside the root. A path that climbed out would therefore find
    // it, and its refusal cannot be put down to a missing name.
    mkdirs({"root", "root/a", "root/a/b", "secret"});
    std::string drive_table = "C=" + at("root");
    // Each row starts in C:\a\b. A refused path must leave that directory as it was, with no part
    // of the path applied: "..\..\.." could take two steps up to the root, but the third would
    // leave it, so the answer is 0 and the drive stays in C:\a\b.
    struct {
        const char* path;
        int ok;
        const char* after;
    } cases[] = {
        {"..", 1, "C:\\a"},
        {"..\\..", 1, "C:\\"},
        {"..\\..\\..", 0, "C:\\a\\b"},
        {"../../..", 0, "C:\\a\\b"},
        {"C:\\..", 0, "C:\\a\\b"},
        {"\\..\\SECRET", 0, "C:\\a\\b"},
        {"C:\\A\\..\\..\\SECRET", 0, "C:\\a\\b"},
        {"..\\..\\..\\SECRET", 0, "C:\\a\\b"},
        {"C:/a/../..", 0, "C:\\a\\b"},
        {"\\", 1, "C:\\"},
        {"/", 1, "C:\\"},
        {"C:\\", 1, "C:\\"},
        {"C:\\A\\B\\..\\..", 1, "C:\\"},
        {"c:\\a\\b", 1, "C:\\a\\b"},
        {"C:/A/B", 1, "C:\\a\\b"},
        {".", 1, "C:\\a\\b"},
        {"C:", 1, "C:\\a\\b"},
        {"", 1, "C:\\a\\b"},
        {"\\A\\.\\B", 1, "C:\\a\\b"},
        // Names as a stale or forged tree file may give them.
        {"C:\\\\", 0, "C:\\a\\b"},
        {"C:\\A\\\\B", 0, "C:\\a\\b"},
        {"C:\\A\\", 0, "C:\\a\\b"},
        {"C:\\...", 0, "C:\\a\\b"},
        {"C:\\A\\B:", 0, "C:\\a\\b"},
        {"C:\\" "SECRET", 0, "C:\\a\\b"},
        {"C:\\A\\B\\NOTHERE", 0, "C:\\a\\b"},
        {"Z:\\", 0, "C:\\a\\b"},
        {"1:\\", 0, "C:\\a\\b"},
    };
    for (const auto& c : cases) {
        // Starting afresh for each row undoes the move of the row before; otherwise the relative
        // paths would be resolved from wherever that one ended.
        ASSERT_TRUE(start(drive_table.c_str(), at("root/a/b")));
        EXPECT_EQ(dos_chdir(c.path), c.ok) << c.path;
        EXPECT_EQ(cwd(), c.after) << c.path;
        std::string host = current_host_dir();
        // Only the leading part, as long as the root's path, is compared, so this holds at the
        // root itself as well as below it.
        EXPECT_EQ(host.compare(0, at("root").size(), at("root")), 0) << c.path << " -> " << host;
    }
}

// Makes a chain of depth directories named name below the directory top, one
// in the other, by descriptors: its host path may pass PATH_MAX.
void make_chain(const std::string& top, const std::string& name, int depth) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && fd >= 0; i++) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0) << i;
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    close(fd);
}

// A directory whose DOS path or host path, with its zero byte, would not fit
// the host's PATH_MAX is not entered: the change of directory fails with
// "path not found" and leaves the current directory, while every directory
// above it can be entered. Below a root longer than "C:", the host path
// passes the limit first. Started inside such a directory, the drive goes
// as far as it can and says so.
TEST_F(DriveTest, ADirectoryPastTheHostsPathLimitCannotBeEntered) {
    static_assert(DOS_PATH_MAX == PATH_MAX, "the host's limit");
    const struct {
        const char* what;
        std::string host;
    } cases[] = {
        {"names of one byte", ":"},
        {"long names", "a long directory name"},
        {"8.3 names", "DIRNAMEX"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = at("r" + std::to_string(n++));
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        make_chain(root, c.host, 1);
        const std::string drive_table = "C=" + root;
        ASSERT_TRUE(start(drive_table.c_str(), root));
        std::vector<std::string> found = names(list());
        ASSERT_EQ(found.size(), 1u);
        const std::string dos = found[0];
        // The deepest level both paths allow: "C:" and "\NAME" a level; the
        // root's host path and "/name" a level.
        const size_t deepest = std::min((DOS_PATH_MAX - 1 - 2) / (dos.size() + 1),
                                        (DOS_PATH_MAX - 1 - root.size()) / (c.host.size() + 1));
        make_chain(root + "/" + c.host, c.host, (int)deepest + 1);
        ASSERT_TRUE(start(drive_table.c_str(), root));
        std::string path = "C:";
        for (size_t level = 1; level <= deepest; level++) {
            path += "\\" + dos;
            ASSERT_EQ(dos_chdir(dos.c_str()), 1) << level;
        }
        EXPECT_EQ(cwd(), path);
        EXPECT_EQ(current_host_dir().size(), root.size() + deepest * (c.host.size() + 1));
        EXPECT_EQ(names(list()), std::vector<std::string>({".", "..", dos})) << "the next is listed";
        EXPECT_EQ(dos_chdir(dos.c_str()), 0);
        EXPECT_EQ(dos_extended_error(), DOS_ERROR_PATH_NOT_FOUND);
        EXPECT_EQ(dos_chdir((path + "\\" + dos).c_str()), 0);
        EXPECT_EQ(cwd(), path);
        char small[40];
        EXPECT_EQ(dos_get_cwd(small, sizeof small), 0);

        // Started inside the directory past the limit, reached step by step.
        ASSERT_EQ(chdir(root.c_str()), 0);
        for (size_t level = 0; level <= deepest; level++) ASSERT_EQ(chdir(c.host.c_str()), 0) << level;
        setenv("QV_DRIVES", drive_table.c_str(), 1);
        std::string error;
        ASSERT_TRUE(drives_init(&error)) << error;
        EXPECT_NE(drives_notice().find("too long a path"), std::string::npos) << drives_notice();
        EXPECT_LE(cwd().size(), path.size());
        EXPECT_EQ(path.compare(0, cwd().size(), cwd()), 0) << "on the way there";
        ASSERT_EQ(chdir(base.c_str()), 0);
        dos_files_reset();
    }
    // Trees past PATH_MAX, which a removal by path cannot take.
    ASSERT_EQ(system(("rm -rf '" + base + "'/r*").c_str()), 0);
}

TEST_F(DriveTest, GetCwdNeedsRoomForTheZeroByte) {
    mkdirs({"ab", "ab/cd"});
    start_c("ab/cd");
    // The answer has neither the drive letter nor a leading backslash: "ab\cd" is 5 characters,
    // and the zero byte makes 6. A buffer of 5 would hold the characters alone and is refused. At
    // the root the answer is empty, so 1 byte is enough.
    char buf[6];
    ASSERT_EQ(dos_get_cwd(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "ab\\cd");
    EXPECT_EQ(dos_get_cwd(buf, 5), 0);
    ASSERT_EQ(dos_chdir("\\"), 1);
    ASSERT_EQ(dos_get_cwd(buf, 1), 1);
    EXPECT_STREQ(buf, "");
}

// Every directory is named by its host name, exact bytes; an upper-case 8.3
// name, as a QV.COM tree file gives it, also finds the one directory spelled
// alike but for case.
TEST_F(DriveTest, NamesResolveBackToTheirHostDirectory) {
    const std::string nfc = "Caf\xC3\xA9", nfd = "Cafe\xCC\x81", cyrillic = "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE";
    const std::string long255(255, 'n'), bad = "bad\xFFname";
    const std::vector<std::string> hosts = {"Documents", "src", "SRC", "Music", "Jazz Classics", "Jazz Classical",
                                            nfc, nfd, cyrillic, "a:b", "plain", "abc~wxyz", "Taxes 2025",
                                            long255, bad};
    mkdirs(hosts);
    start_c();
    std::vector<std::string> shown = names(list());
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> sorted = hosts;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shown, sorted);
    for (const std::string& host : hosts) {
        ASSERT_EQ(dos_chdir("\\"), 1);
        ASSERT_EQ(dos_chdir(("\\" + host).c_str()), 1) << host;
        EXPECT_EQ(current_host_dir(), at(host)) << host;
        // The name is what get current directory answers.
        EXPECT_EQ(cwd(), "C:\\" + host);
    }

    // Names as a tree file may give them: the directory they name, or no
    // change at all.
    const struct {
        std::string path;
        std::string lands;  // the host directory, "" for no change
        std::string cwd;
    } cases[] = {
        {"\\MUSIC", "Music", "C:\\Music"},              // upper case, as QV.COM writes it
        {"\\PLAIN", "plain", "C:\\plain"},
        {"\\SRC", "SRC", "C:\\SRC"},                    // exact before case ignored
        {"\\src", "src", "C:\\src"},
        {"\\Src", "", ""},                                // not exact, not upper-case 8.3
        {"C:\\documents", "", ""},
        {"\\JAZZ CLASSICS", "", ""},                      // no 8.3 name
        {"\\Jazz Cl~wpkp", "", ""},                       // a short form of an earlier build
        {"\\Jazz Cl", "", ""},
        {"\\CAF\x90", "", ""},
        {"\\" + nfc, nfc, "C:\\" + nfc},                 // composed and decomposed apart
        {"\\" + nfd, nfd, "C:\\" + nfd},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(dos_chdir("\\plain"), 1);
        EXPECT_EQ(dos_chdir(c.path.c_str()), c.lands.empty() ? 0 : 1) << c.path;
        EXPECT_EQ(current_host_dir(), at(c.lands.empty() ? "plain" : c.lands)) << c.path;
        EXPECT_EQ(cwd(), c.lands.empty() ? "C:\\plain" : c.cwd) << c.path;
    }

    // One removed since leaves its name to nothing.
    ASSERT_EQ(rmdir(at("Jazz Classical").c_str()), 0);
    ASSERT_EQ(dos_chdir("\\"), 1);
    EXPECT_EQ(dos_chdir("\\Jazz Classical"), 0);
    EXPECT_EQ(cwd(), "C:\\");
}

// -------------------------------------------------------- symbolic links ----

// A name holding a backslash would be two names in a DOS path, and lead
// into another directory ("a\b" into a/b): it is left out of the listing.
TEST_F(DriveTest, ANameHoldingABackslashIsLeftOut) {
    mkdirs({"a", "a/b", "a\\b", "a\\b/inside", "c"});
    start_c();
    std::vector<std::string> shown = names(list());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "c"}));
}

TEST_F(DriveTest, SymbolicLinksAreNeverDirectoriesNorFollowed) {
    mkdirs({"root", "root/inside", "outside"});
    touch("outside/secret", "s");
    ASSERT_EQ(symlink(at("root/inside").c_str(), at("root/to_in").c_str()), 0);
    ASSERT_EQ(symlink(at("outside").c_str(), at("root/to_out").c_str()), 0);
    ASSERT_EQ(symlink("..", at("root/inside/up").c_str()), 0);
    ASSERT_EQ(symlink(at("outside/secret").c_str(), at("root/SECRET").c_str()), 0);
    std::string drive_table = "C=" + at("root");
    ASSERT_TRUE(start(drive_table.c_str(), at("root")));
    auto found = list();
    EXPECT_TRUE(is_dir_entry(found, "inside"));
    EXPECT_FALSE(is_dir_entry(found, "to_in"));
    EXPECT_FALSE(is_dir_entry(found, "to_out"));
    for (const char* p : {"TO_IN", "TO_OUT", "\\TO_OUT", "C:\\INSIDE\\UP", "INSIDE\\UP\\TO_OUT"}) {
        EXPECT_EQ(dos_chdir(p), 0) << p;
        EXPECT_EQ(cwd(), "C:\\") << p;
    }
    EXPECT_FALSE(is_dir_entry((dos_chdir("INSIDE"), list()), "up"));
    // Files behind links are neither read nor written.
    EXPECT_EQ(dos_open_read("\\SECRET"), -1);
    EXPECT_EQ(dos_open_read("\\TO_OUT\\SECRET"), -1);
    EXPECT_EQ(dos_create("\\SECRET"), -1);
    EXPECT_EQ(slurp(at("outside/secret")), "s");
}

TEST_F(DriveTest, RootsAndWorkingDirectoryAreTheRealPaths) {
    mkdirs({"root", "root/real"});
    ASSERT_EQ(symlink(at("root/real").c_str(), at("root/link").c_str()), 0);
    ASSERT_EQ(symlink(at("root").c_str(), at("rootlink").c_str()), 0);
    // The root is given through one link, with a slash at the end, and the working directory
    // through another. Compared as spelled, ".../root/link" does not lie below ".../rootlink";
    // only once both are resolved does root/real fall under root.
    std::string drive_table = "C=" + at("rootlink") + "/";
    ASSERT_TRUE(start(drive_table.c_str(), at("root/link")));
    EXPECT_EQ(cwd(), "C:\\real");
    EXPECT_EQ(current_host_dir(), at("root/real"));
}

// Reads that report the type of each entry as the table says, by name, and
// DT_UNKNOWN for the others; looks at the entry "gone" find it gone.
const std::map<std::string, unsigned char>* reported_types = nullptr;
ssize_t read_reporting_types(int fd, void* buffer, size_t size) {
    ssize_t n = real_system_calls.getdents64(fd, buffer, size);
    // At the end of the directory n is 0 and on an error it is -1. Either way the loop is skipped
    // and the result is passed on as it came.
    for (ssize_t at = 0; at < n;) {
        struct dirent64* d = (struct dirent64*)((char*)buffer + at);
        auto it = reported_types->find(d->d_name);
        d->d_type = it == reported_types->end() ? (unsigned char)DT_UNKNOWN : it->second;
        // Entries vary in length with their names, so the step to the next one is the length each
        // entry states for itself.
        at += d->d_reclen;
    }
    return n;
}
int look_gone(int dir, const char* name, struct stat* st, int flags) {
    if (std::strcmp(name, "gone") != 0) return real_system_calls.fstatat(dir, name, st, flags);
    errno = ENOENT;
    return -1;
}

// An entry whose type a read leaves unknown is looked at, without following
// a symbolic link; one gone meanwhile is no directory. A type the read gives
// is trusted.
TEST_F(DriveTest, UnknownEntryTypesAreLookedAtWithoutFollowingLinks) {
    // "said link" is in truth a directory and "said dir" a plain file. Their reported types
    // contradict the disk, so the result shows whether the answer came from the read or from a
    // look at the entry.
    mkdirs({"dir", "gone", "said link"});
    touch("file");
    touch("said dir");
    ASSERT_EQ(symlink(at("dir").c_str(), at("link").c_str()), 0);
    const std::map<std::string, unsigned char> types = {{"said link", DT_LNK}, {"said dir", DT_DIR}};
    // The replaced call has the fixed parameters of getdents64, so the table of types can reach it
    // only through this pointer. The map has to outlive the reads made with it.
    reported_types = &types;
    system_calls.getdents64 = read_reporting_types;
    system_calls.fstatat = look_gone;
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    Listing listing;
    bool read = read_entries(fd, &listing);
    close(fd);
    // The real calls are put back and the descriptor is closed before the result is asserted,
    // because a failed ASSERT leaves the function at once.
    system_calls = real_system_calls;
    ASSERT_TRUE(read);
    std::map<std::string, bool> is_dir;
    for (const ListEntry& e : listing.entries) is_dir[listing.host(e)] = (e.attr & DOS_ATTR_DIRECTORY) != 0;
    // The whole map is compared, so a "." or ".." delivered by read_entries would fail the test
    // too. Keying by host name makes the order of the entries irrelevant.
    EXPECT_EQ(is_dir, (std::map<std::string, bool>{{"dir", true}, {"file", false}, {"link", false},
                                                   {"gone", false}, {"said link", false}, {"said dir", true}}));
}

// ---------------------------------------------------- foreign file system ----

TEST_F(DriveTest, AnotherFileSystemIsShownButAppearsEmpty) {
    struct stat root_st, proc_st;
    ASSERT_EQ(stat("/", &root_st), 0);
    // Differing device numbers mean that /proc is a mount of its own. Without that there is no
    // border to test, so the test is skipped.
    if (stat("/proc/self", &proc_st) != 0 || proc_st.st_dev == root_st.st_dev)
        GTEST_SKIP() << "no /proc on its own file system here";
    ASSERT_TRUE(start("C=/", "/"));
    EXPECT_TRUE(is_dir_entry(list(), "proc"));
    ASSERT_EQ(dos_chdir("C:\\PROC"), 1);
    EXPECT_EQ(names(list()), (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(dos_chdir("SELF"), 0);
    EXPECT_EQ(dos_chdir("C:\\PROC\\SELF"), 0);
    EXPECT_EQ(dos_open_read("C:\\PROC\\VERSION"), -1);
    EXPECT_EQ(cwd(), "C:\\proc");
    // Started inside it, the drive stops at the mount point.
    ASSERT_TRUE(start("C=/", "/proc/self"));
    EXPECT_EQ(cwd(), "C:\\proc");
    EXPECT_NE(drives_notice(), "");
    // A drive whose root is the other file system reads it as usual.
    ASSERT_TRUE(start("C=/;P=/proc", "/"));
    ASSERT_EQ(dos_chdir("P:\\SELF"), 0) << "a link on /proc";
    // /proc has a real directory named after each process id, so the test's own id is certain to
    // be there, and unlike "self" it is no link.
    std::string pid = std::to_string(getpid());
    ASSERT_EQ(dos_chdir(("P:\\" + pid).c_str()), 1);
}

// ------------------------------------------------------------- searches ----

TEST_F(DriveTest, FindDeliversTheHostOrderWithDotsFirstBelowTheRoot) {
    mkdirs({"sub"});
    for (const char* n : {"zeta", "alpha", "mid", "b.txt", "q"}) touch(std::string("sub/") + n);
    mkdirs({"sub/dir2", "sub/dir1"});
    // The order the host gives, independently of the drive code.
    auto host_order = [&](const std::string& dir) {
        std::vector<std::string> v;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                v.push_back(e->d_name);
        closedir(d);
        return v;
    };
    // The drive must give the dots first and then the host's own order, unsorted. The comparison
    // relies on the directory staying unchanged between the two readings.
    start_c("sub");
    std::vector<std::string> want = {".", ".."};
    for (const auto& s : host_order(at("sub"))) want.push_back(s);
    auto found = list();
    EXPECT_EQ(names(found), want);
    EXPECT_TRUE(is_dir_entry(found, "."));
    EXPECT_TRUE(is_dir_entry(found, ".."));
    EXPECT_TRUE(is_dir_entry(found, "dir1"));
    EXPECT_FALSE(is_dir_entry(found, "zeta"));
    // The root has no "." and "..".
    ASSERT_EQ(dos_chdir("\\"), 1);
    EXPECT_EQ(names(list()), host_order(base));
}

TEST_F(DriveTest, FindPatternAndAttributeMask) {
    mkdirs({"d", ".hid"});
    touch("a.txt");
    touch("b.doc");
    start_c();
    EXPECT_EQ(names(list("*.TXT")), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(names(list("\\D\\*.*")), (std::vector<std::string>{".", ".."}));
    // Without the directory and hidden bits only plain files come.
    std::vector<std::string> files;
    DosFindRecord r;
    for (int ok = dos_find_first("*.*", 0, &r); ok; ok = dos_find_next(&r)) files.push_back(r.name);
    // Files come in the order of the host, which is not fixed, so they are sorted before the
    // comparison.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.doc"}));
    EXPECT_EQ(dos_find_first("*.XYZ", 0xFF, &r), 0);
    // A record whose first search found nothing must still be fit to pass on, and gives no entry.
    EXPECT_EQ(dos_find_next(&r), 0);
}

TEST_F(DriveTest, NestedSearchesAreIndependent) {
    mkdirs({"a", "b", "c", "a/x", "a/y", "b/z"});
    start_c();
    // Walk the way the disk scan does: into each directory found and back.
    std::vector<std::string> walk;
    // Each depth has its own record, and the outer search goes on after inner ones have begun,
    // ended and changed the directory. The lambda returns nothing because ASSERT needs a void
    // function to return from.
    std::function<void(int)> scan = [&](int depth) {
        DosFindRecord r;
        for (int ok = dos_find_first("*.*", 0xFF, &r); ok; ok = dos_find_next(&r)) {
            // Below the root each search delivers "." and "..". Entering "." would scan the same
            // directory again without end.
            if (!(r.attr & DOS_ATTR_DIRECTORY) || r.name[0] == '.') continue;
            walk.push_back(std::string(depth, ' ') + r.name);
            std::string name = r.name;
            ASSERT_EQ(dos_chdir(name.c_str()), 1);
            scan(depth + 1);
            // The names still to come at this depth are relative, so the directory has to be this
            // one again before the next is entered.
            ASSERT_EQ(dos_chdir(".."), 1);
        }
    };
    scan(0);
    std::sort(walk.begin(), walk.end());
    EXPECT_EQ(walk, (std::vector<std::string>{" x", " y", " z", "a", "b", "c"}));
    EXPECT_EQ(cwd(), "C:\\");
}

TEST_F(DriveTest, FinishedSearchLetsGoOfItsListing) {
    mkdirs({"a"});
    start_c();
    // The drive stands at its root, so the last level is the root directory, and its serial is
    // what running_listing looks its listing up by.
    uint64_t root = drive_table[dos_get_drive()].levels.back().serial;
    long last;
    DosFindRecord r, copy;
    ASSERT_EQ(dos_find_first("*.*", 0xFF, &r), 1);
    // "a" is the only entry and has just been delivered, yet the listing is kept: it is let go by
    // the following call, the one that finds nothing more.
    EXPECT_NE(running_listing(root, &last), nullptr);
    copy = r;
    EXPECT_EQ(dos_find_next(&r), 0);
    EXPECT_EQ(running_listing(root, &last), nullptr) << "freed when the search ends";
    EXPECT_EQ(dos_find_next(&r), 0);
    // The old copy points at a search that has ended.
    EXPECT_EQ(dos_find_next(&copy), 0);
    DosFindRecord junk;
    // A record no search has filled must be refused on its contents alone and not followed as if
    // it led to a listing.
    std::memset(&junk, 0x55, sizeof junk);
    EXPECT_EQ(dos_find_next(&junk), 0);
}

TEST_F(DriveTest, SearchesNeverRunToTheirEndAreLetGoOldestFirst) {
    mkdirs({"a", "b"});
    start_c();
    std::vector<DosFindRecord> records(1500);
    // Each search delivers one of two entries and so has one left. The oldest would answer 1 if it
    // were still kept; the newest does answer 1, and then 0 at its end.
    for (auto& r : records) ASSERT_EQ(dos_find_first("*.*", 0xFF, &r), 1);
    EXPECT_EQ(dos_find_next(&records.front()), 0) << "the oldest was let go";
    EXPECT_EQ(dos_find_next(&records.back()), 1);
    EXPECT_EQ(dos_find_next(&records.back()), 0);
}

TEST_F(DriveTest, BusyHookIsCalledFromTheSearch) {
    mkdirs({"a", "b"});
    start_c();
    // Being static, the counter can be used by a lambda that captures nothing. It also keeps its
    // value when the test is repeated in one process, hence the reset.
    static int calls;
    calls = 0;
    drive_busy_hook = [] { calls++; };
    auto found = list();
    drive_busy_hook = nullptr;
    // One call more than there are entries: "a" and "b" make 3, the last for the step that finds
    // the search at its end.
    EXPECT_EQ(calls, (int)found.size() + 1);
}

}  // namespace
