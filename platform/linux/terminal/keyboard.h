// The keyboard of the Linux target: key presses read from the terminal and
// decoded into PC keys, with the terminal's own key strings and its delay
// for a lone Esc.
#ifndef QV_LINUX_KEYBOARD_H
#define QV_LINUX_KEYBOARD_H

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <vector>

#include "terminal_keys.h"

struct KeyInput {
    int fd = -1;             // the terminal
    int wake_fd = -1;        // readable when the screen needs a repaint (resize)
    // Called when wake_fd became readable: true ends the wait with no key
    // (a key press of scan code and character 0), for the program to draw
    // its screen anew.
    bool (*on_wake)() = nullptr;
    int esc_delay_ms = 25;   // how long a lone ESC waits for the rest of a sequence
    KeyOptions options;
    // Bytes read but not yet decoded, and keys decoded but not yet taken.
    uint8_t buffer[256];
    size_t length = 0;
    std::deque<KeyPress> pending;
    bool closed = false;     // the terminal is gone
};

// The terminal's keyboard; its fd is set when the terminal starts.
extern KeyInput key_input;

// The next key press, in the order typed; waits for it. Once the terminal
// is gone (end of file, read error) every read gives Esc, so the program
// ends as if the user had left it. A wake that on_wake ends gives the key
// press 0, 0.
KeyPress next_key(KeyInput* input);

// The Esc delay in milliseconds from the value of ESCDELAY: 25 when unset or
// not a number, at most 10 seconds.
int esc_delay_from(const char* value);

// The terminal's key strings from its terminfo entry (setupterm done).
std::vector<KeyString> terminfo_key_strings();

#endif
