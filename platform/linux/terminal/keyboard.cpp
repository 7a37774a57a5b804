// Keyboard BIOS of the Linux target, and the key strings of the terminal.
#include "keyboard.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <curses.h>
#include <term.h>

#include "../../platform.h"
#include "../drives/system_calls.h"
#include "../typed_text.h"
#include "terminal.h"

KeyInput key_input;

namespace {

// Shift state as int 16h 12h reports it: the modifiers of the last key.
uint8_t key_shift_state = 0;

// Decodes what the buffer holds; with final set, an unfinished sequence at
// its end is taken as it is.
void decode_buffer(KeyInput* in, bool final) {
    size_t at = 0;
    while (at < in->length) {
        KeyPress k;
        bool got;
        size_t used = decode_key(in->buffer + at, in->length - at, final, in->options, &k, &got);
        if (used == 0) break;
        if (got) in->pending.push_back(k);
        at += used;
    }
    memmove(in->buffer, in->buffer + at, in->length - at);
    in->length -= at;
    if (!final && in->length == sizeof in->buffer) decode_buffer(in, true);
}

void drain_wake(int fd) {
    char junk[64];
    while (system_calls.read(fd, junk, sizeof junk) > 0) {
    }
}

}  // namespace

KeyPress next_key(KeyInput* in) {
    for (;;) {
        if (!in->pending.empty()) {
            KeyPress k = in->pending.front();
            in->pending.pop_front();
            return k;
        }
        decode_buffer(in, in->closed);
        if (!in->pending.empty()) continue;
        if (in->closed || in->fd < 0) {
            KeyPress esc = {0x01, 0x1B, 0, ""};
            return esc;
        }
        struct pollfd fds[2] = {{in->fd, POLLIN, 0}, {in->wake_fd, POLLIN, 0}};
        nfds_t count = in->wake_fd >= 0 ? 2 : 1;
        int timeout = in->length > 0 ? in->esc_delay_ms : -1;
        int ready = poll(fds, count, timeout);
        if (ready < 0) {
            if (errno != EINTR) in->closed = true;
            continue;
        }
        if (ready == 0) {  // the rest of a sequence did not come: take what is there
            decode_buffer(in, true);
            continue;
        }
        if (count == 2 && (fds[1].revents & POLLIN)) {
            drain_wake(in->wake_fd);
            if (in->on_wake && in->on_wake()) {
                KeyPress none = {0, 0, 0, ""};
                return none;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t got = system_calls.read(in->fd, in->buffer + in->length, sizeof in->buffer - in->length);
            if (got > 0) {
                in->length += (size_t)got;
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                in->closed = true;
            }
        }
    }
}

int esc_delay_from(const char* value) {
    if (!value || !*value) return 25;
    long ms = 0;
    for (const char* p = value; *p; ++p) {
        if (*p < '0' || *p > '9') return 25;
        if (ms < 10000) ms = ms * 10 + (*p - '0');
    }
    return ms > 10000 ? 10000 : (int)ms;
}

char typed_text[TYPED_TEXT_SIZE] = {0};

const char* plat_typed_text(void) { return typed_text; }

void bios_keyboard(BiosRegs* r) {
    switch (reg_hi(r->ax)) {
    case 0x10: {
        // A resize the program has not drawn for yet ends the wait at once.
        if (term_present()) {
            r->ax = 0;
            break;
        }
        KeyPress k = next_key(&key_input);
        key_shift_state = k.shift;
        for (int i = 0; i < TYPED_TEXT_SIZE; i++) typed_text[i] = k.text[i];
        r->ax = reg_pair(k.scan, k.ch);
        break;
    }
    case 0x12: {
        // AH: left Ctrl (bit 0) and left Alt (bit 1), as far as known.
        uint8_t extended = 0;
        if (key_shift_state & KEY_CTRL) extended |= 0x01;
        if (key_shift_state & KEY_ALT) extended |= 0x02;
        r->ax = reg_pair(extended, key_shift_state);
        break;
    }
    default:
        break;
    }
}

std::vector<KeyString> terminfo_key_strings() {
    // The cursor block comes first, so that a keypad string equal to one of
    // its strings stays a cursor key.
    static const struct {
        const char* cap;
        int key;
    } CAP_NAMES[] = {
        {"kcuu1", TK_UP},      {"kcud1", TK_DOWN},      {"kcub1", TK_LEFT},
        {"kcuf1", TK_RIGHT},   {"khome", TK_HOME},      {"kend", TK_END},
        {"kpp", TK_PGUP},      {"knp", TK_PGDN},        {"kich1", TK_INS},
        {"kdch1", TK_DEL},     {"kf1", TK_F1},          {"kf2", TK_F1 + 1},
        {"kf3", TK_F1 + 2},    {"kf4", TK_F1 + 3},      {"kf5", TK_F1 + 4},
        {"kf6", TK_F1 + 5},    {"kf7", TK_F1 + 6},      {"kf8", TK_F1 + 7},
        {"kf9", TK_F1 + 8},    {"kf10", TK_F1 + 9},     {"kf11", TK_F1 + 10},
        {"kf12", TK_F1 + 11},  {"ka1", TK_KP_HOME},     {"ka3", TK_KP_PGUP},
        {"kb2", TK_KP_CENTER}, {"kc1", TK_KP_END},      {"kc3", TK_KP_PGDN},
        {"kent", TK_KP_ENTER}, {"kcbt", TK_BACKTAB},    {"kbs", 0x08},
    };
    std::vector<KeyString> out;
    if (!cur_term) return out;
    for (const auto& c : CAP_NAMES) {
        const char* s = tigetstr((char*)c.cap);
        if (!terminfo_has(s)) continue;
        std::string bytes(s);
        // A single printable character is a key to type, whatever terminfo says.
        if (bytes.size() == 1 && (uint8_t)bytes[0] >= 0x20 && bytes[0] != 0x7F) continue;
        bool seen = false;
        for (const KeyString& k : out) seen = seen || k.bytes == bytes;
        if (!seen) out.push_back(KeyString{bytes, c.key});
    }
    return out;
}
