// The terminal of the Linux target: the start-up check, the screen shown
// through curses, the signal handlers and the pieces of the screen output
// that can be looked at on their own.
#ifndef QV_LINUX_TERMINAL_H
#define QV_LINUX_TERMINAL_H

#include <stdint.h>
#include <wchar.h>

#include <string>

#include "colours.h"

// Opens /dev/tty and checks that its terminal type can address the cursor.
// False with a one-line message when there is no usable terminal; nothing is
// shown on it either way.
bool term_check(std::string* error);
// Opens /dev/tty as the terminal, raw mode, alternate screen. False with a
// one-line message when there is no usable terminal.
bool term_init(std::string* error);
// Shows the screen image and the cursor on the terminal.
void term_present();
// Shows it now and then while the drives are busy (drive_busy_hook).
void term_present_while_busy();
// Puts the terminal back exactly as it was. Safe to call more than once.
void term_restore();

// Puts the terminal back using only async-signal-safe calls: for the signal
// handlers, which cannot go through curses.
void term_emergency_restore();

// SIGTERM, SIGHUP and SIGINT restore the terminal and end the program with
// status 128 + signal; SIGSEGV, SIGBUS, SIGFPE, SIGABRT and the other
// signals that end a program by default restore it and take their default
// course.
void install_signal_handlers();

// The colours to use: none when NO_COLOR is set and not empty or the
// terminal has none, else 8 or 16.
ColourCaps colour_caps_for(const char* no_color, bool has_colours, int colours,
                           bool bright_backgrounds);

// The character that shows a code page 437 byte: its Unicode character in a
// UTF-8 locale when that takes one column, else the ASCII stand-in.
wchar_t cell_glyph(uint8_t byte, bool utf8);

#endif
