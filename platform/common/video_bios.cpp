// The video BIOS on a screen image.
#include "video_bios.h"

#include <string.h>

// Carries out int 10h calls on a text screen held in memory. image_video_bios picks the function
// by AH; for a scroll, scroll_text_window lets scroll_rows clip the window and move its rows, then
// blanks the freed rows reported in WindowScroll, which is filled only when scroll_rows returns
// true.
bool scroll_rows(uint8_t* cells, size_t cell_bytes, int cols, int rows, const BiosRegs& r, bool up,
                 WindowScroll* out) {
    int top = reg_hi(r.cx), left = reg_lo(r.cx);
    int bottom = reg_hi(r.dx), right = reg_lo(r.dx);
    // Only the far corner is clipped: a top or left beyond the screen then exceeds it, and the
    // window counts as empty.
    if (bottom >= rows) bottom = rows - 1;
    if (right >= cols) right = cols - 1;
    if (top > bottom || left > right) return false;
    int height = bottom - top + 1;
    int lines = reg_lo(r.ax);
    // With lines equal to the height neither loop below runs, and every row counts as freed.
    if (lines == 0 || lines > height) lines = height;
    size_t width_bytes = (size_t)(right - left + 1) * cell_bytes;
    auto row_at = [&](int row) { return cells + ((size_t)row * cols + left) * cell_bytes; };
    if (up) {
        // Top down, so each row is read before it is overwritten: for rows 2..10 and 3 lines, row
        // 5 goes to 2 first, and blanks start at 8.
        for (int row = top; row + lines <= bottom; ++row)
            memmove(row_at(row), row_at(row + lines), width_bytes);
    } else {
        // Bottom up, for the same reason.
        for (int row = bottom; row - lines >= top; --row)
            memmove(row_at(row), row_at(row - lines), width_bytes);
    }
    out->first_blank = up ? bottom - lines + 1 : top;
    out->lines = lines;
    out->left = left;
    out->right = right;
    return true;
}

namespace {

void scroll_text_window(const ScreenImage& screen, const BiosRegs& r, bool up) {
    WindowScroll w;
    if (!scroll_rows(screen.cells, 2, screen.cols, screen.rows, r, up, &w)) return;
    uint8_t fill = reg_hi(r.bx);
    for (int row = w.first_blank; row < w.first_blank + w.lines; ++row) {
        uint8_t* cell = screen.cells + ((size_t)row * screen.cols + w.left) * 2;
        for (int col = w.left; col <= w.right; ++col, cell += 2) {
            cell[0] = 0x20;
            cell[1] = fill;
        }
    }
}

}  // namespace

void image_video_bios(BiosRegs* r, const ScreenImage& screen, uint8_t mode, int* bright_backgrounds) {
    switch (reg_hi(r->ax)) {
    case 0x0F:
        r->ax = reg_pair((uint8_t)screen.cols, mode);
        // BL goes back unchanged.
        r->bx = reg_pair(0, reg_lo(r->bx));  // active page 0
        break;
    case 0x10:
        if (reg_lo(r->ax) == 0x03) {
            if (reg_lo(r->bx) == 0) *bright_backgrounds = 1;
            else if (reg_lo(r->bx) == 1) *bright_backgrounds = 0;
        }
        break;
    case 0x06:
        scroll_text_window(screen, *r, true);
        break;
    case 0x07:
        scroll_text_window(screen, *r, false);
        break;
    default:
        break;
    }
}

