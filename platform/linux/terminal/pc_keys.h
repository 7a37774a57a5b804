// The PC side of a key press: which scan code and character byte the
// keyboard BIOS of an enhanced keyboard reports for a terminal key.
#ifndef QV_LINUX_KEYS_PC_H
#define QV_LINUX_KEYS_PC_H

#include <stdint.h>

#include "terminal_keys.h"

// The PC key for a terminal key (a TermKey or a character byte) and the
// modifiers (KEY_* bits) it came with.
KeyPress pc_key(int key, uint8_t mods);

#endif
