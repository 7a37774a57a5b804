// The drive table: DOS drive letters mapped to host directories, each with
// its own current directory, and the start-up that reads QV_DRIVES and puts
// the process's working directory on its drive.
//
// A drive's current directory is kept as the chain of open directories from
// its root down, so that entering a child is one openat and leaving it is a
// close; no host path is ever looked up by name from the root, which keeps
// every step inside the root (O_NOFOLLOW, no ".." on the host).
#include "drive_table.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "../../common/dos_services.h"
#include "../../platform.h"
#include "../walk/read_ahead.h"
#include "mount_table.h"
#include "directory_handoff.h"
#include "file_services.h"
#include "system_calls.h"

Drive drive_table[26];
int current_drive = 2;
void (*drive_busy_hook)(void) = nullptr;

namespace {

// A number for each directory opened, never given twice in a process.
uint64_t next_serial() {
    static uint64_t last = 0;
    return ++last;
}

// What drives_init chose that the user may want to know.
std::string notice;

}  // namespace

std::string one_line(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += (char)c;
        }
    }
    return out;
}

namespace {

void reset_table() {
    dos_files_reset();
    for (Drive& d : drive_table) {
        close_levels(d.levels, 0);
        d = Drive();
    }
    current_drive = 2;
    forget_start_dir();
    notice.clear();
}

// A deep current path holds one descriptor per level on each drive, and
// resolving a new path opens its own before the old ones are closed.
void raise_fd_limit() {
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
    rlim_t want = 8192;
    if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < want) want = rl.rlim_max;
    if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= want) return;
    rl.rlim_cur = want;
    setrlimit(RLIMIT_NOFILE, &rl);
}

// Maps drive letter to root: a canonical, openable directory.
bool map_drive(int letter, const std::string& path, std::string* error) {
    Drive& d = drive_table[letter];
    // The reason first: closing the descriptor may change errno.
    auto fail = [&](int fd) {
        *error = std::string(1, (char)('A' + letter)) + "=" + path + ": " + std::strerror(errno);
        if (fd >= 0) system_calls.close(fd);
        return false;
    };
    char real[PATH_MAX];
    if (system_calls.realpath(path.c_str(), real) == nullptr) return fail(-1);
    int fd = system_calls.openat(AT_FDCWD, real, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    struct stat st;
    if (fd < 0 || system_calls.fstat(fd, &st) != 0) return fail(fd);
    d.mapped = true;
    d.root = real;
    d.dev = st.st_dev;
    Level root;
    root.fd = fd;
    root.foreign = false;
    root.at_start = true;
    root.path_len = 3;
    root.host_len = 0;
    root.serial = next_serial();
    learn_mounts(d, fd);
    root.mounts_below = !d.foreign_mounts.empty();
    d.levels.push_back(root);
    return true;
}

bool parse_drives(const char* table, std::string* error) {
    std::string s = table;
    if (s.empty()) {
        *error = "QV_DRIVES is empty: give drives as C=/path;D=/other";
        return false;
    }
    size_t at = 0;
    while (at <= s.size()) {
        size_t end = s.find(';', at);
        if (end == std::string::npos) end = s.size();
        std::string item = s.substr(at, end - at);
        at = end + 1;
        if (item.empty() && end == s.size() && at > 1) break;  // a closing ';'
        int letter = item.size() >= 3 ? drive_of_letter(item[0]) : -1;
        if (letter < 0 || item[1] != '=' || item[2] != '/') {
            *error = "QV_DRIVES: \"" + item + "\" is not LETTER=/absolute/path (C=/home/me;D=/)";
            return false;
        }
        if (drive_table[letter].mapped) {
            *error = std::string("QV_DRIVES: drive ") + (char)('A' + letter) + ": is given twice";
            return false;
        }
        std::string e;
        if (!map_drive(letter, item.substr(2), &e)) {
            *error = "QV_DRIVES: " + e;
            return false;
        }
    }
    return true;
}

// Follows the host components of rest down from the drive's root, as far as
// the drive reaches. False when it stopped short.
bool descend_host(Drive& d, const std::string& rest) {
    size_t at = 0;
    Listing listing;
    while (at < rest.size()) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        std::string host = rest.substr(at, end - at);
        at = end + 1;
        if (host.empty()) continue;
        Level& top = d.levels.back();
        if (!read_listing(top, &listing)) return false;
        const ListEntry* found = nullptr;
        for (const ListEntry& e : listing.entries)
            if (e.host_len == host.size() && std::memcmp(listing.host(e), host.data(), host.size()) == 0)
                found = &e;
        if (found == nullptr || !(found->attr & DOS_ATTR_DIRECTORY)) return false;
        Level next;
        if (!open_level(top, host.c_str(), d, &next)) return false;
        d.levels.push_back(next);
    }
    return true;
}

}  // namespace

std::string home_dir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != 0) return home;
    struct passwd* pw = getpwuid(getuid());
    if (pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "";
}

