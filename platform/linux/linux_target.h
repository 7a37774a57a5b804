// Internal interface between the parts of the Linux target: the terminal
// (screen, keyboard, signals, startup) and the host drives (DOS services).
#ifndef QV_LINUX_TARGET_H
#define QV_LINUX_TARGET_H

#include <string>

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
// Puts the terminal back exactly as it was. Safe to call more than once.
void term_restore();

#endif
