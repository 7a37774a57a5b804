// The console over screen memory, the counting heap and captured output.
#include <gtest/gtest.h>

#include <string>

#include "../../platform/common/text_console.h"
#include "../../platform/test/testplat.h"
#include "../support/fresh.h"

namespace {

// --------------------------------------------------------------- console ----

TEST(Console, StartsAtTheTopLeftInLightGrey) {
    // The reset puts the console in this state; the tests below start from it.
    fresh_program();
    EXPECT_EQ(tp::cursor_x(), 1);
    EXPECT_EQ(tp::cursor_y(), 1);
    EXPECT_EQ(tp::console_attr(), 0x07);
}

TEST(Console, SetFgAndSetBgTakeTheirBitsAndKeepTheRest) {
    // con_set_fg takes bits 0-3 and 7 from its argument and keeps bits 4-6: F4h with 0Eh gives 70h
    // + 0Eh = 7Eh. con_set_bg puts bits 0-2 of its argument into bits 4-6 and keeps the rest: 81h
    // with FEh gives 81h + 60h = E1h.
    struct {
        uint8_t start;
        bool fg;  // con_set_fg, else con_set_bg
        uint8_t arg;
        uint8_t result;
    } const cases[] = {
        {0x07, true, 0x0F, 0x0F},  {0x3F, true, 0x80, 0xB0},  {0xF4, true, 0x0E, 0x7E},
        {0x07, true, 0xFF, 0x8F},  {0x70, true, 0x70, 0x70},  // bits 4-6 of c ignored
        {0x8F, false, 0x0F, 0xFF}, {0xFF, false, 0x00, 0x8F}, {0x0E, false, 0x03, 0x3E},
        {0x81, false, 0xFE, 0xE1},  // only bits 0-2 of c count
    };
    for (const auto& c : cases) {
        fresh_program();
        // Set directly, so a case does not depend on the setters it tests.
        console_state.attr = c.start;
        if (c.fg) con_set_fg(c.arg);
        else con_set_bg(c.arg);
        EXPECT_EQ(tp::console_attr(), c.result)
            << (c.fg ? "con_set_fg(" : "con_set_bg(") << int(c.arg) << ") on " << int(c.start);
    }
}

TEST(Console, GotoIgnoresPositionsOffTheScreen) {
    fresh_program();
    // Parks the cursor in the last corner, so that a refused position that still changed one
    // coordinate shows: 81,5 must not move it to row 5.
    con_goto(80, 25);
    const int16_t off[][2] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}, {200, 1}};
    for (const auto& p : off) {
        con_goto(p[0], p[1]);
        EXPECT_EQ(tp::cursor_x(), 80) << p[0] << "," << p[1];
        EXPECT_EQ(tp::cursor_y(), 25) << p[0] << "," << p[1];
    }
    con_goto(1, 1);
    EXPECT_EQ(tp::cursor_x(), 1);
    EXPECT_EQ(tp::cursor_y(), 1);
}

TEST(Console, WriteStoresEachByteInTheAttributeAndWrapsAtRowEnds) {
    fresh_program();
    // Gives the cells around the text known contents, FAh in 5Ah, to check for stray writes.
    tp::scribble_screen();
    con_goto(78, 3);
    con_set_fg(0x0E);
    con_set_bg(1);
    // Bell, carriage return and line feed are plain characters here and take a cell each, seven in
    // all: three end row 3 and four begin row 4.
    con_write("ab\x07\r\ncd");
    const char expected[] = "ab\x07\r\ncd";
    const int cells[][2] = {{78, 3}, {79, 3}, {80, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(tp::cell_char(cells[i][0], cells[i][1]), (uint8_t)expected[i]) << i;
        EXPECT_EQ(tp::cell_attr(cells[i][0], cells[i][1]), 0x1E) << i;
    }
    EXPECT_EQ(tp::cursor_x(), 5);
    EXPECT_EQ(tp::cursor_y(), 4);
    EXPECT_EQ(tp::cell_char(77, 3), 0xFA);
    EXPECT_EQ(tp::cell_char(5, 4), 0xFA);

    con_write("");
    EXPECT_EQ(tp::cursor_x(), 5);
    EXPECT_EQ(tp::cell_char(5, 4), 0xFA);
}

TEST(Console, WriteNeverGoesPastTheLastCell) {
    fresh_program();
    con_goto(79, 25);
    // Z and W have no cell left and are dropped, and the cursor stays on the last cell instead of
    // going past it.
    con_write("XYZW");
    EXPECT_EQ(tp::cell_char(79, 25), 'X');
    EXPECT_EQ(tp::cell_char(80, 25), 'Y');
    EXPECT_EQ(tp::cursor_x(), 80);
    EXPECT_EQ(tp::cursor_y(), 25);
    EXPECT_EQ(tp::cell_char(1, 1), 0) << "no wrap to the top";
    // The monochrome screen follows the colour one in memory: an overrun
    // would land there.
    for (int i = 0; i < 4000; ++i) ASSERT_EQ(tp::mono_memory[i], 0) << i;
}

TEST(Console, ClearFillsAllCellsInTheAttributeAndHomesTheCursor) {
    fresh_program();
    tp::scribble_screen();
    con_goto(40, 12);
    // Bit 7 is set, to show that clearing uses the attribute whole.
    console_state.attr = 0x9C;
    con_clear();
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            ASSERT_EQ(tp::cell_char(x, y), 0x20);
            ASSERT_EQ(tp::cell_attr(x, y), 0x9C);
        }
    EXPECT_EQ(tp::cursor_x(), 1);
    EXPECT_EQ(tp::cursor_y(), 1);
}

