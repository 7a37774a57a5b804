// The terminal of the Linux target through curses: the screen image shown on
// /dev/tty, raw keyboard input, and putting the terminal back.
#include <fcntl.h>
#include <langinfo.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include <curses.h>
#include <term.h>

#include "../../common/cell_text.h"
#include "../../common/text_console.h"
#include "../../platform.h"
#include "../cp437.h"
#include "../drives/system_calls.h"
#include "keyboard.h"
#include "screen_image.h"
#include "terminal.h"

namespace {

struct CursesTerminal {
    int tty_fd = -1;
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    struct termios saved_modes;
    bool have_saved_modes = false;
    bool active = false;
    bool utf8 = false;
    int colour_count = 0;
    GlyphTable glyphs;
    ColourPairs pairs;
    // The cells last put into the window, row by row, at the image's size
    // then, and whether bright backgrounds were on. A row whose cells are
    // the same again is left as it is: most key turns change a row or
    // three, and converting all the screen's cells would be most of a
    // turn's drawing. Not valid after the window was erased (at the start
    // and on every resize).
    std::vector<uint8_t> shown_cells;
    int shown_cols = 0;
    std::vector<cchar_t> line;  // one row on its way to the window
    bool shown_valid = false;
    bool shown_bright = false;
    // Cells as curses takes them, by character and attribute, as converted
    // last. A redraw meets few kinds of cell, and converting each cell anew
    // (its look, its colour pair, setcchar) was most of a full redraw's
    // time on a large terminal. Emptied whenever a cell's look may change:
    // at the start, and when bright backgrounds are turned on or off.
    struct CellCache {
        enum { SLOTS = 1024 };
        uint32_t key[SLOTS];  // character << 8 | attribute, plus 1; 0: empty
        cchar_t cell[SLOTS];
        bool bright;
    } cache;
};
CursesTerminal tty;

// A curses cell of the text in the look of a screen attribute.
void make_cell(cchar_t* cc, const wchar_t* text, uint8_t attr, const ColourCaps& caps) {
    CellLook look = cell_look(attr, caps);
    short pair = look.fg >= 0 ? colour_pair(&tty.pairs, look.fg, look.bg) : 0;
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.blink) attrs |= A_BLINK;
    if (look.reverse) attrs |= A_REVERSE;
    if (look.dim) attrs |= A_DIM;
    setcchar(cc, text, attrs, pair, nullptr);
}

// Whether a row holds a cell with a text of its own (cell_text.h).
bool has_text(int y, int cols) {
    if ((size_t)y < cell_texts.changed_rows.size()) cell_texts.changed_rows[(size_t)y] = 0;
    int cells;
    for (int x = 0; x < cols; ++x)
        if (cell_text_of(screen_image, y * image_cols + x, &cells) != nullptr) return true;
    return false;
}

// A row with texts of cells, cell by cell: a wide character takes its two
// columns, and one that would reach past the terminal's edge shows as a
// blank. A terminal that is not UTF-8 shows "?" for a character beyond
// ASCII.
void draw_text_row(int y, int cols, const ColourCaps& caps) {
    for (int x = 0; x < cols; ++x) {
        const int cell = y * image_cols + x;
        wchar_t text[CELL_TEXT_SIZE + 1] = {tty.glyphs.of[screen_image[cell * 2]], 0};
        int width;
        const char* own = cell_text_of(screen_image, cell, &width);
        // A wide character's second column is its own on a UTF-8 terminal;
        // elsewhere its "?" takes one column and a blank the other.
        if (own != nullptr && width == 0 && tty.utf8) continue;
        if (own != nullptr && width == 0) {
            text[0] = L' ';
        } else if (own != nullptr) {
            size_t n = 0;
            if (!tty.utf8) {
                text[n++] = L'?';
            } else if (width == 2 && x + 1 >= cols) {
                text[n++] = L' ';
            } else {
                const uint8_t* p = (const uint8_t*)own;
                for (size_t at = 0, len = strlen(own); at < len && n < CELL_TEXT_SIZE;) {
                    uint32_t code;
                    int used = utf8_decode(p + at, len - at, &code);
                    if (used <= 0) break;
                    text[n++] = (wchar_t)code;
                    at += (size_t)used;
                }
            }
            text[n] = 0;
        }
        cchar_t cc;
        make_cell(&cc, text, screen_image[cell * 2 + 1], caps);
        mvadd_wch(y, x, &cc);
    }
}

void empty_cell_cache(bool bright) {
    memset(tty.cache.key, 0, sizeof tty.cache.key);
    tty.cache.bright = bright;
}

// The cell of a character and an attribute as curses takes it.
const cchar_t& converted_cell(uint8_t ch, uint8_t attr, const ColourCaps& caps) {
    if (tty.cache.bright != caps.bright_backgrounds) empty_cell_cache(caps.bright_backgrounds);
    uint32_t key = ((uint32_t)ch << 8 | attr) + 1;
    size_t slot = (key * 2654435761u) >> 22;  // 10 bits: SLOTS
    if (tty.cache.key[slot] != key) {
        wchar_t text[2] = {tty.glyphs.of[ch], 0};
        make_cell(&tty.cache.cell[slot], text, attr, caps);
        tty.cache.key[slot] = key;
    }
    return tty.cache.cell[slot];
}

