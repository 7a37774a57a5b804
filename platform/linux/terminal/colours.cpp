// PC text attributes to terminal colours.
#include "colours.h"

#include <curses.h>

namespace {

// PC colours whose background is light enough that, without colours, a cell
// on it is shown in reverse video: light grey and the bright colours but
// dark grey. The highlight bar (black on yellow), the title row and the key
// bar (on white) are among them; the tree window (on cyan) is not.
bool light_background(int pc_bg) { return pc_bg == 7 || pc_bg >= 9; }

// A PC colour 0..7 that reads well on the given dark PC colour 0..7.
int contrast_for(int bg) {
    // Cyan, green, light grey and brown are light enough for black text.
    return (bg == 2 || bg == 3 || bg == 6 || bg == 7) ? 0 : 7;
}

// The curses colour number of a PC palette colour 0..15 (the PC counts blue
// as 1 and red as 4, curses the other way round).
int curses_colour(int pc_colour) {
    static const int8_t CURSES_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return CURSES_COLOUR[pc_colour & 7] + (pc_colour & 8);
}

}  // namespace

CellLook cell_look(uint8_t attr, const ColourCaps& caps) {
    int fg = attr & 0x0F;
    int bg = attr >> 4;
    CellLook look = {-1, -1, false, false, false, false};
    if (!caps.bright_backgrounds) {
        look.blink = (attr & 0x80) != 0;
        bg &= 7;
    }

    if (caps.colours <= 0) {
        // Bright text in bold, dark grey dimmed, so that the key bar's marked
        // letters (light red) still stand out from its dark grey labels.
        look.bold = fg > 8;
        look.dim = fg == 8;
        look.reverse = light_background(bg);
        return look;
    }
    if (caps.colours >= 16) {
        look.fg = (int8_t)curses_colour(fg);
        look.bg = (int8_t)curses_colour(bg);
        return look;
    }

    // Eight colours: bright foregrounds become their dark twins in bold,
    // bright backgrounds their dark twins. A pair that folding makes
    // unreadable (dark grey on black, light cyan on cyan) gets a colour that
    // contrasts instead; a pair that was equal to begin with stays as it is,
    // since it hides its text on purpose.
    int dark_fg = fg & 7;
    int dark_bg = bg & 7;
    look.bold = fg >= 8;
    if (dark_fg == dark_bg && fg != bg) {
        dark_fg = contrast_for(dark_bg);
        look.bold = false;
    }
    look.fg = (int8_t)curses_colour(dark_fg);
    look.bg = (int8_t)curses_colour(dark_bg);
    return look;
}

ColourCaps colour_caps_for(const char* no_color, bool has_colours, int colours,
                           bool bright_backgrounds) {
    ColourCaps caps = {0, bright_backgrounds};
    if ((no_color && *no_color) || !has_colours || colours < 8) return caps;
    caps.colours = colours >= 16 ? 16 : 8;
    return caps;
}

short new_colour_pair(ColourPairs* pairs, int fg, int bg) {
    short& p = pairs->pair[fg][bg];
    if (p == 0 && pairs->next < COLOR_PAIRS && init_pair(pairs->next, (short)fg, (short)bg) == OK)
        p = pairs->next++;
    return p;
}