TEST(Console, StartTakesTheCellAttributeWithoutBit7AndWritesTheModeScreen) {
    fresh_program();
    tp::video_mode = 7;
    // The attribute byte of column 33 in row 12: (11 * 80 + 32) * 2 + 1 = 1825. The console takes
    // its attribute from here, F1h less bit 7.
    tp::mono_memory[((12 - 1) * 80 + (33 - 1)) * 2 + 1] = 0xF1;
    console_start(33, 12);
    EXPECT_EQ(tp::console_attr(), 0x71);
    EXPECT_EQ(tp::cursor_x(), 33);
    EXPECT_EQ(tp::cursor_y(), 12);
    con_write("M");
    EXPECT_EQ(tp::mono_memory[((12 - 1) * 80 + (33 - 1)) * 2], 'M');
    EXPECT_EQ(tp::colour_memory[((12 - 1) * 80 + (33 - 1)) * 2], 0);
}

// ------------------------------------------------------------------ heap ----

TEST(Heap, CountsLiveBlocksBytesAndPeak) {
    fresh_program();
    void* a = plat_alloc(100);
    void* b = plat_alloc(28);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(tp::heap_blocks, 2);
    EXPECT_EQ(tp::heap_bytes, 128);
    // Freeing 100 of the 128 bytes and taking 10 leaves 38; the peak stays at 128.
    plat_free(a);
    void* c = plat_alloc(10);
    EXPECT_EQ(tp::heap_blocks, 2);
    EXPECT_EQ(tp::heap_bytes, 38);
    EXPECT_EQ(tp::heap_peak_bytes, 128);
    // Freeing null is allowed and changes no counter.
    plat_free(nullptr);
    plat_free(b);
    plat_free(c);
    EXPECT_EQ(tp::heap_blocks, 0);
    EXPECT_EQ(tp::heap_bytes, 0);
}

TEST(Heap, FailsAfterTheGivenNumberOfAllocations) {
    fresh_program();
    // A count of requests to serve; each one after that fails, unlike heap_fail_at below.
    tp::heap_fail_after = 2;
    void* a = plat_alloc(8);
    void* b = plat_alloc(8);
    EXPECT_TRUE(a && b);
    EXPECT_EQ(plat_alloc(8), nullptr);
    EXPECT_EQ(plat_alloc(8), nullptr);
    EXPECT_EQ(tp::heap_blocks, 2);
    plat_free(a);
    plat_free(b);
}

// One request fails, counted from the reset; those after it are served again.
TEST(Heap, FailsOnlyTheRequestAtTheGivenIndex) {
    fresh_program();
    // Counted from 0, so 1 is the second request.
    tp::heap_fail_at = 1;
    void* a = plat_alloc(8);
    void* b = plat_alloc(8);
    void* c = plat_alloc(8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    // The failed request counts here, but not among the blocks.
    EXPECT_EQ(tp::heap_requests, 3);
    EXPECT_EQ(tp::heap_blocks, 2);
    plat_free(a);
    plat_free(c);
    tp::reset();
    EXPECT_EQ(tp::heap_requests, 0);
    EXPECT_EQ(tp::heap_fail_at, -1);
}

TEST(Heap, BlocksFromBeforeAResetLeaveTheNewCountersAlone) {
    fresh_program();
    // Outlives the reset on purpose. Freeing it later must take nothing off the new counters,
    // which would otherwise hold 7 - 50 bytes.
    void* old = plat_alloc(50);
    tp::reset();
    void* young = plat_alloc(7);
    plat_free(old);
    EXPECT_EQ(tp::heap_blocks, 1);
    EXPECT_EQ(tp::heap_bytes, 7);
    plat_free(young);
    EXPECT_EQ(tp::heap_blocks, 0);
}

TEST(HeapDeathTest, FreeingWhatIsNoLiveBlockStopsTheRun) {
    // In this style googletest starts the test program anew for the statement instead of only
    // forking, which suits a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fresh_program();
    EXPECT_DEATH(
        {
            void* a = plat_alloc(16);
            plat_free(a);
            plat_free(a);
        },
        "no live heap block");
    // The pointer goes 16 bytes in, so that a look at the bytes just before it stays inside the
    // array.
    static char not_from_the_heap[32];
    EXPECT_DEATH(plat_free(not_from_the_heap + 16), "no live heap block");
}

// ---------------------------------------------------------------- output ----

TEST(Output, PrintfAppendsAndPrintsNullStringsAsNull) {
    fresh_program();
    const char* none = nullptr;
    // The result is the number of characters: 3 + 8 + the line feed.
    EXPECT_EQ(plat_printf("F :%s\n", "TULO.EXE"), 12);
    // A null string is undefined for the standard printf; plat_printf gives it a fixed text.
    plat_printf("FN:%s %d\n", none, 42);
    EXPECT_EQ(tp::stdout_text, "F :TULO.EXE\nFN:(null) 42\n");
    tp::reset();
    EXPECT_EQ(tp::stdout_text, "");
}

}  // namespace
