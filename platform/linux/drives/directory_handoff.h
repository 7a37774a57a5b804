// The hand-off of the current directory: where the run started, and the
// directory it leaves the shell in.
#ifndef QV_LINUX_DIRECTORY_HANDOFF_H
#define QV_LINUX_DIRECTORY_HANDOFF_H

#include <string>

// Host path of the current directory of the current drive.
std::string current_host_dir();
// Writes the host path of the current directory of the current drive into
// the file at path: the plain path, no newline. Where the last change of
// directory asked for failed, or the run ends where it started, the
// directory the process started in instead, and nothing when that is not
// known, so that the shell stays put. False on any failure, leaving the file
// empty where it could.
bool write_cwd_file(const char* path);
// Records where the process started: its host working directory ("" when
// it could not be learnt), and the current drive and directory it was put
// on.
void remember_start_dir(const std::string& host_dir);
void forget_start_dir();
// Told of each change of directory asked of the drives, whether it was done.
void note_dir_change(bool done);

#endif
