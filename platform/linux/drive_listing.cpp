// Reading a host directory into a listing with DOS names: one getdents64
// pass over the directory, trusting d_type, so that a disk walk costs no more
// than a directory read per directory.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "../platform.h"
#include "drives.h"

long Listing::find(const char* dos_upper, long hint) const {
    if (hint >= 0 && (size_t)hint < entries.size() && std::strcmp(entries[hint].dos, dos_upper) == 0)
        return hint;
    for (size_t i = 0; i < entries.size(); i++)
        if (std::strcmp(entries[i].dos, dos_upper) == 0) return (long)i;
    return -1;
}

bool host_entry_is_dir(int dir_fd, const char* name, unsigned char d_type) {
    if (d_type != DT_UNKNOWN) return d_type == DT_DIR;
    // A symbolic link is never a directory: the walk must not loop or leave
    // the drive through one.
    struct stat st;
    return fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool read_listing(Level& level, Listing* out) {
    out->entries.clear();
    out->names.clear();
    // A mount point below the root is shown, but what is mounted there is
    // not part of the drive.
    if (level.foreign) return true;
    if (!level.at_start && lseek(level.fd, 0, SEEK_SET) < 0) return false;
    level.at_start = false;

    // The whole directory first, so that the listing is allocated once at
    // its size. The buffer stays for the next directory.
    static std::vector<char> raw(32768);
    size_t used = 0;
    for (;;) {
        if (raw.size() - used < 16384) raw.resize(raw.size() * 2);
        ssize_t n = getdents64(level.fd, raw.data() + used, raw.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        used += (size_t)n;
    }
    size_t count = 0, bytes = 0;
    for (size_t at = 0; at < used;) {
        const dirent64* d = (const dirent64*)(raw.data() + at);
        at += d->d_reclen;
        count++;
        bytes += std::strlen(d->d_name) + 1;
    }
    out->entries.reserve(count);
    out->names.reserve(bytes);

    for (size_t at = 0; at < used;) {
        const dirent64* d = (const dirent64*)(raw.data() + at);
        at += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        bool dir = host_entry_is_dir(level.fd, name, d->d_type);
        size_t len = std::strlen(name);
        ListEntry e;
        e.host_at = (uint32_t)out->names.size();
        e.host_len = (uint32_t)len;
        e.attr = dir ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
        if (name[0] == '.') e.attr |= DOS_ATTR_HIDDEN;
        e.dos[0] = 0;
        out->names.append(name, len + 1);
        out->entries.push_back(e);
    }
    if (raw.size() > (1u << 20)) std::vector<char>(32768).swap(raw);

    count = out->entries.size();
    static std::vector<const char*> hosts;
    static std::vector<size_t> lens;
    static std::vector<char> dos_buf;
    hosts.resize(count);
    lens.resize(count);
    dos_buf.resize(count * DOS_NAME_SIZE + 1);
    char(*dos)[DOS_NAME_SIZE] = reinterpret_cast<char(*)[DOS_NAME_SIZE]>(dos_buf.data());
    for (size_t i = 0; i < count; i++) {
        hosts[i] = out->host(out->entries[i]);
        lens[i] = out->entries[i].host_len;
    }
    dos_assign_names(hosts.data(), lens.data(), count, dos);
    for (size_t i = 0; i < count; i++) std::memcpy(out->entries[i].dos, dos[i], DOS_NAME_SIZE);
    return true;
}
