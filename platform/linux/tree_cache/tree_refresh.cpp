// The refresh of an old tree file. A run that loaded its drive's tree file
// (it did not walk) and finds it older than QV_REFRESH_AGE when it ends
// starts qv again in the refresh mode, once the directory is handed over: a
// process of its own session, without the terminal or any file of the run,
// at the lowest processor and disk priority, that walks the drive and saves
// its tree file the way a run does. The run never waits for it and it prints
// nothing; the next start loads what it saved.
//
// At most one refresh of a drive root runs at a time: the run takes the
// root's lock file in the cache folder (flock) before it starts the refresh
// and hands it over as descriptor 3, so that the lock is held from before
// the refresh starts until it ends. A run that finds the lock held starts
// none. Without the lock handed over, the refresh mode does not run: it is
// no command of the user's, which could walk any folder and write a tree
// file into it. A refresh walks and saves as a run does, so it keeps only a whole
// tree: a signal ends it at once (a hang-up excepted: the user's terminal
// going away is no reason), and the save refuses a tree the walk could not
// make whole (one that lost entries for want of memory). Only a refresh
// ended during its save may leave its own temporary file, as any save may. A refresh that has walked
// and saved nothing says so by the lock file's modification time: no other
// is started until the age has passed again, so that a drive whose tree
// cannot be saved is not walked after every run.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "../../../screen/screen.h"
#include "../../../treestore/treestore.h"
#include "../../common/dos_services.h"
#include "../drives/drive_table.h"
#include "../drives/system_calls.h"
#include "tree_files.h"

extern char** environ;

const char REFRESH_OPTION[] = "--refresh-tree";

namespace {

const long long DEFAULT_AGE = 3600;
// The descriptor the refresh gets its lock as.
const int HANDED_LOCK = 3;
// ioprio_set(2): the idle class, for one process.
const int IOPRIO_WHO_PROCESS = 1;
const int IOPRIO_CLASS_IDLE = 3;
const int IOPRIO_CLASS_SHIFT = 13;
// The lowest processor priority.
const int LOWEST_PRIORITY = 19;

// Opens the lock file of a drive root's refresh in the cache folder; one
// made now tells of no refresh that saved nothing.
int open_lock(const std::string& root) {
    int dir = open_tree_cache(true);
    if (dir < 0) return -1;
    std::string name = tree_lock_name(root);
    if (!cache_file_trusted(dir, name)) {
        system_calls.close(dir);
        return -1;
    }
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = system_calls.openat(dir, name.c_str(), flags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        const struct timespec long_ago[2] = {{0, 0}, {0, 0}};
        system_calls.futimens(fd, long_ago);
    } else {
        fd = system_calls.openat(dir, name.c_str(), flags, 0);
    }
    system_calls.close(dir);
    return fd;
}

// The lock of the root's refresh as the run that started this refresh hands
// it over: its descriptor is the root's lock file in the cache folder, and
// the lock is held through it. -1 for anything else; no lock is taken then,
// nor a lock file made.
int handed_lock(const std::string& root) {
    struct stat handed, lock_file;
    if (system_calls.fstat(HANDED_LOCK, &handed) != 0 || !S_ISREG(handed.st_mode)) return -1;
    int dir = open_tree_cache(false);
    if (dir < 0) return -1;
    std::string name = tree_lock_name(root);
    int probe = cache_file_trusted(dir, name)
                    ? system_calls.openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0)
                    : -1;
    system_calls.close(dir);
    if (probe < 0) return -1;
    // Held (a lock of its own fails) and held through the descriptor handed
    // (which takes it again).
    bool held = system_calls.fstat(probe, &lock_file) == 0 && lock_file.st_dev == handed.st_dev &&
                lock_file.st_ino == handed.st_ino && system_calls.flock(probe, LOCK_EX | LOCK_NB) != 0 &&
                errno == EWOULDBLOCK;
    system_calls.close(probe);
    return held && system_calls.flock(HANDED_LOCK, LOCK_EX | LOCK_NB) == 0 ? HANDED_LOCK : -1;
}

bool older_than(const struct timespec& mtime, long long age) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long seconds = (long long)now.tv_sec - (long long)mtime.tv_sec;
    return seconds > age || (seconds == age && now.tv_nsec > mtime.tv_nsec);
}

// Whether the current drive's tree file, as a load takes it now, is older
// than age.
bool tree_file_older_than(long long age) {
    std::string path;
    struct timespec mtime;
    return current_tree_file(&path, &mtime) && older_than(mtime, age);
}

