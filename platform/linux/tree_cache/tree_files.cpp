// Where the drive services keep the tree store's own files of a drive root:
// the tree file TREEBASE.QVD and the save's temporary files QVSAVEnn.TMP.
//
// They lie in the root, as on DOS, unless the root takes no new file (no
// write permission, a read-only mount): then they lie in the user's cache
// folder, $XDG_CACHE_HOME/qv, as <stem>.TREEBASE.QVD and <stem>.QVSAVEnn.TMP,
// the stem being made from the root's host path. Which of the two places a
// drive has is decided once per process, so that every step of one save
// (create-new, write, close, delete, rename) works in the same folder and
// keeps its guarantees there: a whole file or none, no file of the user's
// touched, two runs saving at once each with a file of its own.
//
// A load takes the newer copy of the tree file, the root's or the cache's.
//
// The cache folder may lie where others can write (an XDG_CACHE_HOME in a
// shared folder): it is used only as ssh uses ~/.ssh, when it and the files
// in it are the user's own, no symbolic links, and writable by no one else;
// the files made there are the user's alone (0600). Anything else and the
// cache is not used for the rest of the run, so that no one else can plant
// a tree, hold a refresh back, or read or replace the user's tree.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>

#include "../../../treestore/tree_file_names.h"
#include "../../platform.h"
#include "../drives/drive_table.h"
#include "../drives/system_calls.h"
#include "tree_files.h"

