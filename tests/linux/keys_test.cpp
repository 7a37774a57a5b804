// Key decoding: terminal byte sequences to PC scan codes and characters.
#include <gtest/gtest.h>

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "../../platform/linux/terminal/keyboard.h"

namespace {

// Checks the key decoder by tables: each row pairs the bytes a terminal sends with the scan code,
// character and shift state they must give. Rows of this type go through expect_keys, which
// decodes the bytes as one complete input and wants exactly one key back. Rows of several keys, or
// of text beyond ASCII, have tables of their own, and unfinished input is put to decode_key
// directly, where the caller says whether more bytes may follow. The bytes are a C string, so a
// row ends at its first zero byte.
struct KeyCase {
    const char* bytes;
    uint8_t scan, ch, shift;
};

// Makes a sequence readable in failure messages: "\x1b[A" shows as "<1B>[A". Space, DEL and bytes
// from 80h up are shown in hex too. The loop variable is unsigned because a negative char would
// print as eight hex digits and be cut off in buf.
std::string show(const std::string& bytes) {
    std::string out;
    char buf[8];
    for (unsigned char c : bytes) {
        if (c >= 0x21 && c < 0x7F) {
            out += (char)c;
        } else {
            snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        }
    }
    return out;
}

// A wrong key count ends this function, since keys[0] might not exist; the rest of that table is
// then not tried, but the calling test goes on. The text of a key is not compared here.
void expect_keys(const std::vector<KeyCase>& cases, const KeyOptions& options) {
    for (const KeyCase& c : cases) {
        std::vector<KeyPress> keys = decode_keys(c.bytes, options);
        ASSERT_EQ(keys.size(), 1u) << show(c.bytes);
        EXPECT_EQ(keys[0].scan, c.scan) << show(c.bytes);
        EXPECT_EQ(keys[0].ch, c.ch) << show(c.bytes);
        EXPECT_EQ(keys[0].shift, c.shift) << show(c.bytes);
    }
}

// Being constants, they can be combined in the tables: C | A is an int, and a brace list takes it
// as uint8_t without a cast only because its value is known at compile time.
const uint8_t S = KEY_SHIFT, C = KEY_CTRL, A = KEY_ALT;

// The scan code names the key, not the character: "1" and "!" both give 02h and differ in the
// character alone. The shift state stays 0 even for "A" and "!". DEL and 08h are both Backspace,
// with character 08h.
TEST(KeyDecode, PlainKeysAndUsLayoutCharacters) {
    expect_keys({
        {"\x1b", 0x01, 0x1B, 0},   {"\r", 0x1C, 0x0D, 0},    {" ", 0x39, 0x20, 0},
        {"\x7f", 0x0E, 0x08, 0},   {"\x08", 0x0E, 0x08, 0},  {"\t", 0x0F, 0x09, 0},
        {"\n", 0x1C, 0x0A, 0},
        {"a", 0x1E, 0x61, 0},      {"A", 0x1E, 0x41, 0},     {"z", 0x2C, 0x7A, 0},
        {"m", 0x32, 0x6D, 0},      {"q", 0x10, 0x71, 0},     {"P", 0x19, 0x50, 0},
        {"1", 0x02, 0x31, 0},      {"9", 0x0A, 0x39, 0},     {"0", 0x0B, 0x30, 0},
        {"!", 0x02, 0x21, 0},      {"@", 0x03, 0x40, 0},     {"^", 0x07, 0x5E, 0},
        {"(", 0x0A, 0x28, 0},      {")", 0x0B, 0x29, 0},     {"-", 0x0C, 0x2D, 0},
        {"_", 0x0C, 0x5F, 0},      {"=", 0x0D, 0x3D, 0},     {"+", 0x0D, 0x2B, 0},
        {"[", 0x1A, 0x5B, 0},      {"}", 0x1B, 0x7D, 0},     {";", 0x27, 0x3B, 0},
        {":", 0x27, 0x3A, 0},      {"'", 0x28, 0x27, 0},     {"\"", 0x28, 0x22, 0},
        {"`", 0x29, 0x60, 0},      {"~", 0x29, 0x7E, 0},     {"\\", 0x2B, 0x5C, 0},
        {"|", 0x2B, 0x7C, 0},      {",", 0x33, 0x2C, 0},     {"<", 0x33, 0x3C, 0},
        {".", 0x34, 0x2E, 0},      {">", 0x34, 0x3E, 0},     {"/", 0x35, 0x2F, 0},
        {"?", 0x35, 0x3F, 0},
    }, KeyOptions());
}

// The character is the control byte itself, and the scan code is that of the key whose character
// lies 40h higher: 03h + 40h is 43h, "C", so 2Eh; 1Fh + 40h is 5Fh, "_", so 0Ch. Tab, Enter, Esc,
// 08h and 0Ah are not in this table: they count as keys of their own, without Ctrl.
TEST(KeyDecode, ControlCharactersAreCtrlWithTheirKey) {
    expect_keys({
        {"\x03", 0x2E, 0x03, C},  // Ctrl-C is a key, not a signal
        {"\x01", 0x1E, 0x01, C},
        {"\x1a", 0x2C, 0x1A, C},
        {"\x13", 0x1F, 0x13, C},
        {"\x1c", 0x2B, 0x1C, C},
        {"\x1d", 0x1B, 0x1D, C},
        {"\x1f", 0x0C, 0x1F, C},
    }, KeyOptions());
    // The NUL byte of Ctrl-@ (a C string cannot hold it in the table).
    std::vector<KeyPress> keys = decode_keys(std::string(1, '\0'), KeyOptions());
    ASSERT_EQ(keys.size(), 1u);
    // The key of "2" and "@", as for a plain "@". With character 00h, the scan code is all that
    // tells this key.
    EXPECT_EQ(keys[0].scan, 0x03);
    EXPECT_EQ(keys[0].ch, 0x00);
}

// Both groups share scan codes, so the character byte keeps them apart: ESC [ A and ESC O x are
// both 48h, with E0h and 00h. The last letter of a keypad sequence is the keypad's character plus
// 40h: "x" is 78h, less 40h is 38h, the "8" key, which is Up.
TEST(KeyDecode, CursorBlockGivesE0AndKeypadGivesZero) {
    expect_keys({
        // Cursor block, normal and application cursor mode.
        {"\x1b[A", 0x48, 0xE0, 0}, {"\x1b[B", 0x50, 0xE0, 0}, {"\x1b[C", 0x4D, 0xE0, 0},
        {"\x1b[D", 0x4B, 0xE0, 0}, {"\x1bOA", 0x48, 0xE0, 0}, {"\x1bOD", 0x4B, 0xE0, 0},
        {"\x1b[H", 0x47, 0xE0, 0}, {"\x1b[F", 0x4F, 0xE0, 0}, {"\x1bOH", 0x47, 0xE0, 0},
        {"\x1bOF", 0x4F, 0xE0, 0}, {"\x1b[1~", 0x47, 0xE0, 0}, {"\x1b[4~", 0x4F, 0xE0, 0},
        {"\x1b[7~", 0x47, 0xE0, 0}, {"\x1b[8~", 0x4F, 0xE0, 0},
        {"\x1b[2~", 0x52, 0xE0, 0}, {"\x1b[3~", 0x53, 0xE0, 0},
        {"\x1b[5~", 0x49, 0xE0, 0}, {"\x1b[6~", 0x51, 0xE0, 0},
        // Application keypad: Enter is E0h with 0Dh; the digit keys are the
        // keypad's cursor keys, with 00h.
        {"\x1bOM", 0xE0, 0x0D, 0}, {"\x1bOp", 0x52, 0x00, 0}, {"\x1bOr", 0x50, 0x00, 0},
        {"\x1bOx", 0x48, 0x00, 0}, {"\x1bOy", 0x49, 0x00, 0}, {"\x1bOn", 0x53, 0x00, 0},
        {"\x1bOt", 0x4B, 0x00, 0}, {"\x1bOv", 0x4D, 0x00, 0}, {"\x1bOw", 0x47, 0x00, 0},
        {"\x1bOq", 0x4F, 0x00, 0}, {"\x1bOs", 0x51, 0x00, 0}, {"\x1bOu", 0x4C, 0x00, 0},
        {"\x1bOk", 0x4E, 0x2B, 0}, {"\x1bOm", 0x4A, 0x2D, 0}, {"\x1bOj", 0x37, 0x2A, 0},
        {"\x1bOo", 0xE0, 0x2F, 0},
        // The keypad's centre key without Num Lock.
        {"\x1b[E", 0x4C, 0x00, 0}, {"\x1bOE", 0x4C, 0x00, 0}, {"\x1b[G", 0x4C, 0x00, 0},
    }, KeyOptions());
}

// F1 has three spellings here, ESC O P, ESC [11~ and ESC [[A, all giving 3Bh. Neither side is a
// plain run of numbers: 15 is followed by 17 for F5 and F6, and the scan code goes from 44h for
// F10 to 85h for F11.
TEST(KeyDecode, FunctionKeysOfXtermVt220AndLinuxConsole) {
    expect_keys({
        {"\x1bOP", 0x3B, 0, 0},    {"\x1bOQ", 0x3C, 0, 0},    {"\x1bOS", 0x3E, 0, 0},
        {"\x1b[11~", 0x3B, 0, 0},  {"\x1b[14~", 0x3E, 0, 0},  {"\x1b[15~", 0x3F, 0, 0},
        {"\x1b[17~", 0x40, 0, 0},  {"\x1b[21~", 0x44, 0, 0},  {"\x1b[23~", 0x85, 0, 0},
        {"\x1b[24~", 0x86, 0, 0},  {"\x1b[[A", 0x3B, 0, 0},   {"\x1b[[E", 0x3F, 0, 0},
    }, KeyOptions());
}

// The modifier parameter is 1 plus a sum of bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta. So 5 is Ctrl, 7
// is Alt with Ctrl, and 9 is Meta, which counts as Alt. With Ctrl and Alt together the scan code
// is Alt's, 98h for Up, while the shift state keeps both.
TEST(KeyDecode, ModifierParametersGiveThePcCodesAndTheShiftState) {
    expect_keys({
        {"\x1b[1;2A", 0x48, 0xE0, S},        // Shift-Up is Up
        {"\x1b[1;5A", 0x8D, 0xE0, C},        {"\x1b[1;5B", 0x91, 0xE0, C},
        {"\x1b[1;5C", 0x74, 0xE0, C},        {"\x1b[1;5D", 0x73, 0xE0, C},
        {"\x1b[1;3A", 0x98, 0x00, A},        {"\x1b[1;3B", 0xA0, 0x00, A},
        {"\x1b[1;7A", 0x98, 0x00, C | A},    {"\x1b[5;5~", 0x84, 0xE0, C},
        {"\x1b[6;3~", 0xA1, 0x00, A},        {"\x1b[1;9A", 0x98, 0x00, A},  // Meta
        {"\x1b[1;2P", 0x54, 0x00, S},        {"\x1b[15;5~", 0x62, 0x00, C},
        {"\x1b[21;3~", 0x71, 0x00, A},       {"\x1b[24;2~", 0x88, 0x00, S},
        {"\x1bO5P", 0x5E, 0x00, C},          // old xterm: modifier after ESC O
        {"\x1b[Z", 0x0F, 0x00, S},           // Shift-Tab
        // rxvt
        {"\x1b[a", 0x48, 0xE0, S},           {"\x1bOa", 0x8D, 0xE0, C},
        {"\x1b[5^", 0x84, 0xE0, C},          {"\x1b[3$", 0x53, 0xE0, S},
    }, KeyOptions());
}

// Alt leaves no character, so "a" and "A" give the same key. ESC [ and ESC O also begin longer
// sequences; they are Alt keys here because the input ends after them. The literals are split
// since "\x1ba" would be read as one longer hex escape.
TEST(KeyDecode, EscPrefixIsAlt) {
    expect_keys({
        {"\x1b" "a", 0x1E, 0x00, A},   {"\x1b" "A", 0x1E, 0x00, A},
        {"\x1b" "x", 0x2D, 0x00, A},   {"\x1b" "1", 0x78, 0x00, A},
        {"\x1b" "0", 0x81, 0x00, A},   {"\x1b" "-", 0x82, 0x00, A},
        {"\x1b" "=", 0x83, 0x00, A},   {"\x1b" "[", 0x1A, 0x00, A},
        {"\x1b" "O", 0x18, 0x00, A},   {"\x1b\r", 0x1C, 0x00, A},
        {"\x1b\x7f", 0x0E, 0x00, A},   {"\x1b\t", 0xA5, 0x00, A},
        {"\x1b\x1b[A", 0x98, 0x00, A},
    }, KeyOptions());
}

// A character beyond ASCII is typed as its text, whatever its script; its
// first byte stands for it as the character byte, with no scan code.
TEST(KeyDecode, CharactersBeyondAsciiAreTypedAsText) {
    const struct {
        std::string bytes;
        std::string text;
        bool latin1;
    } cases[] = {
        {"\xc3\xa9", "\xc3\xa9", false},              // é
        {"\xc3\x84", "\xc3\x84", false},              // Ä
        {"\xd1\x84", "\xd1\x84", false},              // ф
        {"\xe5\x86\x99", "\xe5\x86\x99", false},      // 写
        {"\xce\xb1", "\xce\xb1", false},              // α
        {"\xe2\x82\xac", "\xe2\x82\xac", false},      // € has no byte of code page 437
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", false},
        {"\xe9", "\xc3\xa9", true},                   // é from a Latin-1 terminal
    };
    for (const auto& c : cases) {
        KeyOptions options;
        // In UTF-8 a lone E9h is the first byte of a three-byte character, so the Latin-1 row
        // needs this off to give é, which comes back as C3h A9h.
        options.utf8 = !c.latin1;
        std::vector<KeyPress> keys = decode_keys(c.bytes, options);
        ASSERT_EQ(keys.size(), 1u) << show(c.bytes);
        EXPECT_EQ(keys[0].scan, 0) << show(c.bytes);
        // The first byte of the text, not of the input: the Latin-1 é is typed as E9h but gives
        // C3h. The cast keeps a signed char from comparing as a negative number.
        EXPECT_EQ(keys[0].ch, (uint8_t)c.text[0]) << show(c.bytes);
        EXPECT_EQ(std::string(keys[0].text), c.text) << show(c.bytes);
    }
    // Bytes that are no character, and the controls of the upper range, type
    // nothing; ASCII keys carry no text.
    EXPECT_TRUE(decode_keys("\xff", KeyOptions()).empty());
    // Well-formed UTF-8 for U+0085, dropped because it is a control and not because it is broken.
    EXPECT_TRUE(decode_keys("\xc2\x85", KeyOptions()).empty());
    EXPECT_EQ(std::string(decode_keys("a", KeyOptions())[0].text), "");
}

// What is no key must vanish without taking its neighbours along: the Enter that cuts off ESC [1
// still arrives, and so does the "a" after a lone C3h. The shift state is not compared.
TEST(KeyDecode, KeysInARowAndSequencesThatAreNoKeys) {
    struct RowCase {
        std::string bytes;
        std::vector<std::pair<uint8_t, uint8_t>> keys;
    } cases[] = {
        {"\x1b[A\x1b[Bq", {{0x48, 0xE0}, {0x50, 0xE0}, {0x10, 'q'}}},
        {"a\x1b[99~b", {{0x1E, 'a'}, {0x30, 'b'}}},            // unknown: dropped whole
        {"\x1b[?1;2c\x1b[200~x\x1b[201~", {{0x2D, 'x'}}},       // reports, paste marks
        {"\x1b[<0;10;5M\r", {{0x1C, 0x0D}}},                    // a mouse report
        {"\x1b[1\r", {{0x1C, 0x0D}}},                           // cut short by Enter
        {"\x1b\x1b", {{0x01, 0x1B}, {0x01, 0x1B}}},             // Esc twice
        {"\xc3" "a", {{0x1E, 'a'}}},                            // broken UTF-8
        {"\x1bOP\x1bOQ", {{0x3B, 0}, {0x3C, 0}}},
    };
    for (const RowCase& c : cases) {
        std::vector<KeyPress> keys = decode_keys(c.bytes, KeyOptions());
        // The loop below indexes the expected keys by the decoded count, so the two must agree
        // first.
        ASSERT_EQ(keys.size(), c.keys.size()) << show(c.bytes);
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].scan, c.keys[i].first) << show(c.bytes) << " key " << i;
            EXPECT_EQ(keys[i].ch, c.keys[i].second) << show(c.bytes) << " key " << i;
        }
    }
}

