// The fault sweep: whole runs of the program on a small drive, each with one
// call of the system-call table failing. For every entry of the table and
// every error it can give, the Nth call fails, for each N up to the count of
// calls a clean run makes (sampled where that count is large, see kEveryUpTo),
// in each of: a walk and its save, a load and --rescan (each in the root,
// and in the cache folder of a root the user cannot write), the start of a
// refresh, the refresh itself, and Enter with the hand-off (on a loaded
// tree, and after a walk). However a run goes, it
// ends by itself, with a status the manual page lists, the terminal put back
// and no one's file harmed: each tree file is absent, the old one unchanged
// or the drive's tree; no file is left but a save's temporary file (only
// where its delete failed), the lock and the tree files of the cache folder;
// and the directory handed over is the one chosen or the one started in
// (or the root, where a walk that could not read the root left nothing else
// to choose).
//
// A run is a child of this process, with the table set and the program's
// main called on a pseudo-terminal of its own; the refresh it starts runs
// this binary again (see main below).
#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "../../../platform/linux/drives/system_calls.h"
#include "../../../platform/linux/tree_cache/tree_files.h"
#include "../program_run.h"

int qv_program(int argc, char** argv);

namespace {

// ------------------------------------------------------ the table's faults ----

enum Entry {
    OPENAT, READ, WRITE, FSYNC, CLOSE, DUP_CLOEXEC, LSEEK, FTRUNCATE, FLOCK, FUTIMENS, GETDENTS64, MKDIR,
    UNLINKAT, RENAMEAT2, RENAMEAT, FSTAT, FSTATAT, STATX, FACCESSAT, FSTATVFS, REALPATH, GETCWD, PTHREAD_CREATE,
    POSIX_SPAWN, ENTRIES
};
// An entry added to the table is swept too, once it is named here.
static_assert(sizeof(SystemCalls) == ENTRIES * sizeof(void (*)()), "every entry of the table is swept");

// Each entry with the errors of EINTR, EIO, ENOMEM, EMFILE, ENOSPC, EACCES
// (EAGAIN for starting threads and processes) that its manual page gives
// it, or that a file system passes through (EIO of a directory read). A
// call that can give none of them fails with its own likeliest error.
struct EntryFaults {
    const char* name;
    std::vector<int> errors;
};
const EntryFaults kEntries[ENTRIES] = {
    {"openat", {EINTR, ENOMEM, EMFILE, ENOSPC, EACCES}},
    {"read", {EINTR, EIO}},
    {"write", {EINTR, EIO, ENOSPC}},
    {"fsync", {EIO, ENOSPC}},
    {"close", {EINTR, EIO, ENOSPC}},
    {"dup_cloexec", {EMFILE}},
    {"lseek", {EINVAL}},
    {"ftruncate", {EINTR, EIO}},
    {"flock", {EINTR, EAGAIN}},
    {"futimens", {EACCES}},
    {"getdents64", {EIO, ENOMEM}},
    {"mkdir", {ENOMEM, ENOSPC, EACCES}},
    {"unlinkat", {EIO, ENOMEM, EACCES}},
    {"renameat2", {ENOMEM, ENOSPC, EACCES}},
    {"renameat", {ENOMEM, ENOSPC, EACCES}},
    {"fstat", {EIO, ENOMEM}},
    {"fstatat", {ENOMEM, EACCES}},
    {"statx", {ENOMEM, EACCES}},
    {"faccessat", {EIO, ENOMEM, EACCES}},
    {"fstatvfs", {EINTR, EIO, ENOMEM, EACCES}},
    {"realpath", {EIO, ENOMEM, EACCES}},
    {"getcwd", {ENOMEM, EACCES}},
    {"pthread_create", {EAGAIN}},
    {"posix_spawn", {EAGAIN, ENOMEM, EACCES}},
};

// The fault of the run: the Nth call of one entry fails (entry ENTRIES: none).
// Calls are counted in every thread.
struct Fault {
    int entry = ENTRIES;
    long nth = 0;
    int error = 0;
    int write_fd = -1;  // a failed write's file: its later writes fail too
    std::atomic<long> calls[ENTRIES] = {};
};
Fault fault;

bool fails(Entry e) {
    long n = ++fault.calls[e];
    if (e != fault.entry || n != fault.nth) return false;
    errno = fault.error;
    return true;
}

// An entry of the table as the shipped one, but for its failing call, which
// gives the failure of its kind (-1, or a null pointer) with no effect.
template <typename R>
R failure() {
    if constexpr (std::is_pointer_v<R>) return nullptr;
    else return (R)-1;
}
template <typename F>
struct Failing;
template <typename R, typename... A>
struct Failing<R (*)(A...)> {
    template <Entry E, R (*SystemCalls::*entry)(A...)>
    static R call(A... a) {
        return fails(E) ? failure<R>() : (real_system_calls.*entry)(a...);
    }
};
template <Entry E, auto entry>
auto failing() {
    return Failing<std::decay_t<decltype(real_system_calls.*entry)>>::template call<E, entry>;
}

// The table of a run: each call fails as the kernel fails it, with no
// effect, but a close (its descriptor is gone either way), a write that is
// not interrupted (the first half of its bytes go out, as on a disk that
// fills, and no later write to that file takes any), and the starts of a
// thread or a process, which give their error as their result.
SystemCalls failing_calls() {
    SystemCalls c{};
    c.openat = failing<OPENAT, &SystemCalls::openat>();
    c.read = failing<READ, &SystemCalls::read>();
    c.write = [](int fd, const void* b, size_t n) -> ssize_t {
        if (fd == fault.write_fd) {
            errno = fault.error;
            return -1;
        }
        if (!fails(WRITE)) return real_system_calls.write(fd, b, n);
        if (fault.error == EINTR || n < 2) return -1;
        fault.write_fd = fd;
        int e = errno;
        ssize_t half = real_system_calls.write(fd, b, n / 2);
        errno = e;
        return half;
    };
    c.fsync = failing<FSYNC, &SystemCalls::fsync>();
    c.close = [](int fd) {
        if (!fails(CLOSE)) return real_system_calls.close(fd);
        int e = errno;
        real_system_calls.close(fd);
        errno = e;
        return -1;
    };
    c.dup_cloexec = failing<DUP_CLOEXEC, &SystemCalls::dup_cloexec>();
    c.lseek = failing<LSEEK, &SystemCalls::lseek>();
    c.ftruncate = failing<FTRUNCATE, &SystemCalls::ftruncate>();
    c.flock = failing<FLOCK, &SystemCalls::flock>();
    c.futimens = failing<FUTIMENS, &SystemCalls::futimens>();
    c.getdents64 = failing<GETDENTS64, &SystemCalls::getdents64>();
    c.mkdir = failing<MKDIR, &SystemCalls::mkdir>();
    c.unlinkat = failing<UNLINKAT, &SystemCalls::unlinkat>();
    c.renameat2 = failing<RENAMEAT2, &SystemCalls::renameat2>();
    c.renameat = failing<RENAMEAT, &SystemCalls::renameat>();
    c.fstat = failing<FSTAT, &SystemCalls::fstat>();
    c.fstatat = failing<FSTATAT, &SystemCalls::fstatat>();
    c.statx = failing<STATX, &SystemCalls::statx>();
    c.faccessat = failing<FACCESSAT, &SystemCalls::faccessat>();
    c.fstatvfs = failing<FSTATVFS, &SystemCalls::fstatvfs>();
    c.realpath = failing<REALPATH, &SystemCalls::realpath>();
    c.getcwd = failing<GETCWD, &SystemCalls::getcwd>();
    c.pthread_create = [](pthread_t* t, const pthread_attr_t* a, void* (*run)(void*), void* arg) {
        return fails(PTHREAD_CREATE) ? fault.error : real_system_calls.pthread_create(t, a, run, arg);
    };
    c.posix_spawn = [](pid_t* pid, const char* path, const posix_spawn_file_actions_t* f,
                       const posix_spawnattr_t* a, char* const argv[], char* const envp[]) {
        return fails(POSIX_SPAWN) ? fault.error : real_system_calls.posix_spawn(pid, path, f, a, argv, envp);
    };
    return c;
}

// ------------------------------------------------------------- the drive ----

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (struct dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    return names;
}

const char kUserFile[] = "NOTES.TXT";
const char kUserBytes[] = "the user's own\n";
// Whom a run in a root the user cannot write is, when the tests run as root.
const uid_t kNobody = 65534;

// A drive of four directories and a file of the user's, the cache folder
// and the hand-off file beside it.
struct SmallDrive {
    std::string root, side, cache, cwd_file, out;
    SmallDrive() {
        // In memory where there is a file system there: a refresh writes
        // and syncs at the idle disk priority, which a busy disk keeps
        // waiting.
        char in_memory[] = "/dev/shm/qv-sweep-XXXXXX", on_disk[] = "/tmp/qv-sweep-XXXXXX";
        const char* made = mkdtemp(in_memory);
        if (made == nullptr) made = mkdtemp(on_disk);
        char real[4096];
        root = realpath(made, real);
        for (const char* d : {"ALPHA", "BETA", "GAMMA", "GAMMA/DELTA"}) mkdir((root + "/" + d).c_str(), 0755);
        std::ofstream(root + "/" + kUserFile) << kUserBytes;
        side = root + ".side";
        mkdir(side.c_str(), 0755);
        cache = side + "/cache";
        cwd_file = side + "/cwd";
        out = side + "/out";
        std::ofstream(cwd_file) << "";
    }
    ~SmallDrive() {
        chmod(root.c_str(), 0700);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        std::filesystem::remove_all(side, ec);
    }
    std::string tree_file() const { return root + "/TREEBASE.QVD"; }
    std::string cache_folder() const { return cache + "/qv"; }
    std::string cached(const std::string& name) const {
        return cache_folder() + "/" + tree_cache_stem(root) + "." + name;
    }

