// The tree store's own files in a drive's root, and the refresh of a tree
// file that has grown old.
#ifndef QV_LINUX_TREE_FILES_H
#define QV_LINUX_TREE_FILES_H

#include <sys/types.h>
#include <time.h>

#include <stdint.h>
#include <string>

#include "../drives/dos_paths.h"
#include "../drives/file_services.h"

// The tree store's own files in a drive's root: the tree file TREEBASE.QVD
// and the save's temporary files QVSAVE00.TMP ... QVSAVEZZ.TMP. Where the
// root takes no new file they lie in the user's cache folder instead, under
// names made from the root's host path (tree_files.cpp); a tree file in the
// root still loads, and of two copies the newer does.

// For a DOS name in a resolved directory that is one of the tree store's
// files in a drive's root: where the file services find or make it. A
// reading of the tree file takes the newer copy; everything else takes the
// drive's place for them. False for any other name (out untouched).
bool tree_store_file(Resolved& dir, const char* dos_name, FileUse use, HostFile* out);
// Whether a DOS name in a resolved directory is the drive's tree file.
bool is_tree_file(const Resolved& dir, const char* dos_name);
// Deletes every copy of the drive's tree file. A copy in a root that takes
// no change is not deleted but set aside: this process loads it no more,
// and its next save, kept in the cache, is the newer copy. True when no copy
// is left to load and one was there; false when none was there, or one
// could not be deleted.
bool delete_tree_file(Resolved& dir);
// The copy of the current drive's tree file that a load takes now: its host
// path and modification time. False when there is none.
bool current_tree_file(std::string* host_path, struct timespec* mtime);
// The user's cache folder of tree files: $XDG_CACHE_HOME/qv, else
// $HOME/.cache/qv; "" when neither is known.
std::string tree_cache_dir();
// Opens the cache folder, making what is missing of it (mode 0700) when
// make is set; -1 when it cannot. Like ~/.ssh, the folder and the files in
// it are used only when they are the user's own, no symbolic link, and
// writable by no one else: a folder that is not is refused, and so is the
// whole cache for the rest of the run.
int open_tree_cache(bool make);
// Whether the entry name in the open cache folder may be used: there is
// none, it is a folder (never used as a file), or it is a plain file of the
// user's own that no one else may write. When it may not, the cache is
// refused for the rest of the run.
bool cache_file_trusted(int cache_fd, const std::string& name);
// For the start of a run, before the screen is taken: looks at the cache
// folder and the current drive's tree file and lock in it. When they may not
// be used, a line for the user that says so and why, and the cache is not
// used in this run; else "".
std::string tree_cache_notice();
// The name of a drive root's refresh lock in the cache folder.
std::string tree_lock_name(const std::string& root);
// The start of the names of a drive root's files in the cache folder: the
// root's host path with every byte but letters, digits, ".", "_" and "-" as
// %XX ("/srv/data" is "%2Fsrv%2Fdata"); a long path keeps its first part and
// a hash of the whole.
std::string tree_cache_stem(const std::string& root);
// The file system where the current drive's tree store files are made: the
// root's, or the cache folder's (or, before that is made, the folder's
// above it where it will be). False when it cannot be asked, or the cache
// folder is refused.
bool tree_store_space(struct statvfs* out);
// Forgets every drive's place for its tree files and every copy set aside.
void tree_files_reset();

// ---------------------------------------------------- tree file refresh ----
// A tree file older than a set age is walked again after the run, by a
// process of its own (tree_refresh.cpp).

// The host path of the copy of the current drive's tree file that a load
// takes now; "" when there is none.
std::string tree_file_path();
// The age in seconds past which a loaded tree file is refreshed, from
// QV_REFRESH_AGE (3600 when unset; 0: never). notice gets a line for the
// user when the variable holds no age, and the default is used.
long long tree_refresh_age(std::string* notice);
// Reads an age: a count of seconds, or a count with s, m, h or d after it.
// False for anything else.
bool parse_refresh_age(const char* text, long long* seconds);
// For the end of a run: when the run loaded the current drive's tree file
// (it did not walk), the file is now older than age seconds and no refresh
// of the drive runs, starts one, detached. age 0: never.
void refresh_tree_if_old(long long age);
// Starts program with argv (argv[0] its name) as a process of its own that
// outlives the caller: a new session without a terminal, /dev/null as its
// standard input, output and error, keep_fd as its descriptor 3 and no other
// open, the root as its working directory. Its process id; -1 when it could
// not be started.
pid_t start_detached(const char* program, char* const argv[], int keep_fd);
// The option of the refresh mode, and the mode itself: the drive letter and
// root given walk that root at a low priority and save its tree file,
// holding the lock of the root's refresh that the run which started it
// hands over (refresh_tree_if_old). The exit status: 0 saved, 1 not saved
// (no lock handed over, or another refresh of the root holds it), 2 the
// drive could not be mapped.
extern const char REFRESH_OPTION[];
int run_tree_refresh(const char* letter, const char* root);
// Whether this process holds the lock of the refresh of root as a run hands
// it over: only then is the refresh mode started.
bool refresh_lock_handed(const char* root);

#endif
