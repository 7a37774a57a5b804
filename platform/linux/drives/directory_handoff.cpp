// The directory handoff: the host path of the current directory, written
// into QV_CWD_FILE as the run ends so that the calling shell can change to it.
#include "directory_handoff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "../write_fully.h"
#include "drive_table.h"
#include "system_calls.h"

namespace {

// What the process started with: the host working directory and where it
// was put on the drives, so that a run that ends where it started hands back
// the very directory it started in.
struct StartDir {
    std::string host_dir;
    int drive = -1;
    std::string dos_dir;
    // The last change of directory asked for failed: the run does not end
    // where it was asked to (a walk leaves the drive in its root, and the
    // change back did not come about).
    bool change_failed = false;
};
StartDir start;

}  // namespace

void remember_start_dir(const std::string& host_dir) {
    start.host_dir = host_dir;
    start.drive = current_drive;
    start.dos_dir = dos_dir_text(drive_table[current_drive]);
}

void forget_start_dir() { start = StartDir(); }

void note_dir_change(bool done) { start.change_failed = !done; }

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
    // Back where it started, or not where it was asked to go: hand back the
    // directory the process started in, also when the drives could not show
    // that directory itself.
    bool back = current_drive == start.drive && dos_dir_text(drive_table[current_drive]) == start.dos_dir;
    std::string dir = back || start.change_failed ? start.host_dir : current_host_dir();
    const int flags = O_WRONLY | O_TRUNC | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = system_calls.openat(AT_FDCWD, path, flags, 0600);
    if (fd < 0) return false;
    struct stat st;
    bool regular = system_calls.fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool ok = regular && write_fully(fd, dir.data(), dir.size(), system_calls.write) == (ssize_t)dir.size();
    // A path cut short can name another directory (its parent, or one whose
    // name begins alike): the shell is left none rather than that.
    if (regular && !ok) system_calls.ftruncate(fd, 0);
    if (system_calls.close(fd) != 0) ok = false;
    return ok;
}
