// The terminal of the Linux target: the screen image shown through curses on
// /dev/tty, raw keyboard input, resizes, and putting the terminal back.
#include "terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <curses.h>
#include <term.h>

#include "../../common/text_console.h"
#include "../cp437.h"
#include "../write_fully.h"
#include "keyboard.h"
#include "screen_image.h"
#include "terminal_keys.h"

namespace {

int tty_fd = -1;
SCREEN* term_screen = nullptr;
FILE* tty_out = nullptr;
FILE* tty_in = nullptr;
struct termios saved_modes;
bool have_saved_modes = false;
volatile sig_atomic_t active = 0;
int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t resize_pending = 0;

bool utf8 = false;
int colour_count = 0;
wchar_t glyphs[256];
short pairs[16][16];
short next_pair = 1;

// The cells last put into the window, row by row, and whether bright
// backgrounds were on then. A row whose cells are the same again is left as
// it is: most key turns change a row or three, and converting all 2,000
// cells would be most of a turn's drawing. Not valid after the window was
// erased (at the start and on every resize, the only change of its size).
uint8_t shown_cells[SCREEN_BYTES];
bool shown_valid = false;
bool shown_bright = false;

// What the signal handlers write: cancel any half-sent sequence, then the
// terminal's own strings for plain attributes, normal keypad, visible cursor
// and leaving the alternate screen.
char restore_bytes[512];
size_t restore_length = 0;

bool usable(const char* s) { return s && s != (const char*)-1 && *s; }

void append_restore(const char* cap) {
    const char* s = tigetstr((char*)cap);
    if (!usable(s)) return;
    for (; *s; ++s) {
        if (s[0] == '$' && s[1] == '<') {  // padding, which only tputs understands
            const char* end = strchr(s, '>');
            if (end) {
                s = end;
                continue;
            }
        }
        if (restore_length < sizeof restore_bytes) restore_bytes[restore_length++] = *s;
    }
}

void on_resize_signal(int) {
    int saved = errno;
    resize_pending = 1;
    if (wake_pipe[1] >= 0) {
        char c = 'r';
        ssize_t ignored = write(wake_pipe[1], &c, 1);
        (void)ignored;
    }
    errno = saved;
}

void on_quit_signal(int sig) {
    term_emergency_restore();
    _exit(128 + sig);
}

void on_crash_signal(int sig) {
    term_emergency_restore();
    raise(sig);  // the handler was reset: the default action follows
}

short pair_for(int fg, int bg) {
    short& p = pairs[fg][bg];
    if (p == 0 && next_pair < COLOR_PAIRS && init_pair(next_pair, (short)fg, (short)bg) == OK)
        p = next_pair++;
    return p;
}

void handle_resize() {
    if (!resize_pending) return;
    resize_pending = 0;
    struct winsize ws;
    if (ioctl(tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    erase();
    shown_valid = false;
    clearok(curscr, TRUE);
}

void draw_image() {
    int rows = LINES < SCREEN_ROWS ? LINES : SCREEN_ROWS;
    int cols = COLS < SCREEN_COLS ? COLS : SCREEN_COLS;
    ColourCaps caps = {colour_count, video_bright_backgrounds};
    cchar_t line[SCREEN_COLS];
    const bool same_frame = shown_valid && shown_bright == video_bright_backgrounds;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* cell = screen_image + y * SCREEN_COLS * 2;
        uint8_t* shown = shown_cells + y * SCREEN_COLS * 2;
        if (same_frame && memcmp(shown, cell, (size_t)cols * 2) == 0) continue;
        memcpy(shown, cell, (size_t)cols * 2);
        for (int x = 0; x < cols; ++x, cell += 2) {
            CellLook look = cell_look(cell[1], caps);
            attr_t attrs = A_NORMAL;
            if (look.bold) attrs |= A_BOLD;
            if (look.blink) attrs |= A_BLINK;
            if (look.reverse) attrs |= A_REVERSE;
            if (look.dim) attrs |= A_DIM;
            short pair = look.fg >= 0 ? pair_for(look.fg, look.bg) : 0;
            wchar_t text[2] = {glyphs[cell[0]], 0};
            setcchar(&line[x], text, attrs, pair, nullptr);
        }
        mvadd_wchnstr(y, 0, line, cols);
    }
    shown_valid = true;
    shown_bright = video_bright_backgrounds;
    int cx = console_state.x - 1, cy = console_state.y - 1;
    if (cx >= 0 && cx < cols && cy >= 0 && cy < rows) {
        leaveok(stdscr, FALSE);
        move(cy, cx);
        curs_set(1);
    } else {
        leaveok(stdscr, TRUE);
        curs_set(0);
    }
    refresh();
}

}  // namespace

ColourCaps colour_caps_for(const char* no_color, bool has_colours, int colours,
                           bool bright_backgrounds) {
    ColourCaps caps = {0, bright_backgrounds};
    if ((no_color && *no_color) || !has_colours || colours < 8) return caps;
    caps.colours = colours >= 16 ? 16 : 8;
    return caps;
}

wchar_t cell_glyph(uint8_t byte, bool in_utf8) {
    if (in_utf8) {
        wchar_t wc = (wchar_t)cp437_unicode(byte);
        if (wcwidth(wc) == 1) return wc;
    }
    return (wchar_t)(unsigned char)cp437_ascii(byte);
}

bool term_check(std::string* error) {
    if (tty_fd >= 0) return true;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = "qv: no terminal: cannot open /dev/tty";
        return false;
    }
    const char* type = getenv("TERM");
    if (!type || !*type) {
        close(fd);
        *error = "qv: no terminal: TERM is not set";
        return false;
    }
    int err = 0;
    if (setupterm((char*)type, fd, &err) != OK) {
        close(fd);
        *error = std::string("qv: unknown terminal type \"") + type + "\"";
        return false;
    }
    bool addressable = usable(tigetstr((char*)"cup"));
    del_curterm(cur_term);
    if (!addressable) {
        close(fd);
        *error = std::string("qv: the terminal \"") + type + "\" cannot move the cursor";
        return false;
    }
    tty_fd = fd;
    return true;
}

