// Internal interface between the parts of the Linux target: the terminal
// (screen, keyboard, signals, startup) and the host drives (DOS services).
#ifndef QV_LINUX_TARGET_H
#define QV_LINUX_TARGET_H

#include <errno.h>
#include <stddef.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

// --------------------------------------------------------------- output ----

// Writes the n bytes at data to fd, again after an interrupted or partial
// write. The count written, short when the file stops taking bytes; -1 when
// the very first write failed (errno says why). Calls only put, write(2)
// unless told, so a signal handler may use it.
inline ssize_t write_fully(int fd, const void* data, size_t n,
                           ssize_t (*put)(int, const void*, size_t) = ::write) {
    size_t done = 0;
    while (done < n) {
        ssize_t w = put(fd, (const char*)data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return done > 0 ? (ssize_t)done : -1;
        if (w == 0) break;
        done += (size_t)w;
    }
    return (ssize_t)done;
}

// ------------------------------------------------------------- drives ----

// Reads QV_DRIVES (or the default C: = $HOME, D: = /) and the process's
// working directory, and makes the drive that holds it current. False with a
// one-line message when the table is unusable.
bool drives_init(std::string* error);
// Maps the one drive letter (0 for A:) to root and makes its root the
// current directory, as drives_init does for a whole table.
bool drives_init_drive(int letter, const std::string& root, std::string* error);
// What drives_init chose that the user may want to know ("" when nothing):
// the working directory lay on no drive, or could not be reached on its drive,
// and the run starts elsewhere.
std::string drives_notice();
// Host path of the current directory of the current drive.
std::string current_host_dir();
// Writes the host path of the current directory of the current drive into
// the file at path: the plain path, no newline. False on any failure.
bool write_cwd_file(const char* path);
// Called now and then while the drive services are busy (a disk walk), so
// the terminal can show progress; null when nobody listens.
extern void (*drive_busy_hook)(void);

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
// unless another refresh of the root runs. The exit status: 0 saved, 1 not
// saved, 2 the drive could not be mapped.
extern const char kRefreshOption[];
int run_tree_refresh(const char* letter, const char* root);
// ---------------------------------------------------- shell functions ----

// The shell function of shell/qv.<shell> for "bash", "zsh" or "fish", as it
// was built into the program; null for any other shell.
const char* shell_function(const char* shell);

// ----------------------------------------------------------- terminal ----

// Opens /dev/tty as the terminal, raw mode, alternate screen. False with a
// one-line message when there is no usable terminal.
bool term_init(std::string* error);
// Shows the screen image and the cursor on the terminal.
void term_present();
// Shows it now and then while the drives are busy (drive_busy_hook).
void term_present_while_busy();
// Puts the terminal back exactly as it was. Safe to call more than once.
void term_restore();

#endif
