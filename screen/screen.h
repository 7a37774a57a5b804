// Text screen and keyboard library: cells and text, frames, lines, shadows
// and scrolling, keyboard input and character helpers.
#ifndef QV_SCREEN_H
#define QV_SCREEN_H

#include <stddef.h>
#include <stdint.h>

// ------------------------------------------------------ cells and text ----

extern uint8_t* video_base;    // screen memory; set by detect_video
extern uint8_t mono_display;   // 1 in video mode 7

// The text screen's size: columns, rows and cells, as the platform has it
// when detect_video takes the screen memory of that size.
struct ScreenSize {
    int16_t cols, rows;
    int32_t cells;
};
extern ScreenSize screen_size;
// Whether the platform's screen is no longer the size detect_video took.
int screen_size_changed(void);

uint8_t detect_video(void);
void set_blinking(uint8_t mode);
uint8_t blink_bit(uint16_t colour);
// Text attribute of fg on bg: ((bg * 16) mod 256) | blink_bit(bg) | fg.
uint8_t text_attr(uint8_t fg, uint8_t bg);
void fill_screen(uint8_t bg, uint8_t fg);
void put_cell(int16_t x, int16_t y, uint8_t fg, uint8_t bg, uint8_t ch);
void put_text(int16_t x, int16_t y, uint8_t fg, uint8_t bg, const char* text);
void put_hot_text(int16_t x, int16_t y, uint8_t fg, uint8_t bg, const char* text);
void set_cell_backgrounds(int16_t x, int16_t count, int16_t y, uint8_t bg);
void set_cell_foregrounds(int16_t x, int16_t count, int16_t y, uint8_t fg);
void save_screen(uint8_t* buffer);
void restore_screen(const uint8_t* buffer);
void write_at(int16_t x, int16_t y, uint8_t fg, uint8_t bg, const char* text);
// write_at of the characters of text that fall in columns x..last_x.
void write_clipped(int16_t x, int16_t y, uint8_t fg, uint8_t bg, const char* text, int16_t last_x);
uint16_t text_width(const char* text);
// The cells a text takes on screen, as the target shows its characters.
int32_t text_cells(const char* text);
// The bytes of text that fit in cells cells, whole characters only; *used
// gets the cells they take.
size_t text_fit(const char* text, int32_t cells, int32_t* used);

// ------------------------------------ frames, lines, shadows, scrolling ----

// Directions and styles of draw_line.
enum { LINE_ACROSS = 1, LINE_DOWN = 2 };
enum { LINE_BLANK = 0, LINE_SINGLE = 1, LINE_DOUBLE = 2 };
// Styles of draw_box (128..255 fill with the style byte, no frame), and its
// shadow flag.
enum { BOX_BLANK = 0, BOX_SINGLE = 1, BOX_DOUBLE = 2, BOX_BLANK_SINGLE = 3, BOX_BLANK_DOUBLE = 4 };
enum { WITH_SHADOW = 0, NO_SHADOW = 1 };
// The up flag of bios_scroll, the left flag of shift_cells and the
// directions of scroll_area.
enum { SCROLL_DOWN = 0, SCROLL_UP = 1 };
enum { SHIFT_RIGHT = 0, SHIFT_LEFT = 1 };
enum { AREA_UP = 1, AREA_DOWN = 2, AREA_LEFT = 3, AREA_RIGHT = 4 };

extern const uint8_t frame_chars_single[12];
extern const uint8_t frame_chars_double[12];
extern uint8_t frame_set;

void shade_cell(int16_t x, int16_t y);
void draw_line(int16_t from, int16_t to, int16_t fixed, uint8_t direction, uint8_t fg,
               uint8_t bg, uint8_t style);
uint8_t draw_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
                 uint8_t style, uint8_t no_shadow);
void bios_scroll(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t bg, uint8_t up);
void shift_cells(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
                 uint8_t left);
void scroll_area(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t bg, uint8_t direction);
void draw_button(uint8_t x, uint8_t y, uint8_t fg, uint8_t bg, uint8_t surface_bg,
                 const char* text);
void draw_label(uint8_t x, uint8_t y, uint8_t fg, uint8_t bg, uint8_t field_bg,
                const char* text);

// ------------------------------------------ keyboard and characters ----

extern uint8_t last_ascii;  // character byte of the last key read

uint8_t read_key(void);
uint8_t alt_down(void);
uint8_t ctrl_down(void);
uint8_t left_shift_down(void);
uint8_t right_shift_down(void);
uint8_t shift_down(void);
uint8_t to_upper(uint8_t ch);

// ------------------------------------------- shared by the screen code ----

// Cell number of (x, y) counted linearly from the top-left corner, so that
// the column after a row's last is column 1 of the next. 0 up to the
// screen's cells lie on the screen.
inline int32_t cell_index(int16_t x, int16_t y) {
    return ((int32_t)y - 1) * screen_size.cols + ((int32_t)x - 1);
}

inline int cell_on_screen(int32_t cell) { return cell >= 0 && cell < screen_size.cells; }

// Stores one whole cell, character and attribute together.
inline void store_cell(uint8_t* at, uint8_t ch, uint8_t attr) {
    at[0] = ch;
    at[1] = attr;
}

#endif