std::vector<KeyString> terminfo_key_strings() {
    // The cursor block comes first, so that a keypad string equal to one of
    // its strings stays a cursor key.
    static const struct {
        const char* cap;
        int key;
    } kCaps[] = {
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
    for (const auto& c : kCaps) {
        const char* s = tigetstr((char*)c.cap);
        if (!usable(s)) continue;
        std::string bytes(s);
        // A single printable character is a key to type, whatever terminfo says.
        if (bytes.size() == 1 && (uint8_t)bytes[0] >= 0x20 && bytes[0] != 0x7F) continue;
        bool seen = false;
        for (const KeyString& k : out) seen = seen || k.bytes == bytes;
        if (!seen) out.push_back(KeyString{bytes, c.key});
    }
    return out;
}

bool term_init(std::string* error) {
    if (active) return true;
    if (!term_check(error)) return false;
    utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    have_saved_modes = tcgetattr(tty_fd, &saved_modes) == 0;

    int out_fd = dup(tty_fd), in_fd = dup(tty_fd);
    tty_out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
    tty_in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
    if (tty_out) term_screen = tty_in ? newterm(nullptr, tty_out, tty_in) : nullptr;
    if (!term_screen) {
        if (tty_out) fclose(tty_out);
        else if (out_fd >= 0) close(out_fd);
        if (tty_in) fclose(tty_in);
        else if (in_fd >= 0) close(in_fd);
        tty_out = tty_in = nullptr;
        *error = "qv: cannot start the terminal";
        return false;
    }
    set_term(term_screen);
    raw();
    noecho();
    nonl();
    typeahead(-1);  // never cut a screen update short because a key is waiting
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);  // application keypad: its keys report apart

    const char* no_color = getenv("NO_COLOR");
    bool want_colours = !(no_color && *no_color) && has_colors();
    if (want_colours) start_color();
    colour_count = colour_caps_for(no_color, want_colours, COLORS, false).colours;
    memset(pairs, 0, sizeof pairs);
    next_pair = 1;
    for (int b = 0; b < 256; ++b) glyphs[b] = cell_glyph((uint8_t)b, utf8);

    restore_length = 0;
    restore_bytes[restore_length++] = 0x18;
    append_restore("sgr0");
    append_restore("rmkx");
    append_restore("cnorm");
    append_restore("rmcup");

    if (wake_pipe[0] < 0 && pipe(wake_pipe) == 0) {
        for (int fd : wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    key_input.fd = tty_fd;
    key_input.wake_fd = wake_pipe[0];
    key_input.on_wake = term_present;
    key_input.esc_delay_ms = esc_delay_from(getenv("ESCDELAY"));
    key_input.options.utf8 = utf8;
    key_input.options.strings = terminfo_key_strings();

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_resize_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);

    erase();
    shown_valid = false;
    active = 1;
    return true;
}

// While the drives are busy (from their first busy call to the next key
// wait) the screen is shown only now and then; present_due is set when it is
// to be shown at their next busy call: what is drawn until then is seen.
static bool drives_busy = false;
static bool present_due = false;

static void present_image() {
    if (!active) return;
    handle_resize();
    draw_image();
}

void term_present() {
    drives_busy = false;
    present_image();
}

// Shows the screen while the drives are busy, at most every 50 ms: often
// enough for the scan's progress box to show the names it walks, seldom
// enough not to slow the walk. The clock is read only at every 16th call:
// a walk makes several calls per directory, each far shorter than 50 ms.
// When the time has come, the screen is shown at the call after, so that
// the walk, told by plat_screen_due, draws the name it is at in between.
void term_present_while_busy() {
    static bool shown = false;
    static unsigned calls = 0;
    drives_busy = true;
    if (present_due) {
        present_due = false;
        present_image();
        return;
    }
    if (shown && ++calls % 16 != 0) return;
    static struct timespec last;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ms = (now.tv_sec - last.tv_sec) * 1000LL + (now.tv_nsec - last.tv_nsec) / 1000000;
    if (shown && ms < 50) return;
    last = now;
    present_due = true;
    // The first time at once, so that the box shows as the walk begins.
    if (!shown) present_image();
    shown = true;
}

int plat_screen_due(void) { return !drives_busy || present_due; }

// The program's last screen is drawn: the terminal is given back at once,
// not after the lists are freed.
void plat_screen_done(void) { term_restore(); }

void term_restore() {
    if (!active) return;
    signal(SIGWINCH, SIG_DFL);
    curs_set(1);
    keypad(stdscr, FALSE);
    endwin();
    fflush(tty_out);
    if (have_saved_modes) tcsetattr(tty_fd, TCSADRAIN, &saved_modes);
    // Only now: a signal on the way out still finds something to restore.
    active = 0;
}

void term_emergency_restore() {
    if (!active) return;
    active = 0;
    (void)write_fully(tty_fd, restore_bytes, restore_length);
    if (have_saved_modes) tcsetattr(tty_fd, TCSANOW, &saved_modes);
}

void install_signal_handlers() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_quit_signal;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
    // The faults, and the other signals whose default ends the program (a
    // terminal left raw on the alternate screen is of no use to anyone).
    sa.sa_handler = on_crash_signal;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS, SIGQUIT, SIGXCPU,
                    SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM})
        sigaction(sig, &sa, nullptr);
}