namespace {

// Past this length a stem keeps its first part and a hash of the whole path,
// so that the longest name made from it, <stem>.QVSAVEnn.TMP, fits a host
// file name (255 bytes).
const size_t STEM_MAX = 240;

enum Place : uint8_t { UNDECIDED, IN_ROOT, IN_CACHE };

struct TreeFilesState {
    Place place[26];
    // Per drive: the root's copy of the tree file is no longer loaded.
    bool root_set_aside[26];
    // The cache folder is not used for the rest of the run, and why.
    bool cache_refused;
    std::string refusal;
};
TreeFilesState state;

enum Kind { OTHER, TREE_FILE, TEMP_FILE };

Kind kind_of(const char* name) {
    if (is_tree_file_name(name)) return TREE_FILE;
    if (is_temp_file_name(name)) return TEMP_FILE;
    return OTHER;
}

int letter_of(const Drive* d) { return (int)(d - drive_table); }

// An error that says the directory takes no change at all, whatever the name.
bool takes_no_change(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Whether the tree store's files of the drive lie in the cache folder:
// decided the first time it is asked, by whether the root takes a new file.
bool kept_in_cache(int letter, const Level& root) {
    Place& place = state.place[letter];
    if (place == UNDECIDED) {
        bool refused = system_calls.faccessat(root.fd, ".", W_OK, AT_EACCESS) != 0 && takes_no_change(errno);
        place = refused ? IN_CACHE : IN_ROOT;
    }
    return place == IN_CACHE;
}

// Why a folder or file of the cache may not be used; null when it may: the
// user's own, no symbolic link, writable by no one else.
const char* distrust(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "is a symbolic link";
    if (st.st_uid != geteuid()) return "belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "can be written by others";
    return nullptr;
}

// Stops using the cache for the rest of the run; the first reason is kept.
void refuse_cache(const std::string& reason) {
    if (!state.cache_refused) state.refusal = reason;
    state.cache_refused = true;
}

// The entry of the drive root's file of this DOS name in the cache folder.
void cache_entry(const Drive& d, const char* dos_name, bool make, HostFile* out) {
    int dir = open_tree_cache(make);
    if (dir < 0) return;
    std::string host = tree_cache_stem(d.root) + "." + dos_name;
    if (!cache_file_trusted(dir, host)) {
        system_calls.close(dir);
        return;
    }
    out->own_fd = dir;
    out->dir_fd = dir;
    out->host = host;
    out->create_mode = 0600;
    struct stat st;
    out->exists = system_calls.fstatat(dir, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    out->attr = out->exists && S_ISDIR(st.st_mode) ? DOS_ATTR_DIRECTORY : 0;
}

// The modification time of a regular file; false for anything else.
bool regular_file_time(const HostFile& f, struct timespec* mtime) {
    struct stat st;
    if (!f.exists || system_calls.fstatat(f.dir_fd, f.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    *mtime = st.st_mtim;
    return true;
}

bool later(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The copy of the drive's tree file that a load takes: the newer of the
// root's (unless set aside) and the cache's; of two of the same time, the
// root's. mtime gets its time when there is one.
void newer_copy(const Drive& d, Level& root, HostFile* out, struct timespec* mtime) {
    int letter = letter_of(&d);
    HostFile in_root, in_cache;
    struct timespec root_time = {0, 0}, cache_time = {0, 0};
    bool have_root = false;
    if (!state.root_set_aside[letter]) {
        host_entry(root, TREE_FILE_NAME, &in_root);
        have_root = regular_file_time(in_root, &root_time);
    }
    cache_entry(d, TREE_FILE_NAME, false, &in_cache);
    bool have_cache = regular_file_time(in_cache, &cache_time);
    if (have_cache && (!have_root || later(cache_time, root_time))) {
        *out = std::move(in_cache);
        *mtime = cache_time;
    } else if (have_root) {
        *out = std::move(in_root);
        *mtime = root_time;
    }
}

uint64_t fnv1a(const std::string& s) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

std::string tree_cache_dir() {
    // A relative XDG_CACHE_HOME is not to be used.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/qv";
    std::string home = home_dir();
    return home.empty() ? "" : home + "/.cache/qv";
}

int open_tree_cache(bool make) {
    std::string dir = tree_cache_dir();
    if (dir.empty() || state.cache_refused) return -1;
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = system_calls.openat(AT_FDCWD, dir.c_str(), flags, 0);
    if (fd < 0 && errno == ENOENT && make) {
        // Each missing folder on the way, from the top.
        for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
            system_calls.mkdir(dir.substr(0, at).c_str(), 0700);
        system_calls.mkdir(dir.c_str(), 0700);
        fd = system_calls.openat(AT_FDCWD, dir.c_str(), flags, 0);
    }
    // What is there and cannot be opened as a folder (a symbolic link, a
    // file, a folder that is not the user's) is refused; a folder missing,
    // or out of reach for want of a descriptor, is not there this time.
    struct stat st;
    if (fd < 0) {
        if (errno != ENOENT && system_calls.fstatat(AT_FDCWD, dir.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            const char* why = distrust(st);
            if (why != nullptr || !S_ISDIR(st.st_mode))
                refuse_cache("it " + std::string(why != nullptr ? why : "is not a folder"));
        }
        return -1;
    }
    // A look that fails (no memory, an I/O error) tells nothing against the
    // folder: it is out of reach this time only, so that the steps of a save
    // under way can still finish or undo what they began.
    if (system_calls.fstatat(fd, "", &st, AT_EMPTY_PATH) != 0) {
        system_calls.close(fd);
        return -1;
    }
    const char* why = distrust(st);
    if (why != nullptr) {
        system_calls.close(fd);
        refuse_cache(std::string("it ") + why);
        return -1;
    }
    return fd;
}

bool cache_file_trusted(int cache_fd, const std::string& name) {
    struct stat st;
    if (system_calls.fstatat(cache_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return true;
    const char* why = distrust(st);
    if (why == nullptr && !S_ISREG(st.st_mode)) why = "is not a plain file";
    if (why == nullptr) return true;
    refuse_cache(name + " in it " + why);
    return false;
}

std::string tree_cache_notice() {
    const Drive& d = drive_table[current_drive];
    int dir = open_tree_cache(false);
    if (dir >= 0) {
        const std::string stem = tree_cache_stem(d.root);
        if (cache_file_trusted(dir, stem + "." + TREE_FILE_NAME)) cache_file_trusted(dir, tree_lock_name(d.root));
        system_calls.close(dir);
    }
    if (!state.cache_refused) return "";
    return one_line("the cache folder " + tree_cache_dir() + " is not used: " + state.refusal +
                    " (it must be yours alone)");
}

std::string tree_lock_name(const std::string& root) { return tree_cache_stem(root) + ".lock"; }

std::string tree_cache_stem(const std::string& root) {
    static const char hex[] = "0123456789ABCDEF";
    std::string stem;
    for (unsigned char c : root) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '_' || c == '-') {
            stem += (char)c;
        } else {
            stem += '%';
            stem += hex[c >> 4];
            stem += hex[c & 15];
        }
    }
    if (stem.size() <= STEM_MAX) return stem;
    uint64_t h = fnv1a(root);
    std::string tail = "~";
    for (int shift = 60; shift >= 0; shift -= 4) tail += hex[(h >> shift) & 15];
    return stem.substr(0, STEM_MAX - tail.size()) + tail;
}

bool is_tree_file(const Resolved& dir, const char* dos_name) {
    return dir.keep + dir.added.size() == 1 && kind_of(dos_name) == TREE_FILE;
}

bool tree_store_file(Resolved& dir, const char* dos_name, FileUse use, HostFile* out) {
    Kind kind = kind_of(dos_name);
    if (dir.keep + dir.added.size() != 1 || kind == OTHER) return false;
    Drive& d = *dir.drive;
    Level& root = dir.top();
    if (kind == TREE_FILE && use == FOR_READING) {
        struct timespec mtime;
        newer_copy(d, root, out, &mtime);
    } else if (kept_in_cache(letter_of(&d), root)) {
        cache_entry(d, dos_name, use == FOR_WRITING, out);
    } else {
        host_entry(root, dos_name, out);
    }
    return true;
}

bool delete_tree_file(Resolved& dir) {
    Drive& d = *dir.drive;
    Level& root = dir.top();
    int letter = letter_of(&d);
    bool gone = false, left = false;
    HostFile in_cache;
    cache_entry(d, TREE_FILE_NAME, false, &in_cache);
    if (in_cache.exists && !(in_cache.attr & DOS_ATTR_DIRECTORY)) {
        if (system_calls.unlinkat(in_cache.dir_fd, in_cache.host.c_str(), 0) == 0) gone = true;
        else left = true;
    }
    if (!state.root_set_aside[letter]) {
        HostFile in_root;
        host_entry(root, TREE_FILE_NAME, &in_root);
        if (in_root.exists && !(in_root.attr & DOS_ATTR_DIRECTORY)) {
            if (system_calls.unlinkat(in_root.dir_fd, in_root.host.c_str(), 0) == 0) {
                gone = true;
            } else if (takes_no_change(errno) && kept_in_cache(letter, root)) {
                state.root_set_aside[letter] = true;
                gone = true;
            } else {
                left = true;
            }
        }
    }
    return gone && !left;
}

bool current_tree_file(std::string* host_path, struct timespec* mtime) {
    Drive& d = drive_table[current_drive];
    if (!d.mapped || d.levels.empty()) return false;
    HostFile f;
    newer_copy(d, d.levels[0], &f, mtime);
    if (!f.exists) return false;
    *host_path = (f.own_fd >= 0 ? tree_cache_dir() : d.root == "/" ? "" : d.root) + "/" + f.host;
    return true;
}

bool tree_store_space(struct statvfs* out) {
    Drive& d = drive_table[current_drive];
    if (!d.mapped || d.levels.empty()) return false;
    Level& root = d.levels[0];
    if (!kept_in_cache(letter_of(&d), root)) return system_calls.fstatvfs(root.fd, out) == 0;
    int cache = open_tree_cache(false);
    if (cache >= 0) {
        bool ok = system_calls.fstatvfs(cache, out) == 0;
        system_calls.close(cache);
        return ok;
    }
    if (state.cache_refused) return false;
    // Not made yet: the folders above it, up to the first there is.
    std::string dir = tree_cache_dir();
    while (!dir.empty() && dir != "/") {
        size_t slash = dir.rfind('/');
        dir = slash == 0 ? "/" : dir.substr(0, slash);
        int fd = system_calls.openat(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (fd >= 0) {
            bool ok = system_calls.fstatvfs(fd, out) == 0;
            system_calls.close(fd);
            return ok;
        }
        if (errno != ENOENT) return false;
    }
    return false;
}

void tree_files_reset() { state = TreeFilesState(); }
