// The mount table of a drive: where below its root something is mounted
// (another file system, or a folder bind-mounted from anywhere), so that
// directories on another mount are told without a look at each one where the
// table can be trusted.
#include "mount_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../read_whole.h"
#include "drive_table.h"
#include "system_calls.h"

namespace {

// The device and mount of the open file fd; false when it cannot be looked
// at. The mount is 0 where statx does not tell it (before Linux 5.8) or is
// refused (a container's system-call filter; then fstat tells the device).
bool device_and_mount(int fd, dev_t* dev, uint64_t* mnt_id) {
    struct statx sx;
    if (system_calls.statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) == 0) {
        *dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        *mnt_id = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
        return true;
    }
    struct stat st;
    if (system_calls.fstat(fd, &st) != 0) return false;
    *dev = st.st_dev;
    *mnt_id = 0;
    return true;
}

}  // namespace

uint64_t mount_id(int fd) {
    dev_t dev;
    uint64_t id = 0;
    return device_and_mount(fd, &dev, &id) ? id : 0;
}

bool on_mount(int fd, dev_t dev, uint64_t mnt_id, bool* on) {
    dev_t fd_dev;
    uint64_t fd_mnt = 0;
    if (!device_and_mount(fd, &fd_dev, &fd_mnt)) return false;
    *on = fd_dev == dev && (mnt_id == 0 || fd_mnt == 0 || fd_mnt == mnt_id);
    return true;
}

// Whether the directory rel below a drive's root, opened as fd, lies on
// another file system or mount than the root, and whether one is mounted
// below it. From the mount points of the drive's mount table, and by a look
// at the directory itself where the drive needs one.
bool on_other_file_system(const Drive& d, const Level& parent, int fd, Level* out) {
    out->foreign = false;
    out->mounts_below = false;
    out->rel.clear();
    if (d.check_each) {
        bool on = false;
        if (!on_mount(fd, d.dev, d.mnt_id, &on)) return false;
        out->foreign = !on;
    }
    // The walk below a directory without mounts under it costs nothing more.
    if (out->foreign || !parent.mounts_below) return true;
    out->rel = parent.rel.empty() ? out->host : parent.rel + "/" + out->host;
    const std::string& rel = out->rel;
    for (const std::string& m : d.foreign_mounts) {
        if (m == rel) out->foreign = true;
        else if (m.size() > rel.size() && m[rel.size()] == '/' && m.compare(0, rel.size(), rel) == 0)
            out->mounts_below = true;
    }
    return true;
}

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

namespace {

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

}  // namespace

// Reads the mount table for the drive: where below its root something is
// mounted. What a mount point shows now (mounts may be stacked or hidden by
// later ones) is asked of the point itself, once: anything but the root's
// own mount, a bind mount of the drive's own file system included, is not
// part of the drive; where statx tells no mounts, every mount point is taken
// for another mount. Leaves check_each set when the table cannot be read, or
// the root's own mount is not of a kind it can speak for.
void learn_mounts(Drive& d, int root_fd) {
    d.check_each = true;
    d.foreign_mounts.clear();
    d.mnt_id = mount_id(root_fd);
    std::string table;
    if (!read_whole_file("/proc/self/mountinfo", &table)) return;
    std::vector<std::string> below;  // mount points below the root
    size_t own_len = 0;              // the root's own mount: the longest point holding it
    bool own_plain = false, readable = true;
    std::string rest;
    for (size_t at = 0, end; at < table.size(); at = end + 1) {
        end = table.find('\n', at);
        if (end == std::string::npos) end = table.size();
        std::string line = table.substr(at, end - at);
        // id parent major:minor root point options [optional...] - type ...
        std::vector<std::string> fields;
        for (char* tok = std::strtok(&line[0], " "); tok != nullptr; tok = std::strtok(nullptr, " "))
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
    if (!readable || own_len == 0) return;
    for (const std::string& r : below) {
        const std::string path = d.root == "/" ? "/" + r : d.root + "/" + r;
        int fd = system_calls.openat(AT_FDCWD, path.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC, 0);
        if (fd < 0) continue;  // hidden by a later mount, or no directory
        bool on = false;
        bool other = d.mnt_id == 0 || !on_mount(fd, d.dev, d.mnt_id, &on) || !on;
        system_calls.close(fd);
        if (other && std::find(d.foreign_mounts.begin(), d.foreign_mounts.end(), r) == d.foreign_mounts.end())
            d.foreign_mounts.push_back(r);
    }
    d.check_each = !own_plain;
}
