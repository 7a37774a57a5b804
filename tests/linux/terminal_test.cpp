// What the terminal shows for the screen image: code page 437 characters,
// and colours for each attribute on terminals with 16, 8 or no colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <locale.h>
#include <time.h>
#include <wchar.h>
#include <wctype.h>

#include "../../platform/linux/cp437.h"
#include "../../platform/linux/terminal/colours.h"
#include "../../platform/linux/terminal/terminal.h"
#include "../../platform/platform.h"
#include "../../platform/common/cp437_case.h"

namespace {

TEST(Cp437, UnicodeAnchorsAndAsciiStandIns) {
    struct Anchor {
        uint8_t byte;
        uint32_t unicode;
        char ascii;
    } anchors[] = {
        {0x00, 0x0020, ' '}, {0x10, 0x25BA, '>'}, {0x11, 0x25C4, '<'}, {0x41, 0x0041, 'A'},
        {0x7F, 0x2302, '^'}, {0x82, 0x00E9, 'e'}, {0xB0, 0x2591, '#'}, {0xB3, 0x2502, '|'},
        {0xBA, 0x2551, '|'}, {0xC0, 0x2514, '+'}, {0xC3, 0x251C, '+'}, {0xC4, 0x2500, '-'},
        {0xCD, 0x2550, '='}, {0xD9, 0x2518, '+'}, {0xDA, 0x250C, '+'}, {0xDB, 0x2588, '#'},
        {0xE0, 0x03B1, 'a'}, {0xE1, 0x00DF, 'B'}, {0xFE, 0x25A0, '#'}, {0xFF, 0x00A0, ' '},
    };
    for (const Anchor& a : anchors) {
        EXPECT_EQ(cp437_unicode(a.byte), a.unicode) << std::hex << (int)a.byte;
        EXPECT_EQ(cp437_ascii(a.byte), a.ascii) << std::hex << (int)a.byte;
    }
}

TEST(Cp437, EveryByteHasItsOwnCharacterAndAPrintableStandIn) {
    for (int b = 0; b < 256; ++b) {
        char c = cp437_ascii((uint8_t)b);
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b;
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(c, (char)b);
            EXPECT_EQ(cp437_unicode((uint8_t)b), (uint32_t)b);
        }
        // The reverse lookup finds the byte again: no character appears twice.
        if (b != 0) {
            EXPECT_EQ(cp437_from_unicode(cp437_unicode((uint8_t)b)), b) << "byte " << b;
        }
    }
    EXPECT_EQ(cp437_from_unicode(0x20AC), -1);  // the euro sign is not in the page
}

