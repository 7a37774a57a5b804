// Test machine: the two screen memories, the video BIOS and the record of
// BIOS calls.
#include <cstring>
#include <stdexcept>

#include "../common/text_console.h"
#include "../common/video_bios.h"
#include "machine.h"
#include "testplat.h"

namespace tp {

uint8_t colour_memory[4000];
uint8_t mono_memory[4000];
uint8_t video_mode = 3;
int bright_backgrounds = -1;
std::vector<BiosCall> bios_calls;
int screen_due = 1;
int screen_done_calls = 0;
long screen_done_heap_blocks = -1;

int cursor_x() { return console_state.x; }
int cursor_y() { return console_state.y; }
uint8_t console_attr() { return console_state.attr; }

uint8_t* screen() { return video_mode == 7 ? mono_memory : colour_memory; }

// Throws for a cell off the screen instead of clipping as put_cell does, so a wrong coordinate in
// a test shows up at once.
static size_t cell_offset(int x, int y) {
    if (x < 1 || x > 80 || y < 1 || y > 25)
        throw std::out_of_range("cell (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is off the screen");
    // Two bytes per cell, character first: (80, 25) is cell 1999 at offset 3998, and its attribute
    // at 3999 is the last byte of the memory.
    return (size_t)((y - 1) * 80 + (x - 1)) * 2;
}

uint8_t cell_char(int x, int y) { return screen()[cell_offset(x, y)]; }
uint8_t cell_attr(int x, int y) { return screen()[cell_offset(x, y) + 1]; }

// An x1 beyond x2 gives an empty string; a column or row off the screen throws through cell_char.
std::string row_text(int y, int x1, int x2) {
    std::string text;
    for (int x = x1; x <= x2; ++x) text += (char)cell_char(x, y);
    return text;
}

void scribble_screen(uint8_t ch, uint8_t attr) {
    uint8_t* s = screen();
    for (int cell = 0; cell < 2000; ++cell) {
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
    // Recorded first, because image_video_bios works on the same registers through r.
    bios_calls.push_back({0x10, *r});
    image_video_bios(r, screen(), video_mode, &bright_backgrounds);
}

// The segment alone decides, not video_mode. A test that changes the mode must let detect_video
// run again before video_base follows.
uint8_t* plat_screen_memory(uint16_t segment) {
    if (segment == 0xB800) return colour_memory;
    if (segment == 0xB000) return mono_memory;
    return nullptr;
}

uint8_t* console_screen(void) { return screen(); }

int plat_screen_due(void) { return tp::screen_due; }
void plat_screen_done(void) {
    tp::screen_done_calls++;
    tp::screen_done_heap_blocks = tp::heap_blocks;
}

void tp::reset_screen() {
    // The arrays are cleared in place, so a video_base that already points into one stays valid.
    std::memset(colour_memory, 0, sizeof colour_memory);
    std::memset(mono_memory, 0, sizeof mono_memory);
    video_mode = 3;
    bright_backgrounds = -1;
    bios_calls.clear();
    screen_due = 1;
    screen_done_calls = 0;
    // -1 tells "never called" apart from a call made with no live blocks.
    screen_done_heap_blocks = -1;
    console_state = ConsoleState{1, 1, 0x07};
}