// Whether a refresh that saved nothing ended less than age ago.
bool failed_lately(int lock, long long age) {
    struct stat st;
    return system_calls.fstat(lock, &st) == 0 && !older_than(st.st_mtim, age);
}

}  // namespace

bool refresh_lock_handed(const char* root) { return handed_lock(root) >= 0; }

std::string tree_file_path() {
    std::string path;
    struct timespec mtime;
    return current_tree_file(&path, &mtime) ? path : "";
}

bool parse_refresh_age(const char* text, long long* seconds) {
    if (text == nullptr || text[0] < '0' || text[0] > '9') return false;
    long long n = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (n > (LLONG_MAX - (*p - '0')) / 10) return false;
        n = n * 10 + (*p - '0');
    }
    long long unit = 1;
    switch (*p) {
    case 0: break;
    case 's': unit = 1; p++; break;
    case 'm': unit = 60; p++; break;
    case 'h': unit = 3600; p++; break;
    case 'd': unit = 86400; p++; break;
    default: return false;
    }
    if (*p != 0 || n > LLONG_MAX / unit) return false;
    *seconds = n * unit;
    return true;
}

long long tree_refresh_age(std::string* notice) {
    notice->clear();
    const char* text = std::getenv("QV_REFRESH_AGE");
    long long age = DEFAULT_AGE;
    if (text == nullptr || text[0] == 0 || parse_refresh_age(text, &age)) return age;
    std::string shown;
    for (const char* c = text; *c != 0 && shown.size() < 40; c++)
        shown += (unsigned char)*c < 0x20 || *c == 0x7F ? '?' : *c;
    *notice = "QV_REFRESH_AGE=\"" + shown +
              "\" is not an age (seconds, or a number with s, m, h or d: 90, 30m, 1h, 2d; 0 for never); "
              "refreshing after 1h";
    return DEFAULT_AGE;
}

pid_t start_detached(const char* program, char* const argv[], int keep_fd) {
    // A copy above the standard descriptors, which become /dev/null first.
    int kept = system_calls.dup_cloexec(keep_fd, 10);
    if (kept < 0) return -1;
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attrs;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attrs);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&files, 0, 1);
    posix_spawn_file_actions_adddup2(&files, 0, 2);
    posix_spawn_file_actions_adddup2(&files, kept, HANDED_LOCK);
    posix_spawn_file_actions_addclosefrom_np(&files, HANDED_LOCK + 1);
    // No folder of the user's is held: it can be unmounted meanwhile.
    posix_spawn_file_actions_addchdir_np(&files, "/");
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attrs, &none);
    posix_spawnattr_setsigdefault(&attrs, &all);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int failed = system_calls.posix_spawn(&pid, program, &files, &attrs, argv, environ);
    posix_spawnattr_destroy(&attrs);
    posix_spawn_file_actions_destroy(&files);
    system_calls.close(kept);
    return failed ? -1 : pid;
}

void refresh_tree_if_old(long long age) {
    if (age <= 0 || !tree_file_loaded() || !tree_file_older_than(age)) return;
    const Drive& d = drive_table[current_drive];
    int lock = open_lock(d.root);
    if (lock < 0) return;
    // Checked again once the lock is held: a refresh that has just ended
    // has renewed the file.
    if (system_calls.flock(lock, LOCK_EX | LOCK_NB) == 0 && tree_file_older_than(age) && !failed_lately(lock, age)) {
        std::string letter(1, (char)('A' + current_drive));
        std::string root = d.root;
        std::string name = "qv";
        std::string option = REFRESH_OPTION;
        char* argv[] = {&name[0], &option[0], &letter[0], &root[0], nullptr};
        start_detached("/proc/self/exe", argv, lock);
    }
    // The refresh holds the lock through its own descriptor.
    system_calls.close(lock);
}

int run_tree_refresh(const char* letter_text, const char* root) {
    signal(SIGHUP, SIG_IGN);
    // Only what nothing else wants of the processor and the disks.
    setpriority(PRIO_PROCESS, 0, LOWEST_PRIORITY);
    syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_CLASS_IDLE << IOPRIO_CLASS_SHIFT);
    int letter = letter_text[0] != 0 && letter_text[1] == 0 ? drive_of_letter(letter_text[0]) : -1;
    std::string error;
    if (letter < 0 || !drives_init_drive(letter, root, &error)) return 2;
    int lock = handed_lock(drive_table[letter].root);
    if (lock < 0) return 1;
    // The walk shows its progress on a screen no one sees.
    detect_video();
    if (rescan_tree()) return 0;  // the lock is let go as the process ends
    system_calls.futimens(lock, nullptr);
    return 1;
}