void close_level(const Level& level) {
    ahead_close(level.fd);
    ahead_closed(level.serial);
}

void close_levels(std::vector<Level>& levels, size_t from) {
    for (size_t i = from; i < levels.size(); i++) close_level(levels[i]);
    levels.resize(from < levels.size() ? from : levels.size());
}

bool open_level(const Level& parent, const char* host, const Drive& d, Level* out) {
    const size_t host_len = std::strlen(host);
    const size_t dos_path = parent.path_len + (parent.path_len > 3 ? 1 : 0) + host_len;
    const size_t host_path = parent.host_len + 1 + host_len;
    if (dos_path > DOS_PATH_MAX - 1 || d.root.size() + host_path > DOS_PATH_MAX - 1) {
        errno = ENAMETOOLONG;
        return false;
    }
    out->host = host;  // before anything is opened: it may find no memory
    uint64_t serial = next_serial();
    bool listed = false;
    // What is opened here is closed again on a failure or a throw below,
    // errno kept.
    struct Opening {
        int fd;
        uint64_t serial;
        ~Opening() {
            if (serial == 0) return;
            int e = errno;
            if (fd >= 0) system_calls.close(fd);
            ahead_closed(serial);
            errno = e;
        }
    } opening = {ahead_open(parent.serial, host, serial, &listed), serial};
    int& fd = opening.fd;
    if (fd < 0) fd = open_subdir(parent.fd, host);
    // Without a free descriptor, those the read-ahead holds are the walk's.
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && ahead_give_back()) fd = open_subdir(parent.fd, host);
    if (fd < 0 || !on_other_file_system(d, parent, fd, out)) return false;
    opening.serial = 0;  // kept
    out->fd = fd;
    // What a helper read is taken from it; a second read starts over.
    out->at_start = !listed;
    out->path_len = (uint16_t)dos_path;
    out->host_len = (uint32_t)host_path;
    out->serial = serial;
    return true;
}

std::string dos_dir_text(const Drive& d) {
    std::string s;
    for (size_t i = 1; i < d.levels.size(); i++) {
        if (i > 1) s += '\\';
        s += d.levels[i].host;
    }
    return s;
}


bool drives_init(std::string* error) {
    // First, so that the walk's read-ahead takes its share of the new limit.
    raise_fd_limit();
    reset_table();
    std::string e;
    const char* table = std::getenv("QV_DRIVES");
    bool ok;
    if (table != nullptr) {
        ok = parse_drives(table, &e);
    } else {
        std::string home = home_dir();
        if (home.empty()) {
            e = "no home directory for drive C: (set HOME or QV_DRIVES)";
            ok = false;
        } else {
            ok = map_drive(2, home, &e) && map_drive(3, "/", &e);
            if (!ok) e = "drive " + e;
        }
    }
    if (!ok) {
        if (error != nullptr) *error = one_line(e);
        reset_table();
        return false;
    }

    char cwd[PATH_MAX];
    bool have_cwd = system_calls.getcwd(cwd, sizeof cwd) != nullptr;
    const int cwd_errno = errno;
    std::string host_cwd = have_cwd ? cwd : "";

    // The drive whose root holds the working directory; the longest root
    // wins, and of equal roots the lowest letter.
    int best = -1;
    std::string rest;
    for (int i = 0; i < 26 && have_cwd; i++) {
        std::string r;
        if (drive_table[i].mapped && holds(drive_table[i].root, host_cwd, &r) &&
            (best < 0 || drive_table[i].root.size() > drive_table[best].root.size())) {
            best = i;
            rest = r;
        }
    }
    if (best >= 0) {
        current_drive = best;
        if (!descend_host(drive_table[best], rest))
            notice = "the working directory " + host_cwd + " cannot be reached on drive " +
                     (char)('A' + best) + ": (another file system or too long a path); starting at " +
                     (char)('A' + best) + ":\\" + dos_dir_text(drive_table[best]);
    } else {
        for (int i = 0; i < 26; i++)
            if (drive_table[i].mapped) {
                current_drive = i;
                break;
            }
        // A path longer than PATH_MAX is one the host cannot give.
        notice = (have_cwd ? "the working directory " + host_cwd + " is on no drive"
                           : std::string("the working directory cannot be named (") +
                                 (cwd_errno == ERANGE ? "too long a path" : std::strerror(cwd_errno)) + ")") +
                 "; starting at " + (char)('A' + current_drive) + ":\\";
    }
    remember_start_dir(have_cwd ? host_cwd : "");
    return true;
}

bool drives_init_drive(int letter, const std::string& root, std::string* error) {
    reset_table();
    raise_fd_limit();
    std::string e;
    if (letter < 0 || letter > 25 || !map_drive(letter, root, &e)) {
        if (error != nullptr) *error = one_line(e);
        reset_table();
        return false;
    }
    current_drive = letter;
    remember_start_dir(drive_table[letter].root);
    return true;
}

std::string drives_notice() { return one_line(notice); }