// A return of 0 asks for more bytes. That is right while more can come, but once the input is
// final the same bytes have to be used up somehow.
TEST(KeyDecode, UnfinishedSequencesWaitUnlessFinal) {
    const char* prefixes[] = {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1bO5", "\x1b[[",
                              "\x1b\x1b", "\x1b\x1b[", "\xe2\x94", "\x1b\xc3"};
    for (const char* p : prefixes) {
        KeyPress k;
        bool got = true;
        size_t n = strlen(p);
        EXPECT_EQ(decode_key((const uint8_t*)p, n, false, KeyOptions(), &k, &got), 0u) << show(p);
        size_t used = decode_key((const uint8_t*)p, n, true, KeyOptions(), &k, &got);
        // A caller that steps on by the returned count would never get past these bytes on 0, and
        // would run beyond the input on more than n.
        EXPECT_GT(used, 0u) << show(p);
        EXPECT_LE(used, n) << show(p);
    }
    // A complete key is taken at once, and only its own bytes.
    KeyPress k;
    bool got = false;
    const uint8_t up_then_esc[] = {0x1b, '[', 'A', 0x1b};
    // Four bytes are offered and three used: the last ESC may begin another key, so it stays for
    // the next call.
    EXPECT_EQ(decode_key(up_then_esc, 4, false, KeyOptions(), &k, &got), 3u);
    EXPECT_TRUE(got);
    EXPECT_EQ(k.scan, 0x48);
}

TEST(KeyDecode, TerminalKeyStringsComeFirst) {
    KeyOptions vt52;
    // ESC A is also Alt-A by the general rule, so this entry shows that the terminal's own strings
    // win. ESC B is not listed and stays Alt-B.
    vt52.strings = {{"\x1b" "A", TK_UP}, {"\x1b#1", TK_F1}};
    expect_keys({{"\x1b" "A", 0x48, 0xE0, 0}, {"\x1b#1", 0x3B, 0x00, 0},
                 {"\x1b" "B", 0x30, 0x00, A}},
                vt52);
    // Without them ESC A is Alt-A.
    expect_keys({{"\x1b" "A", 0x1E, 0x00, A}}, KeyOptions());
    // The beginning of a terminal string waits for the rest.
    KeyPress k;
    bool got;
    // ESC and one character would otherwise do for an Alt key, so the beginnings of the strings
    // have to be looked at too, not just whole matches.
    EXPECT_EQ(decode_key((const uint8_t*)"\x1b#", 2, false, vt52, &k, &got), 0u);
}

// The key strings of real terminal descriptions, where the system has them.
TEST(KeyDecode, TerminfoKeyStrings) {
    struct TermCase {
        const char* type;
        const char* bytes;
        uint8_t scan, ch;
    } cases[] = {
        {"xterm-256color", "\x1bOA", 0x48, 0xE0},
        {"xterm-256color", "\x1bOP", 0x3B, 0x00},
        {"vt52", "\x1b" "A", 0x48, 0xE0},
        {"linux", "\x1b[[A", 0x3B, 0x00},
    };
    int tried = 0;
    for (const TermCase& c : cases) {
        int err = 0;
        // With an error pointer given, setupterm returns on an unknown terminal type; with a null
        // one it would print a message and end the program.
        if (setupterm((char*)c.type, STDERR_FILENO, &err) != OK) continue;
        ++tried;
        KeyOptions options;
        options.strings = terminfo_key_strings();
        // Releases the description setupterm made current, so that the next type does not leave it
        // behind.
        del_curterm(cur_term);
        // The xterm and linux sequences decode the same without any strings; the vt52 row is the
        // one that depends on them, as ESC A would be Alt-A.
        expect_keys({{c.bytes, c.scan, c.ch, 0}}, options);
    }
    // One installed description is enough for the test to count; it is skipped only when none
    // could be opened.
    if (tried == 0) GTEST_SKIP() << "no terminfo entries installed";
}

}  // namespace