// The quick search takes in either case the letters of the page that
// Unicode gives both cases in it: ASCII's and the Latin ones with accents.
// Its Greek letters are signs (Σ for a sum, σ for a deviation) and stay apart.
TEST(Cp437, TheSearchTakesInEitherCaseTheLettersWithBothCasesInThePage) {
    const char* old = setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    if (!setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    int pairs = 0;
    for (int b = 0; b < 256; ++b) {
        const uint32_t u = cp437_unicode((uint8_t)b);
        int other = b;
        if (b != 0 && u < 0x250) {  // Latin letters end at U+024F
            const wint_t flipped = iswupper((wint_t)u) ? towlower((wint_t)u) : towupper((wint_t)u);
            const int in_page = cp437_from_unicode((uint32_t)flipped);
            if (in_page >= 0) other = in_page;
        }
        EXPECT_EQ(other_case((uint8_t)b), other) << std::hex << b;
        EXPECT_EQ(fold_case((uint8_t)b), std::min(b, other)) << std::hex << b;
        if (b >= 0x80 && other != b) pairs++;
    }
    EXPECT_EQ(pairs, 16);  // çÇ üÜ éÉ äÄ åÅ æÆ öÖ ñÑ
    setlocale(LC_CTYPE, saved.c_str());
}

TEST(Cp437, GlyphsTakeOneColumnInAUtf8Locale) {
    const char* old = setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    if (!setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    EXPECT_EQ(cell_glyph(0xB3, true), (wchar_t)0x2502);
    EXPECT_EQ(cell_glyph(0x00, true), (wchar_t)' ');
    for (int b = 0; b < 256; ++b) EXPECT_EQ(wcwidth(cell_glyph((uint8_t)b, true)), 1) << b;
    setlocale(LC_CTYPE, saved.c_str());
    // Outside UTF-8 the stand-ins are used.
    EXPECT_EQ(cell_glyph(0xB3, false), (wchar_t)'|');
    EXPECT_EQ(cell_glyph(0xDB, false), (wchar_t)'#');
}

const ColourCaps k16 = {16, true}, k16blink = {16, false}, k8 = {8, true}, kNone = {0, true},
                 kNoneBlink = {0, false};

struct LookCase {
    const char* what;
    ColourCaps caps;
    uint8_t attr;
    int fg, bg;  // curses colour numbers, -1 without colours
    bool bold, blink, reverse;
    bool dim = false;
};

TEST(CellLook, AttributesOnEachKindOfTerminal) {
    const LookCase cases[] = {
        // 16 colours: PC order mapped to curses order, bright backgrounds.
        {"bar", k16, 0xE0, 0, 11, false, false, false},
        {"tree", k16, 0x3F, 15, 6, false, false, false},
        {"blue", k16, 0x1F, 15, 4, false, false, false},
        {"key bar", k16, 0xF8, 8, 15, false, false, false},
        {"red on brown", k16, 0x64, 1, 3, false, false, false},
        // Blinking mode: bit 7 blinks and the background is dark.
        {"bar blinking", k16blink, 0xE0, 0, 3, false, true, false},
        {"no bit 7", k16blink, 0x3F, 15, 6, false, false, false},
        // 8 colours: bright foregrounds bold, bright backgrounds dark.
        {"tree 8", k8, 0x3F, 7, 6, true, false, false},
        {"bar 8", k8, 0xE0, 0, 3, false, false, false},
        {"key hot 8", k8, 0xFC, 1, 7, true, false, false},
        // ...and pairs made unreadable by folding get a contrasting colour.
        {"shadow 8", k8, 0x08, 7, 0, false, false, false},
        {"box 8", k8, 0xF7, 0, 7, false, false, false},
        {"light cyan on cyan 8", k8, 0x3B, 0, 6, false, false, false},
        {"yellow on brown 8", k8, 0x6E, 0, 3, false, false, false},
        {"light blue on blue 8", k8, 0x19, 7, 4, false, false, false},
        {"hidden on purpose 8", k8, 0x00, 0, 0, false, false, false},
        // No colours: light backgrounds in reverse video, bright text bold.
        {"bar none", kNone, 0xE0, -1, -1, false, false, true},
        {"tree none", kNone, 0x3F, -1, -1, true, false, false},
        {"title none", kNone, 0xF3, -1, -1, false, false, true},
        {"grey none", kNone, 0x70, -1, -1, false, false, true},
        {"dark grey none", kNone, 0x87, -1, -1, false, false, false},
        {"shadow none", kNone, 0x08, -1, -1, false, false, false, true},
        {"key bar none", kNone, 0xF8, -1, -1, false, false, true, true},
        {"key bar hot none", kNone, 0xFC, -1, -1, true, false, true},
        {"blink none", kNoneBlink, 0x8F, -1, -1, true, true, false},
    };
    for (const LookCase& c : cases) {
        CellLook l = cell_look(c.attr, c.caps);
        EXPECT_EQ(l.fg, c.fg) << c.what;
        EXPECT_EQ(l.bg, c.bg) << c.what;
        EXPECT_EQ(l.bold, c.bold) << c.what;
        EXPECT_EQ(l.blink, c.blink) << c.what;
        EXPECT_EQ(l.reverse, c.reverse) << c.what;
        EXPECT_EQ(l.dim, c.dim) << c.what;
    }
}

TEST(CellLook, NoAttributeBecomesUnreadable) {
    for (int attr = 0; attr < 256; ++attr) {
        int fg = attr & 15, bg = (attr >> 4) & 15;
        CellLook l16 = cell_look((uint8_t)attr, k16);
        EXPECT_EQ(l16.fg == l16.bg, fg == bg) << attr;
        CellLook l8 = cell_look((uint8_t)attr, k8);
        EXPECT_TRUE(l8.fg >= 0 && l8.fg < 8 && l8.bg >= 0 && l8.bg < 8) << attr;
        EXPECT_EQ(l8.fg == l8.bg, fg == bg) << attr;
        CellLook blink8 = cell_look((uint8_t)attr, ColourCaps{8, false});
        EXPECT_EQ(blink8.fg == blink8.bg, fg == (bg & 7)) << attr;
    }
    // Without colours the bar stands out from the tree window it lies on.
    EXPECT_NE(cell_look(0xE0, kNone).reverse, cell_look(0x3F, kNone).reverse);
}

TEST(CellLook, ColourCapsFromTheEnvironmentAndTheTerminal) {
    struct CapsCase {
        const char* no_color;
        bool has;
        int colours;
        int expected;
    } cases[] = {
        {nullptr, true, 256, 16}, {"", true, 256, 16}, {"1", true, 256, 0},
        {nullptr, true, 8, 8},    {nullptr, true, 16, 16}, {nullptr, false, 256, 0},
        {nullptr, true, 2, 0},
    };
    for (const CapsCase& c : cases) {
        ColourCaps caps = colour_caps_for(c.no_color, c.has, c.colours, true);
        EXPECT_EQ(caps.colours, c.expected) << (c.no_color ? c.no_color : "(unset)") << " "
                                            << c.colours;
        EXPECT_TRUE(caps.bright_backgrounds);
    }
}

}  // namespace

namespace {

long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// While the drives are busy the screen is shown now and then, so that the
// scan's progress box follows a long walk, and a drawing is due only just
// before a showing, so that the walk does not spend its time drawing. A key
// wait ends the busy time: every drawing is seen again.
TEST(BusyPresenting, ALongWalkShowsItsProgressNowAndThenAndAKeyWaitShowsAll) {
    term_present();  // a key wait: nothing busy
    EXPECT_TRUE(plat_screen_due());
    term_present_while_busy();
    EXPECT_TRUE(plat_screen_due()) << "the progress box shows as the walk begins";
    // The busy calls of a walk that does not end, until the screen has been
    // shown three times more; a minute without that is progress stopped.
    long long start = now_ms();
    long calls = 0;
    int shown = 0;
    while (shown < 3 && now_ms() - start < 60000) {
        term_present_while_busy();
        calls++;
        if (plat_screen_due()) {
            // The walk draws where it is now; its next call shows that.
            term_present_while_busy();
            calls++;
            EXPECT_FALSE(plat_screen_due()) << "shown at the call after";
            shown++;
        }
    }
    long long elapsed = now_ms() - start;
    EXPECT_EQ(shown, 3) << "the screen was not shown again in " << calls << " calls";
    // However fast the calls come, the screen is shown no more often than a
    // hundred times a second.
    EXPECT_LE(shown, elapsed / 10 + 1) << shown << " showings in " << elapsed << " ms, " << calls << " calls";
    term_present();
    EXPECT_TRUE(plat_screen_due()) << "a key wait";
}

}  // namespace
