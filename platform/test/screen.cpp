// Test machine: the two screen memories at the screen's size, the video
// BIOS and the record of BIOS calls.
#include <cstring>
#include <stdexcept>

#include "../common/cell_text.h"
#include "../common/text_console.h"
#include "../common/video_bios.h"
#include "machine.h"
#include "testplat.h"

namespace tp {

std::vector<uint8_t> colour_memory;
std::vector<uint8_t> mono_memory;
uint8_t video_mode = 3;
int bright_backgrounds = -1;
std::vector<BiosCall> bios_calls;
int screen_due = 1;
int screen_done_calls = 0;
// -1 means plat_screen_done has not run since the last reset; a real count is 0 or more.
long screen_done_heap_blocks = -1;

// The screen's size now, and the size the memories were made at.
struct ScreenState {
    int cols = 80, rows = 25;
    // Differs from cols and rows between change_screen_size and the next plat_screen_memory. Cell
    // access and the guard check go by this pair, because it is what the vectors really hold.
    int memory_cols = 0, memory_rows = 0;
};
static ScreenState size;

// Bytes past the end of each memory that no drawing may reach.
enum { GUARD_BYTES = 512, GUARD_BYTE = 0xEE };

int cursor_x() { return console_state.x; }
int cursor_y() { return console_state.y; }
uint8_t console_attr() { return console_state.attr; }

int screen_cols() { return size.memory_cols; }
int screen_rows() { return size.memory_rows; }

// Both memories at the screen's size now, blank (zero bytes), with their
// guards.
static void make_memories() {
    // The cast comes first so that the whole product is computed as size_t. 80 x 25 gives 4000
    // bytes of cells, and with the guard each vector is 4512 long.
    size_t bytes = (size_t)size.cols * size.rows * 2;
    for (std::vector<uint8_t>* m : {&colour_memory, &mono_memory}) {
        // Fills cells and guard alike; the memset then blanks just the cells. assign may move the
        // storage, so pointers taken from screen() or plat_screen_memory before this must not be
        // used after it.
        m->assign(bytes + GUARD_BYTES, GUARD_BYTE);
        std::memset(m->data(), 0, bytes);
    }
    size.memory_cols = size.cols;
    size.memory_rows = size.rows;
    cell_texts_reset(size.cols, size.rows);
}

void set_screen_size(int cols, int rows) {
    size.cols = cols;
    size.rows = rows;
    make_memories();
}

// Leaves the memories alone, so a pointer the program already holds stays good until it asks for
// screen memory again.
void change_screen_size(int cols, int rows) {
    size.cols = cols;
    size.rows = rows;
}

bool screen_guards_intact() {
    // Measured by the memories' own size: after change_screen_size the guards still sit behind the
    // old cells.
    size_t bytes = (size_t)size.memory_cols * size.memory_rows * 2;
    for (const std::vector<uint8_t>* m : {&colour_memory, &mono_memory})
        for (size_t i = bytes; i < m->size(); ++i)
            if ((*m)[i] != GUARD_BYTE) return false;
    return true;
}

uint8_t* screen() { return video_mode == 7 ? mono_memory.data() : colour_memory.data(); }

static size_t cell_offset(int x, int y) {
    // Coordinates are 1-based. With 80 columns, cell (1, 2) is at (1 * 80 + 0) * 2 = 160, its
    // attribute at 161.
    if (x < 1 || x > size.memory_cols || y < 1 || y > size.memory_rows)
        throw std::out_of_range("cell (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is off the screen");
    return (size_t)((y - 1) * size.memory_cols + (x - 1)) * 2;
}

uint8_t cell_char(int x, int y) { return screen()[cell_offset(x, y)]; }
uint8_t cell_attr(int x, int y) { return screen()[cell_offset(x, y) + 1]; }

std::string row_text(int y, int x1, int x2) {
    // An x2 below x1 that is not negative gives an empty string; a column off the screen throws
    // from cell_offset.
    if (x2 < 0) x2 = size.memory_cols;
    std::string text;
    for (int x = x1; x <= x2; ++x) text += (char)cell_char(x, y);
    return text;
}

void scribble_screen(uint8_t ch, uint8_t attr) {
    uint8_t* s = screen();
    for (int cell = 0; cell < size.memory_cols * size.memory_rows; ++cell) {
        s[cell * 2] = ch;
        s[cell * 2 + 1] = attr;
    }
}

std::vector<BiosCall> video_calls(uint8_t ah) {
    std::vector<BiosCall> calls;
    for (const BiosCall& call : bios_calls)
        if (call.interrupt == 0x10 && reg_hi(call.in.ax) == ah) calls.push_back(call);
    return calls;
}

}  // namespace tp

using namespace tp;

void bios_video(BiosRegs* r) {
    // Copied before the call is carried out, since r also takes the answer back.
    bios_calls.push_back({0x10, *r});
    cell_texts_scroll(*r);
    image_video_bios(r, ScreenImage{screen(), size.memory_cols, size.memory_rows}, video_mode,
                     &bright_backgrounds);
}

void plat_screen_size(int16_t* cols, int16_t* rows) {
    *cols = (int16_t)size.cols;
    *rows = (int16_t)size.rows;
}

// Memories of a size the screen no longer has are made again at its size.
uint8_t* plat_screen_memory(uint16_t segment) {
    if (segment != 0xB800 && segment != 0xB000) return nullptr;
    // Remakes both memories, so a pointer to the other segment's memory goes stale too.
    if (size.memory_cols != size.cols || size.memory_rows != size.rows) make_memories();
    return segment == 0xB800 ? colour_memory.data() : mono_memory.data();
}

ConsoleScreen console_screen(void) {
    return ConsoleScreen{screen(), size.memory_cols, size.memory_rows};
}

int plat_screen_due(void) { return tp::screen_due; }
void plat_screen_done(void) {
    tp::screen_done_calls++;
    tp::screen_done_heap_blocks = tp::heap_blocks;
}

void tp::reset_screen() {
    // Must come before make_memories, which reads the size from here.
    size = ScreenState();
    make_memories();
    video_mode = 3;
    bright_backgrounds = -1;
    bios_calls.clear();
    screen_due = 1;
    screen_done_calls = 0;
    screen_done_heap_blocks = -1;
    console_state = ConsoleState{1, 1, 0x07};
}
