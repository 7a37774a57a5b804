// The host drives: DOS drive letters mapped to host directories, each with
// its own current directory, and the DOS services that read or change them
// (get current drive, get and change current directory).
//
// A drive's current directory is kept as the chain of open directories from
// its root down, so that entering a child is one openat and leaving it is a
// close; no host path is ever looked up by name from the root, which keeps
// every step inside the root (O_NOFOLLOW, no ".." on the host).
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../platform.h"
#include "drives.h"
#include "linux_target.h"

Drive drive_table[26];
int current_drive = 2;
void (*drive_busy_hook)(void) = nullptr;

namespace {

uint64_t serial_counter = 0;

uint64_t next_serial() { return ++serial_counter; }

// What the process started with: the host working directory and where it
// was put on the drives, so that a run that ends where it started hands back
// the very directory it started in.
std::string start_host_dir;
int start_drive = -1;
std::string start_dos_dir;
std::string notice;

bool is_sep(char c) { return c == '\\' || c == '/'; }

// The drive of a drive letter, either case: 0 for A:, -1 for no letter.
int drive_of_letter(char l) {
    if (l >= 'a' && l <= 'z') l = (char)(l - 'a' + 'A');
    return (l >= 'A' && l <= 'Z') ? l - 'A' : -1;
}

void close_levels(std::vector<Level>& levels, size_t from) {
    for (size_t i = from; i < levels.size(); i++) close(levels[i].fd);
    levels.resize(from < levels.size() ? from : levels.size());
}

void reset_table() {
    dos_files_reset();
    for (Drive& d : drive_table) {
        close_levels(d.levels, 0);
        d = Drive();
    }
    current_drive = 2;
    start_host_dir.clear();
    start_drive = -1;
    start_dos_dir.clear();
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

// Whether the directory rel below a drive's root, opened as fd, lies on
// another file system than the root, and whether one is mounted below it.
// From the mount table where the drive has one; else by an fstat.
bool on_other_file_system(const Drive& d, const Level& parent, int fd, Level* out) {
    out->mounts_below = false;
    out->rel.clear();
    if (d.check_each) {
        struct stat st;
        if (fstat(fd, &st) != 0) return false;
        out->foreign = st.st_dev != d.dev;
        return true;
    }
    out->foreign = false;
    // The walk below a directory without mounts under it costs nothing.
    if (!parent.mounts_below) return true;
    out->rel = parent.rel.empty() ? out->host : parent.rel + "/" + out->host;
    const std::string& rel = out->rel;
    for (const std::string& m : d.foreign_mounts) {
        if (m == rel) out->foreign = true;
        else if (m.size() > rel.size() && m[rel.size()] == '/' && m.compare(0, rel.size(), rel) == 0)
            out->mounts_below = true;
    }
    return true;
}

void learn_mounts(Drive& d);

// Opens the child directory host of parent, named dos on the drive.
bool open_level(const Level& parent, const char* host, const char* dos, const Drive& d, Level* out) {
    int fd;
    do {
        fd = openat(parent.fd, host, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    out->host = host;
    if (!on_other_file_system(d, parent, fd, out)) {
        close(fd);
        return false;
    }
    out->fd = fd;
    out->at_start = true;
    size_t len = std::strlen(dos);
    out->path_len = (uint16_t)(parent.path_len + (parent.path_len > 3 ? 1 : 0) + len);
    if (parent.path_len + 1 + len > 0xFFFF) out->path_len = 0xFFFF;
    out->serial = next_serial();
    std::memcpy(out->dos, dos, len + 1);
    return true;
}

// Maps drive letter to root: a canonical, openable directory.
bool map_drive(int letter, const std::string& path, std::string* error) {
    Drive& d = drive_table[letter];
    // The reason first: closing the descriptor may change errno.
    auto fail = [&](int fd) {
        *error = std::string(1, (char)('A' + letter)) + "=" + path + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    };
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr) return fail(-1);
    int fd = open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return fail(fd);
    d.mapped = true;
    d.root = real;
    d.dev = st.st_dev;
    Level root;
    root.fd = fd;
    root.foreign = false;
    root.at_start = true;
    root.path_len = 3;
    root.serial = next_serial();
    root.dos[0] = 0;
    learn_mounts(d);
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

std::string home_dir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != 0) return home;
    struct passwd* pw = getpwuid(getuid());
    if (pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "";
}

// True when root holds path (both canonical); rest gets what lies below.
bool holds(const std::string& root, const std::string& path, std::string* rest) {
    if (root == "/") {
        *rest = path.substr(1);
        return path[0] == '/';
    }
    if (path.compare(0, root.size(), root) != 0) return false;
    if (path.size() == root.size()) {
        rest->clear();
        return true;
    }
    if (path[root.size()] != '/') return false;
    *rest = path.substr(root.size() + 1);
    return true;
}

// A mount point as the mount table writes it: space, tab, newline and
// backslash as three octal digits after a backslash.
std::string unescape_mount_point(const std::string& s) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && s.size() - i > 3 && octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
            out += (char)((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// File systems whose directories all carry the device of their mount, so
// that the mount table tells every change of device. Others (volumes with
// devices of their own, network file systems that mount on the way) are
// checked directory by directory.
bool one_device_per_mount(const std::string& type) {
    static const char* const types[] = {"ext2", "ext3", "ext4", "xfs", "tmpfs", "ramfs", "overlay",
                                        "vfat", "exfat", "f2fs", "jfs", "ntfs3"};
    for (const char* t : types)
        if (type == t) return true;
    return false;
}

// Reads the mount table for the drive: where below its root another file
// system is mounted. What a mount point shows now (mounts may be stacked or
// hidden by later ones) is asked of the point itself, once. Leaves
// check_each set when the table cannot be read, or the root's own mount is
// not of a kind it can speak for.
void learn_mounts(Drive& d) {
    d.check_each = true;
    d.foreign_mounts.clear();
    FILE* f = std::fopen("/proc/self/mountinfo", "re");
    if (f == nullptr) return;
    std::vector<std::string> below;  // mount points below the root
    size_t own_len = 0;              // the root's own mount: the longest point holding it
    bool own_plain = false, readable = true;
    char* line = nullptr;
    size_t cap = 0;
    std::string rest;
    while (getline(&line, &cap, f) > 0) {
        // id parent major:minor root point options [optional...] - type ...
        std::vector<std::string> fields;
        for (char* tok = std::strtok(line, " \n"); tok != nullptr; tok = std::strtok(nullptr, " \n"))
            fields.push_back(tok);
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") dash++;
        if (fields.size() < 7 || dash + 1 >= fields.size()) {
            readable = false;
            break;
        }
        std::string point = unescape_mount_point(fields[4]);
        if (holds(point, d.root, &rest)) {
            // Of mounts stacked on the same point, all must be plain.
            bool plain = one_device_per_mount(fields[dash + 1]);
            if (point.size() > own_len) own_plain = plain;
            else if (point.size() == own_len) own_plain = own_plain && plain;
            own_len = std::max(own_len, point.size());
            if (rest.empty()) continue;
        } else if (holds(d.root, point, &rest)) {
            below.push_back(rest);
        }
    }
    std::free(line);
    std::fclose(f);
    if (!readable || own_len == 0 || !own_plain) return;
    for (const std::string& r : below) {
        struct stat st;
        if (lstat((d.root == "/" ? "/" + r : d.root + "/" + r).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_dev != d.dev &&
            std::find(d.foreign_mounts.begin(), d.foreign_mounts.end(), r) == d.foreign_mounts.end())
            d.foreign_mounts.push_back(r);
    }
    d.check_each = false;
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
        if (!open_level(top, host.c_str(), found->dos, d, &next)) return false;
        d.levels.push_back(next);
        if (next.path_len > DOS_PATH_MAX - 1) {
            close_levels(d.levels, d.levels.size() - 1);
            return false;
        }
    }
    return true;
}

std::string dos_dir_text(const Drive& d) {
    std::string s;
    for (size_t i = 1; i < d.levels.size(); i++) {
        if (i > 1) s += '\\';
        s += d.levels[i].dos;
    }
    return s;
}

}  // namespace

bool lookup_name(Level& level, const char* dos_name, std::string* host, uint8_t* attr) {
    long last = -1;
    const Listing* running = running_listing(level.serial, &last);
    static Listing scratch;
    if (running == nullptr) {
        if (!read_listing(level, &scratch)) return false;
        running = &scratch;
    }
    long i = running->find(dos_name, last);
    if (i < 0) return false;
    const ListEntry& e = running->entries[i];
    host->assign(running->host(e), e.host_len);
    *attr = e.attr;
    return true;
}

bool resolve_dir(const char* path, size_t len, Resolved* out) {
    out->added.clear();
    out->drive = nullptr;
    if (len > DOS_PATH_MAX - 1) return false;
    int letter = current_drive;
    size_t at = 0;
    if (len >= 2 && path[1] == ':') {
        letter = drive_of_letter(path[0]);
        at = 2;
    }
    if (letter < 0 || letter > 25 || !drive_table[letter].mapped) return false;
    Drive& d = drive_table[letter];
    out->drive = &d;
    out->keep = d.levels.size();
    if (at < len && is_sep(path[at])) {
        out->keep = 1;
        at++;
    }
    while (at < len) {
        size_t end = at;
        while (end < len && !is_sep(path[end])) end++;
        const char* comp = path + at;
        size_t clen = end - at;
        at = end + 1;
        bool last_char_sep = end < len && end + 1 == len;
        if (clen == 0 || last_char_sep) {  // "A\\B" or "A\": not a DOS path
            discard_dir(out);
            return false;
        }
        if (clen == 1 && comp[0] == '.') continue;
        if (clen == 2 && comp[0] == '.' && comp[1] == '.') {
            if (!out->added.empty()) {
                close(out->added.back().fd);
                out->added.pop_back();
            } else if (out->keep > 1) {
                out->keep--;
            } else {
                discard_dir(out);  // ".." at the root fails, as in DOS
                return false;
            }
            continue;
        }
        char name[DOS_NAME_SIZE];
        if (!dos_upper_component(comp, clen, name)) {
            discard_dir(out);
            return false;
        }
        if (out->added.empty() && out->keep < d.levels.size() &&
            std::strcmp(d.levels[out->keep].dos, name) == 0) {
            out->keep++;  // back down the current path: already open
            continue;
        }
        std::string host;
        uint8_t attr = 0;
        Level next;
        if (!lookup_name(out->top(), name, &host, &attr) || !(attr & DOS_ATTR_DIRECTORY) ||
            !open_level(out->top(), host.c_str(), name, d, &next)) {
            discard_dir(out);
            return false;
        }
        out->added.push_back(std::move(next));
    }
    if (out->top().path_len > DOS_PATH_MAX - 1) {
        discard_dir(out);
        return false;
    }
    return true;
}

void commit_dir(Resolved* r) {
    Drive& d = *r->drive;
    close_levels(d.levels, r->keep);
    for (Level& l : r->added) d.levels.push_back(std::move(l));
    r->added.clear();
}

void discard_dir(Resolved* r) {
    for (Level& l : r->added) close(l.fd);
    r->added.clear();
}

bool split_last(const char* path, size_t* dir_len, const char** last) {
    size_t len = std::strlen(path);
    size_t start = (len >= 2 && path[1] == ':') ? 2 : 0;
    size_t cut = len;
    while (cut > start && !is_sep(path[cut - 1])) cut--;
    if (cut == len) return false;
    *last = path + cut;
    // Keep the separator when it is the root's ("\NAME", "C:\NAME").
    *dir_len = (cut > start && cut - 1 > start) ? cut - 1 : cut;
    return true;
}

// ------------------------------------------------------ DOS services ----

uint8_t dos_get_drive(void) { return (uint8_t)current_drive; }

int dos_get_cwd(char* buffer, uint16_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const Drive& d = drive_table[current_drive];
    std::string s = dos_dir_text(d);
    if (!d.mapped || s.size() + 1 > size) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return 1;
}

int dos_chdir(const char* path) {
    if (path == nullptr) return 0;
    static Resolved r;  // its level vector is reused by every change
    if (!resolve_dir(path, std::strlen(path), &r)) return 0;
    commit_dir(&r);
    return 1;
}

// ------------------------------------------------------------ startup ----

bool drives_init(std::string* error) {
    reset_table();
    raise_fd_limit();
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
        if (error != nullptr) *error = e;
        reset_table();
        return false;
    }

    char cwd[PATH_MAX];
    bool have_cwd = getcwd(cwd, sizeof cwd) != nullptr;
    if (have_cwd) start_host_dir = cwd;

    // The drive whose root holds the working directory; the longest root
    // wins, and of equal roots the lowest letter.
    int best = -1;
    std::string rest;
    for (int i = 0; i < 26 && have_cwd; i++) {
        std::string r;
        if (drive_table[i].mapped && holds(drive_table[i].root, start_host_dir, &r) &&
            (best < 0 || drive_table[i].root.size() > drive_table[best].root.size())) {
            best = i;
            rest = r;
        }
    }
    if (best >= 0) {
        current_drive = best;
        if (!descend_host(drive_table[best], rest))
            notice = "the working directory " + start_host_dir + " cannot be reached on drive " +
                     (char)('A' + best) + ": (another file system or too long a path); starting at " +
                     (char)('A' + best) + ":\\" + dos_dir_text(drive_table[best]);
    } else {
        for (int i = 0; i < 26; i++)
            if (drive_table[i].mapped) {
                current_drive = i;
                break;
            }
        notice = "the working directory " + (have_cwd ? start_host_dir : std::string("(unknown)")) +
                 " is on no drive; starting at " + (char)('A' + current_drive) + ":\\";
    }
    if (!have_cwd) start_host_dir = current_host_dir();
    start_drive = current_drive;
    start_dos_dir = dos_dir_text(drive_table[current_drive]);
    return true;
}

std::string drives_notice() { return notice; }

std::string current_host_dir() {
    const Drive& d = drive_table[current_drive];
    if (!d.mapped) return "";
    std::string s = d.root;
    for (size_t i = 1; i < d.levels.size(); i++) {
        if (s.size() > 1) s += '/';
        s += d.levels[i].host;
    }
    return s;
}

bool write_cwd_file(const char* path) {
    if (path == nullptr || path[0] == 0 || !drive_table[current_drive].mapped) return false;
    // Back where it started: hand back the directory the process started in,
    // also when the drives could not show that directory itself.
    std::string dir = (current_drive == start_drive && dos_dir_text(drive_table[current_drive]) == start_dos_dir)
                          ? start_host_dir
                          : current_host_dir();
    int fd = open(path, O_WRONLY | O_TRUNC | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              write_fully(fd, dir.data(), dir.size()) == (ssize_t)dir.size();
    if (close(fd) != 0) ok = false;
    return ok;
}
