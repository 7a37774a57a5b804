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