// The image within the terminal: a terminal smaller than the image (resized
// since the program drew it) shows its top-left part.
void draw_image() {
    int rows = LINES < image_rows ? LINES : image_rows;
    int cols = COLS < image_cols ? COLS : image_cols;
    ColourCaps caps = {tty.colour_count, video_bright_backgrounds == 1};
    if (tty.line.size() < (size_t)image_cols) tty.line.resize((size_t)image_cols);
    cchar_t* line = tty.line.data();
    const size_t image_bytes = (size_t)image_cols * image_rows * 2;
    if (tty.shown_cells.size() != image_bytes || tty.shown_cols != image_cols) {
        tty.shown_cells.assign(image_bytes, 0);
        tty.shown_cols = image_cols;
        tty.shown_valid = false;
    }
    const bool same_frame = tty.shown_valid && tty.shown_bright == caps.bright_backgrounds;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* cell = screen_image + (size_t)y * image_cols * 2;
        uint8_t* shown = tty.shown_cells.data() + (size_t)y * image_cols * 2;
        const bool texts_changed = (size_t)y < cell_texts.changed_rows.size() && cell_texts.changed_rows[(size_t)y];
        if (same_frame && !texts_changed && memcmp(shown, cell, (size_t)cols * 2) == 0) continue;
        if (has_text(y, cols)) {
            memcpy(shown, cell, (size_t)cols * 2);
            draw_text_row(y, cols, caps);
            continue;
        }
        // Only the cells from the first that changed to the last: on a wide
        // terminal the rows of the tree window change at their left end.
        int first = 0, last = cols - 1;
        if (same_frame && !texts_changed) {
            while (first < cols && memcmp(shown + first * 2, cell + first * 2, 2) == 0) first++;
            if (first == cols) continue;
            while (memcmp(shown + last * 2, cell + last * 2, 2) == 0) last--;
        }
        int count = last - first + 1;
        memcpy(shown + first * 2, cell + first * 2, (size_t)count * 2);
        for (int x = 0; x < count; ++x)
            line[x] = converted_cell(cell[(first + x) * 2], cell[(first + x) * 2 + 1], caps);
        mvadd_wchnstr(y, first, line, count);
    }
    tty.shown_valid = true;
    tty.shown_bright = caps.bright_backgrounds;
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

bool term_check(std::string* error) {
    if (tty.tty_fd >= 0) return true;
    int fd = system_calls.openat(AT_FDCWD, "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        *error = "qv: no terminal: cannot open /dev/tty";
        return false;
    }
    const char* type = getenv("TERM");
    if (!type || !*type) {
        system_calls.close(fd);
        *error = "qv: no terminal: TERM is not set";
        return false;
    }
    int err = 0;
    if (setupterm((char*)type, fd, &err) != OK) {
        system_calls.close(fd);
        *error = std::string("qv: unknown terminal type \"") + type + "\"";
        return false;
    }
    bool addressable = terminfo_has(tigetstr((char*)"cup"));
    del_curterm(cur_term);
    if (!addressable) {
        system_calls.close(fd);
        *error = std::string("qv: the terminal \"") + type + "\" cannot move the cursor";
        return false;
    }
    tty.tty_fd = fd;
    return true;
}

bool term_init(std::string* error) {
    if (tty.active) return true;
    if (!term_check(error)) return false;
    tty.utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    tty.have_saved_modes = tcgetattr(tty.tty_fd, &tty.saved_modes) == 0;

    int out_fd = system_calls.dup_cloexec(tty.tty_fd, 0), in_fd = system_calls.dup_cloexec(tty.tty_fd, 0);
    tty.out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
    tty.in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
    if (tty.out) tty.screen = tty.in ? newterm(nullptr, tty.out, tty.in) : nullptr;
    if (!tty.screen) {
        if (tty.out) fclose(tty.out);
        else if (out_fd >= 0) system_calls.close(out_fd);
        if (tty.in) fclose(tty.in);
        else if (in_fd >= 0) system_calls.close(in_fd);
        tty.out = tty.in = nullptr;
        *error = "qv: cannot start the terminal";
        return false;
    }
    set_term(tty.screen);
    raw();
    noecho();
    nonl();
    typeahead(-1);  // never cut a screen update short because a key is waiting
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);  // application keypad: its keys report apart

    const char* no_color = getenv("NO_COLOR");
    bool want_colours = !(no_color && *no_color) && has_colors();
    if (want_colours) start_color();
    tty.colour_count = colour_caps_for(no_color, want_colours, COLORS, false).colours;
    tty.pairs = ColourPairs();
    fill_glyph_table(&tty.glyphs, tty.utf8);
    empty_cell_cache(false);

    key_input.fd = tty.tty_fd;
    key_input.wake_fd = watch_resizes();
    key_input.on_wake = term_present;
    key_input.esc_delay_ms = esc_delay_from(getenv("ESCDELAY"));
    key_input.options.utf8 = tty.utf8;
    key_input.options.strings = terminfo_key_strings();

    set_terminal_size(COLS, LINES);
    erase();
    tty.shown_valid = false;
    tty.active = true;
    arm_emergency_restore(tty.tty_fd, tty.have_saved_modes ? &tty.saved_modes : nullptr);
    return true;
}

void term_show() {
    if (!tty.active) return;
    int rows, cols;
    if (terminal_resized(tty.tty_fd, &rows, &cols)) {
        if (rows > 0) {
            resizeterm(rows, cols);
            set_terminal_size(cols, rows);
        }
        erase();
        tty.shown_valid = false;
        clearok(curscr, TRUE);
    }
    draw_image();
}

// The program's last screen is drawn: the terminal is given back at once,
// not after the lists are freed.
void plat_screen_done(void) { term_restore(); }

void term_restore() {
    if (!tty.active) return;
    stop_watching_resizes();
    curs_set(1);
    keypad(stdscr, FALSE);
    endwin();
    fflush(tty.out);
    if (tty.have_saved_modes) tcsetattr(tty.tty_fd, TCSADRAIN, &tty.saved_modes);
    // Only now: a signal on the way out still finds something to restore.
    disarm_emergency_restore();
    tty.active = false;
}
