// The terminal of the Linux target: the start-up check, the screen shown
// through curses, the pace of showing it while the drives are busy, resizes
// and the signal handlers, and the pieces of the screen output that can be
// looked at on their own (colours.h, glyphs.h).
#ifndef QV_LINUX_TERMINAL_H
#define QV_LINUX_TERMINAL_H

#include <stdint.h>

#include <string>

#include "colours.h"
#include "glyphs.h"

struct termios;

// ------------------------------------------------------------- curses ----

// Opens /dev/tty and checks that its terminal type can address the cursor.
// False with a one-line message when there is no usable terminal; nothing is
// shown on it either way.
bool term_check(std::string* error);
// Opens /dev/tty as the terminal, raw mode, alternate screen. False with a
// one-line message when there is no usable terminal.
bool term_init(std::string* error);
// Shows the screen image and the cursor on the terminal, at its new size
// after a resize.
void term_show();
// Puts the terminal back exactly as it was. Safe to call more than once.
void term_restore();
// Whether a terminfo string the terminal's entry gave is there to be sent.
inline bool terminfo_has(const char* s) { return s != nullptr && s != (const char*)-1 && *s != 0; }

// -------------------------------------------------- while drives are busy ----

// Shows the screen image at a key wait: the drives are no longer busy.
// True when the terminal's size is no longer the image's: the program is to
// draw its screen anew.
bool term_present();
// Shows it now and then while the drives are busy (drive_busy_hook).
void term_present_while_busy();

// ------------------------------------------------------------- resizes ----

// Handles SIGWINCH from now on; the descriptor that becomes readable at
// each resize (-1 when no pipe could be made).
int watch_resizes();
void stop_watching_resizes();
// Whether the terminal was resized since last asked, with its new size (0
// by 0 when the terminal does not tell).
bool terminal_resized(int tty_fd, int* rows, int* cols);

// ------------------------------------------------------------- signals ----

// What the signal handlers need to put the terminal back, taken from the
// terminal as curses set it up (its terminfo strings) and its modes before
// the program (null: not known). From then on term_emergency_restore does
// it, once.
void arm_emergency_restore(int tty_fd, const struct termios* modes);
// The terminal was put back: the handlers leave it alone.
void disarm_emergency_restore();
// Puts the terminal back using only async-signal-safe calls: for the signal
// handlers, which cannot go through curses.
void term_emergency_restore();

// SIGTERM, SIGHUP and SIGINT restore the terminal and end the program with
// status 128 + signal; SIGSEGV, SIGBUS, SIGFPE, SIGABRT and the other
// signals that end a program by default restore it and take their default
// course.
void install_signal_handlers();

#endif
