// Keyboard and character helpers: key reading through int 16h 10h, the
// shift-state queries through 12h, and upper-casing.
#include <gtest/gtest.h>

#include <string>

#include "../../screen/screen.h"
#include "../support/fresh.h"
#include "../../platform/test/testplat.h"

namespace {

// Counts the recorded int 16h calls whose AH on entry was ah. The record holds the registers as
// they went in, so a call is found by what it asked for and not by what came back.
size_t keyboard_calls(uint8_t ah) {
    size_t n = 0;
    for (const auto& c : tp::bios_calls)
        if (c.interrupt == 0x16 && reg_hi(c.in.ax) == ah) n++;
    return n;
}

struct KeyCase {
    const char* name;
    uint8_t scan, ch;
};

class ReadKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ReadKey, ReturnsScanCodeAndKeepsCharacter) {
    fresh_program();
    // No case below pushes 55h, so a last_ascii that read_key left alone fails the check.
    last_ascii = 0x55;
    tp::push_key(GetParam().scan, GetParam().ch);
    EXPECT_EQ(read_key(), GetParam().scan);
    EXPECT_EQ(last_ascii, GetParam().ch);
    EXPECT_EQ(keyboard_calls(0x10), 1u);
    EXPECT_EQ(tp::bios_calls.size(), 1u);
    // Needed for the Esc case above all: a dry script answers with scan 1 and character 1Bh too,
    // and this flag tells the two apart.
    EXPECT_FALSE(tp::keys_ran_dry);
}

// Scan code 72 comes with E0h, 00h and '8', and 30 with 61h and 41h, so the result must follow the
// scan code whatever the character is. The keypad's Enter has E0h in the scan byte, which must
// come back as it is.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadKey,
    ::testing::Values(KeyCase{"cursor_block_up", 72, 0xE0}, KeyCase{"keypad_up", 72, 0x00},
                      KeyCase{"keypad_8_numlock", 72, '8'}, KeyCase{"letter_a", 30, 0x61},
                      KeyCase{"shift_a", 30, 0x41}, KeyCase{"f1", 59, 0x00},
                      KeyCase{"enter", 28, 0x0D}, KeyCase{"keypad_enter", 0xE0, 0x0D},
                      KeyCase{"esc", 1, 0x1B}, KeyCase{"pgdn_cursor_block", 81, 0xE0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadKeyOrder, KeysComeInTheOrderMade) {
    fresh_program();
    tp::push_key(80, 0xE0);
    tp::push_key(30, 'a');
    tp::push_key(57, ' ');
    EXPECT_EQ(read_key(), 80);
    // Checked before the next read_key, which overwrites last_ascii.
    EXPECT_EQ(last_ascii, 0xE0);
    EXPECT_EQ(read_key(), 30);
    EXPECT_EQ(last_ascii, 'a');
    EXPECT_EQ(read_key(), 57);
    EXPECT_EQ(last_ascii, ' ');
    EXPECT_EQ(tp::keys_left(), 0u);
}

// One row per shift state: the expected answer of every query.
struct ShiftCase {
    uint8_t state;
    uint8_t alt, ctrl, left, right, either;
};

class ShiftQueries : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftQueries, EachTestsItsBit) {
    const ShiftCase& c = GetParam();
    fresh_program();
    // The rows below fix the bits: 01h right Shift, 02h left Shift, 04h Ctrl, 08h Alt.
    tp::shift_state = c.state;
    EXPECT_EQ(alt_down(), c.alt);
    EXPECT_EQ(ctrl_down(), c.ctrl);
    EXPECT_EQ(left_shift_down(), c.left);
    EXPECT_EQ(right_shift_down(), c.right);
    EXPECT_EQ(keyboard_calls(0x12), 4u);

    // Empties the record so that the count below is that of shift_down alone.
    tp::bios_calls.clear();
    EXPECT_EQ(shift_down(), c.either);
    // The right Shift key is asked about only when the left one is up.
    EXPECT_EQ(keyboard_calls(0x12), c.left ? 1u : 2u);
    EXPECT_EQ(tp::keys_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    States, ShiftQueries,
    ::testing::Values(ShiftCase{0x00, 0, 0, 0, 0, 0}, ShiftCase{0x01, 0, 0, 0, 1, 1},
                      ShiftCase{0x02, 0, 0, 1, 0, 1}, ShiftCase{0x03, 0, 0, 1, 1, 1},
                      ShiftCase{0x04, 0, 1, 0, 0, 0}, ShiftCase{0x08, 1, 0, 0, 0, 0},
                      ShiftCase{0x0C, 1, 1, 0, 0, 0},
                      // Other bits (locks, insert) are ignored.
                      ShiftCase{0xF0, 0, 0, 0, 0, 0}, ShiftCase{0xFF, 1, 1, 1, 1, 1}));

// The cases sit on both sides of each edge: 61h and 7Ah change, 60h and 7Bh do not. E1h is 61h
// with bit 7 set and has to stay.
TEST(ToUpper, OnlyAsciiLowerCaseLetters) {
    const struct {
        uint8_t in, out;
    } cases[] = {{0x61, 0x41}, {0x7A, 0x5A}, {'m', 'M'}, {0x40, 0x40}, {0x5A, 0x5A},
                 {0x5B, 0x5B}, {0x60, 0x60}, {0x7B, 0x7B}, {0x84, 0x84}, {0x00, 0x00},
                 {0xE1, 0xE1}, {'5', '5'}};
    for (auto c : cases) EXPECT_EQ(to_upper(c.in), c.out) << "byte " << int(c.in);
}

}  // namespace