    // The tree of the drive as it is, in the walk's order (the host's).
    struct Record {
        int level;
        std::string name;
    };
    std::vector<Record> records() const {
        std::vector<Record> out = {{0, "\\"}};
        walk_into(root, 1, &out);
        return out;
    }
    static void walk_into(const std::string& dir, int level, std::vector<Record>* out) {
        for (const std::string& n : names_in(dir)) {
            struct stat st;
            if (lstat((dir + "/" + n).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            out->push_back({level, n});
            walk_into(dir + "/" + n, level + 1, out);
        }
    }
    static std::string file_of(const std::vector<Record>& tree) {
        std::string bytes = "Q2";
        for (const Record& r : tree)
            bytes += std::string(1, (char)r.level) + '\0' + (char)(r.name.size() + 1) + r.name + '\0';
        return bytes;
    }
    // The tree file of the drive.
    std::string walked() const { return file_of(records()); }
    // The tree files of the drive with one directory that could not be read
    // (permission denied), shown without what lies below it.
    std::vector<std::string> walked_with_one_unreadable() const {
        std::vector<Record> all = records();
        std::vector<std::string> out;
        for (size_t i = 0; i < all.size(); i++) {
            std::vector<Record> t(all.begin(), all.begin() + (long)i + 1);
            size_t after = i + 1;
            while (after < all.size() && all[after].level > all[i].level) after++;
            if (after == i + 1) continue;
            t.insert(t.end(), all.begin() + (long)after, all.end());
            out.push_back(file_of(t));
        }
        return out;
    }
};

// The exit statuses the manual page lists.
std::set<int> listed_statuses() {
    std::istringstream page(read_file(QV_SOURCE_DIR "/platform/linux/qv.1"));
    std::set<int> statuses;
    bool in_section = false, after_tp = false;
    for (std::string line; std::getline(page, line);) {
        if (line.compare(0, 4, ".SH ") == 0) in_section = line == ".SH EXIT STATUS";
        if (!in_section) continue;
        if (after_tp && line.compare(0, 3, ".B ") == 0) statuses.insert(std::stoi(line.substr(3)));
        after_tp = line == ".TP";
    }
    return statuses;
}

// --------------------------------------------------------------- the runs ----

// In a root the user cannot write, with the tree file in the cache folder:
// a walk and its save (CACHE_WALK), a load (CACHE_LOAD) and --rescan
// (CACHE_RESCAN). Enter on a loaded tree is ENTER_HANDOFF, after a walk
// (which leaves the drive in its root) ENTER_AFTER_WALK.
enum Kind {
    WALK_AND_SAVE, CACHE_WALK, LOAD, CACHE_LOAD, RESCAN, CACHE_RESCAN, REFRESH_START, REFRESH_RUN, ENTER_HANDOFF,
    ENTER_AFTER_WALK, KINDS
};
bool in_cache(Kind kind) { return kind == CACHE_WALK || kind == CACHE_LOAD || kind == CACHE_RESCAN; }
bool enters(Kind kind) { return kind == ENTER_HANDOFF || kind == ENTER_AFTER_WALK; }

struct Scenario {
    const char* name;
    Kind kind;
};
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
const Scenario kScenarios[KINDS] = {
    {"WalkAndSave", WALK_AND_SAVE}, {"WalkAndSaveInTheCache", CACHE_WALK}, {"Load", LOAD},
    {"LoadFromTheCache", CACHE_LOAD}, {"Rescan", RESCAN}, {"RescanInTheCache", CACHE_RESCAN},
    {"RefreshStart", REFRESH_START}, {"RefreshRun", REFRESH_RUN}, {"EnterHandsOver", ENTER_HANDOFF},
    {"EnterAfterAWalk", ENTER_AFTER_WALK},
};

// What a run left.
struct Outcome {
    bool ended = false;    // by itself, in time
    bool signalled = false;
    int signal = 0;
    int status = -1;
    bool modes_restored = true;
    bool screen_entered = false;
    bool screen_left = true;  // the alternate screen left, where it was entered
    bool others_ended = true; // what it started (a refresh) ended in time
    std::string handed;
    std::string stderr_text;
    long counts[ENTRIES] = {};
};

// The drive as a scenario starts it.
void prepare(const SmallDrive& d, Kind kind) {
    auto put_tree = [&](const std::string& path, const std::string& bytes, long age_seconds) {
        std::ofstream(path, std::ios::binary) << bytes;
        struct timespec t[2];
        clock_gettime(CLOCK_REALTIME, &t[0]);
        t[0].tv_sec -= age_seconds;
        t[1] = t[0];
        utimensat(AT_FDCWD, path.c_str(), t, 0);
    };
    if (in_cache(kind)) {
        // As root the run is nobody's, who gets the files it must write;
        // anyone else has the root made read-only.
        if (geteuid() == 0) chmod(d.root.c_str(), 0755);
        else chmod(d.root.c_str(), 0555);
        if (kind != CACHE_WALK) {
            mkdir(d.cache.c_str(), 0700);
            mkdir(d.cache_folder().c_str(), 0700);
            put_tree(d.cached("TREEBASE.QVD"), kOldTree, 0);
            chmod(d.cached("TREEBASE.QVD").c_str(), 0600);
        }
        if (geteuid() == 0)
            for (const std::string& p : {d.side, d.cwd_file, d.cache, d.cache_folder(), d.cached("TREEBASE.QVD")})
                (void)!lchown(p.c_str(), kNobody, kNobody);
        return;
    }
    switch (kind) {
    case LOAD:
    case RESCAN: put_tree(d.tree_file(), kOldTree, 0); break;
    case REFRESH_START:
    case REFRESH_RUN: put_tree(d.tree_file(), kOldTree, 2 * 86400); break;
    case ENTER_HANDOFF: put_tree(d.tree_file(), d.walked(), 0); break;
    default: break;
    }
}

// The child: the program's main with the fault in place; the counts of
// calls go to the parent when it returns.
[[noreturn]] void run_child(const SmallDrive& d, Kind kind, int counts_fd) {
    clearenv();
    setenv("QV_DRIVES", ("C=" + d.root).c_str(), 1);
    setenv("QV_CWD_FILE", d.cwd_file.c_str(), 1);
    setenv("XDG_CACHE_HOME", d.cache.c_str(), 1);
    setenv("TERM", "xterm", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("ESCDELAY", "1", 1);
    setenv("PATH", "/usr/bin:/bin", 1);
    // Helpers, so that their start and their reads are swept too.
    setenv("QV_WALK_THREADS", "3", 1);
    int out = open(d.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || chdir((d.root + "/ALPHA").c_str()) != 0) _exit(99);
    dup2(out, 1);
    dup2(out, 2);
    if (in_cache(kind) && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
        _exit(94);
    if (kind == REFRESH_RUN) {
        // The lock of the root's refresh, held and handed over as descriptor
        // 3, as the run that starts a refresh does; the counts' pipe above it.
        counts_fd = fcntl(counts_fd, F_DUPFD_CLOEXEC, 10);
        mkdir(d.cache.c_str(), 0700);
        mkdir(d.cache_folder().c_str(), 0700);
        int lock = open(d.cached("lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (counts_fd < 0 || lock < 0 || flock(lock, LOCK_EX) != 0 || dup2(lock, 3) != 3) _exit(93);
    }
    std::vector<std::string> args = {"qv"};
    if (kind == RESCAN || kind == CACHE_RESCAN) args.push_back("--rescan");
    if (kind == REFRESH_RUN) args = {"qv", REFRESH_OPTION, "C", d.root};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    system_calls = failing_calls();
    int status = qv_program((int)args.size(), argv.data());
    system_calls = real_system_calls;
    long counts[ENTRIES];
    for (int e = 0; e < ENTRIES; e++) counts[e] = fault.calls[e];
    if (write(counts_fd, counts, sizeof counts) != (ssize_t)sizeof counts) _exit(98);
    exit(status);
}

// Reads what the terminal shows for up to timeout_ms; false when it is shut.
bool read_terminal(int master, std::string* screen, int timeout_ms) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return true;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    screen->append(buf, (size_t)n);
    return true;
}

// How long a run may take, and a refresh it started (at the lowest
// priority, on a busy machine) after it: longer means hung.
const long kRunLimitMs = 10000;
const long kRefreshLimitMs = 30000;

Outcome run(const SmallDrive& d, Kind kind, int entry, long nth, int error) {
    Outcome o;
    fault.entry = entry;
    fault.nth = nth;
    fault.error = error;
    fault.write_fd = -1;
    for (auto& c : fault.calls) c = 0;
    int counts[2];
    if (pipe2(counts, O_CLOEXEC) != 0) return o;
    int master = -1, slave = -1;
    struct winsize ws = {25, 80, 0, 0};
    struct termios before;
    if (kind != REFRESH_RUN) {
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return o;
        tcgetattr(slave, &before);
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(counts[0]);
        if (slave >= 0) {
            close(master);
            if (login_tty(slave) != 0) _exit(95);
            // The terminal stays open while 0, 1 and 2 go elsewhere.
            if (dup(0) < 0) _exit(97);
        } else {
            setsid();
        }
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        run_child(d, kind, counts[1]);
    }
    close(counts[1]);
    if (slave >= 0) close(slave);
    std::string screen;
    const std::string keys = enters(kind) ? "GA\r" : "\x1b";
    bool typed = kind == REFRESH_RUN;
    long end = now_ms() + kRunLimitMs;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            o.ended = true;
            break;
        }
        if (now_ms() > end) break;
        if (master < 0 || !read_terminal(master, &screen, 5)) {
            usleep(1000);
            continue;
        }
        if (!typed && screen.find(kTitle) != std::string::npos) {
            typed = true;
            if (write(master, keys.data(), keys.size()) != (ssize_t)keys.size()) break;
        }
    }
    if (!o.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (master >= 0) {
        // What the program wrote before it ended.
        for (size_t before = (size_t)-1; before != screen.size();) {
            before = screen.size();
            if (!read_terminal(master, &screen, 0)) break;
        }
        struct termios after;
        tcgetattr(master, &after);
        o.modes_restored = after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag &&
                           after.c_lflag == before.c_lflag && after.c_cflag == before.c_cflag &&
                           memcmp(after.c_cc, before.c_cc, sizeof after.c_cc) == 0;
        size_t enter = screen.rfind("\x1b[?1049h"), leave = screen.rfind("\x1b[?1049l");
        o.screen_entered = enter != std::string::npos;
        o.screen_left = enter == std::string::npos || (leave != std::string::npos && leave > enter);
        close(master);
    }
    o.signalled = WIFSIGNALED(status);
    o.signal = o.signalled ? WTERMSIG(status) : 0;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (read(counts[0], o.counts, sizeof o.counts) != (ssize_t)sizeof o.counts)
        for (long& c : o.counts) c = 0;
    close(counts[0]);
    // What the run started (a refresh) has this process as its parent.
    long until = now_ms() + kRefreshLimitMs;
    for (;;) {
        pid_t p = waitpid(-1, &status, WNOHANG);
        if (p < 0) break;
        if (p == 0 && now_ms() > until) {
            o.others_ended = false;
            break;
        }
        if (p == 0) usleep(1000);
    }
    o.handed = read_file(d.cwd_file);
    o.stderr_text = read_file(d.out);
    return o;
}

// ----------------------------------------------------------- the checks ----

std::string fault_text(int entry, long nth, int error) {
    if (entry == ENTRIES) return "a clean run";
    return std::string(kEntries[entry].name) + " call " + std::to_string(nth) + " failing with " +
           strerrorname_np(error);
}

bool is_temporary(const std::string& name, const std::string& prefix) {
    auto base36 = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
    return name.size() == prefix.size() + 12 && name.compare(0, prefix.size() + 6, prefix + "QVSAVE") == 0 &&
           base36(name[prefix.size() + 6]) && base36(name[prefix.size() + 7]) &&
           name.compare(prefix.size() + 8, 4, ".TMP") == 0;
}

// The invariants of every run; a clean run also has to do what it is for.
void check(const SmallDrive& d, Kind kind, const Outcome& o, int entry, long nth, int error,
           const std::string& old_tree, const std::string& disk) {
    static const std::set<int> statuses = listed_statuses();
    const bool clean = entry == ENTRIES;
    SCOPED_TRACE(fault_text(entry, nth, error) + "; the program said: " + o.stderr_text);
    ASSERT_TRUE(o.ended) << "the run did not end";
    ASSERT_FALSE(o.signalled) << "ended by signal " << strsignal(o.signal);
    EXPECT_TRUE(statuses.count(o.status)) << "exit status " << o.status;
    EXPECT_TRUE(o.modes_restored) << "the terminal's modes";
    EXPECT_TRUE(o.screen_left) << "the alternate screen";
    EXPECT_TRUE(o.others_ended) << "a refresh did not end";

    // Each copy of the tree file: absent, the old one, or the drive's tree,
    // as far as it can be read: a directory that permission is denied to is
    // shown without subdirectories, and that tree is saved.
    std::vector<std::string> trees = {old_tree, disk};
    if (error == EACCES)
        for (const std::string& t : d.walked_with_one_unreadable()) trees.push_back(t);
    for (const std::string& path : {d.tree_file(), d.cached("TREEBASE.QVD")}) {
        if (!exists(path)) continue;
        std::string bytes = read_file(path);
        EXPECT_TRUE(std::find(trees.begin(), trees.end(), bytes) != trees.end())
            << path << " holds " << bytes.size() << " bytes";
    }
    // No other file, and the user's own as they were.
    const bool delete_failed = entry == UNLINKAT;
    for (const std::string& n : names_in(d.root)) {
        bool ours = n == "ALPHA" || n == "BETA" || n == "GAMMA" || n == kUserFile || n == "TREEBASE.QVD";
        EXPECT_TRUE(ours || (delete_failed && is_temporary(n, ""))) << "left in the root: " << n;
    }
    EXPECT_EQ(names_in(d.root + "/GAMMA"), std::vector<std::string>{"DELTA"});
    EXPECT_TRUE(names_in(d.root + "/ALPHA").empty() && names_in(d.root + "/BETA").empty());
    EXPECT_EQ(read_file(d.root + "/" + kUserFile), kUserBytes);
    const std::string stem = tree_cache_stem(d.root) + ".";
    for (const std::string& n : names_in(d.cache_folder()))
        EXPECT_TRUE(n == stem + "TREEBASE.QVD" || n == stem + "lock" || (delete_failed && is_temporary(n, stem)))
            << "left in the cache folder: " << n;

    // The directory handed over.
    const std::string start = d.root + "/ALPHA";
    const std::string chosen = enters(kind) ? d.root + "/GAMMA" : start;
    if (kind != REFRESH_RUN) {
        // Nothing only when the run says it handed nothing over, or the
        // directory it started in could not be learnt.
        // The root only where Enter found the highlight there: a walk that
        // could not read the root whole shows the root alone, and saves no
        // tree file.
        bool allowed = o.handed == chosen || o.handed == start ||
                       (o.handed.empty() && (o.status != 0 || entry == GETCWD)) ||
                       (o.handed == d.root && kind == ENTER_AFTER_WALK && !exists(d.tree_file()));
        EXPECT_TRUE(allowed) << "handed over \"" << o.handed << "\" with status " << o.status;
    }

    if (!clean) return;
    EXPECT_EQ(o.status, 0);
    if (kind != REFRESH_RUN) {
        EXPECT_EQ(o.handed, chosen);
        EXPECT_TRUE(o.screen_entered) << "the program's screen";
    }
    std::string expected = kind == LOAD || kind == CACHE_LOAD ? old_tree : disk;
    EXPECT_EQ(read_file(in_cache(kind) ? d.cached("TREEBASE.QVD") : d.tree_file()), expected) << "the tree file";
}

// Where a clean run makes more calls of an entry than this, N goes through
// 1 to this and then in even steps to the count (with the last call), so
// that each scenario's sweep stays near kSteps runs per error.
const long kEveryUpTo = 40;
const long kSteps = 12;

std::vector<long> sampled(long count) {
    std::vector<long> ns;
    for (long n = 1; n <= count && n <= kEveryUpTo; n++) ns.push_back(n);
    if (count <= kEveryUpTo) return ns;
    long step = std::max(1L, (count - kEveryUpTo) / kSteps);
    for (long n = kEveryUpTo + step; n < count; n += step) ns.push_back(n);
    ns.push_back(count);
    return ns;
}

class FaultSweep : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

TEST_P(FaultSweep, EveryCallFailingLeavesTheInvariantsWhole) {
    const Kind kind = GetParam().kind;
    long counts[ENTRIES];
    {
        SmallDrive d;
        prepare(d, kind);
        const std::string disk = d.walked();
        Outcome clean = run(d, kind, ENTRIES, 0, 0);
        check(d, kind, clean, ENTRIES, 0, 0, kOldTree, disk);
        ASSERT_FALSE(HasFailure()) << "the clean run";
        std::copy(std::begin(clean.counts), std::end(clean.counts), counts);
    }
    long runs = 0;
    auto began = std::chrono::steady_clock::now();
    std::ostringstream sizes;
    for (int e = 0; e < ENTRIES; e++) {
        if (counts[e] == 0) continue;
        std::vector<long> ns = sampled(counts[e]);
        sizes << " " << kEntries[e].name << "=" << counts[e];
        for (int error : kEntries[e].errors) {
            for (long n : ns) {
                SmallDrive d;
                prepare(d, kind);
                const std::string disk = d.walked();
                Outcome o = run(d, kind, e, n, error);
                check(d, kind, o, e, n, error, kOldTree, disk);
                runs++;
                if (HasFailure()) return;
            }
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    RecordProperty("runs", (int)runs);
    std::printf("%s: %ld runs in %.1f s; calls of a clean run:%s\n", GetParam().name, runs, seconds,
                sizes.str().c_str());
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultSweep, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& p) { return std::string(p.param.name); });

}  // namespace

// The refresh a run starts is this binary again, as qv with its refresh
// option; anything else runs the tests.
int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], REFRESH_OPTION) == 0) return qv_program(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
