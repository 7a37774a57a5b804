// The mount table of a drive: how a directory on another file system or
// another mount below the drive's root is told.
#ifndef QV_LINUX_MOUNT_TABLE_H
#define QV_LINUX_MOUNT_TABLE_H

#include <sys/types.h>

#include <stdint.h>
#include <string>

#include "drive_table.h"

// Reads the mount table for the drive, whose root is open as root_fd: sets
// mnt_id, foreign_mounts and check_each.
void learn_mounts(Drive& d, int root_fd);
// Whether the directory out (host name set, opened as fd) below parent lies
// on another file system or mount than the drive's root, and whether one is
// mounted below it. False when that cannot be told.
bool on_other_file_system(const Drive& d, const Level& parent, int fd, Level* out);
// The mount the open file fd lies on, by the number the mount table gives
// it, from statx (Linux 5.8 on); 0 where it is not told.
uint64_t mount_id(int fd);
// Whether the open directory fd lies on the mount whose device is dev and
// whose mount is mnt_id (0: not known, then the device alone tells), from
// any thread. A folder bind-mounted from the same file system has the
// device and not the mount. False when fd cannot be looked at.
bool on_mount(int fd, dev_t dev, uint64_t mnt_id, bool* on);
// True when the canonical host path root holds path; rest gets what lies
// below ("" for root itself).
bool holds(const std::string& root, const std::string& path, std::string* rest);

#endif
