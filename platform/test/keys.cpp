// Test machine: the keyboard BIOS over a script of key presses.
#include <cstring>
#include <deque>

#include "../common/us_keys.h"
#include "machine.h"
#include "testplat.h"

namespace tp {

uint8_t shift_state = 0;
bool keys_ran_dry = false;
std::function<void()> on_key_wait;

// One entry of the script: a key, or a resize of the screen when cols is
// set.
struct ScriptEntry {
    uint8_t scan, ch;
    int cols, rows;
    std::string text;  // a character of several bytes typed
};

// The keys still to come, and the text of the key read last.
struct KeysState {
    std::deque<ScriptEntry> script;
    std::string typed;
};
static KeysState keys;

void push_key(uint8_t scan, uint8_t ch) { keys.script.push_back({scan, ch, 0, 0, ""}); }

void push_typed(const std::string& character) {
    keys.script.push_back({0, (uint8_t)character[0], 0, 0, character});
}

void push_resize(int cols, int rows) { keys.script.push_back({0, 0, cols, rows, ""}); }

size_t keys_left() { return keys.script.size(); }

void push_text(const std::string& text) {
    for (char c : text) {
        uint8_t ch = (uint8_t)c;
        if (ch == '\n') ch = '\r';  // Enter gives a carriage return
        push_key(us_scan_code(ch), ch);
    }
}

void reset_keys() {
    keys = KeysState();
    shift_state = 0;
    keys_ran_dry = false;
    on_key_wait = nullptr;
}

}  // namespace tp

using namespace tp;

void bios_keyboard(BiosRegs* r) {
    bios_calls.push_back({0x16, *r});
    switch (reg_hi(r->ax)) {
    case 0x10:
        if (on_key_wait) on_key_wait();
        keys.typed.clear();
        if (keys.script.empty()) {
            keys_ran_dry = true;
            r->ax = reg_pair(0x01, 0x1B);
        } else {
            ScriptEntry next = keys.script.front();
            keys.script.pop_front();
            if (next.cols != 0) change_screen_size(next.cols, next.rows);
            r->ax = reg_pair(next.scan, next.ch);
            keys.typed = next.text;
        }
        break;
    case 0x12:
        r->ax = reg_pair(0, shift_state);
        break;
    default:
        break;
    }
}

const char* plat_typed_text(void) { return keys.typed.c_str(); }
