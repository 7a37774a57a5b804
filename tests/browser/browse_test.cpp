// qv from start to end on the test machine: the main screen, the turn of the
// loop, the key dispatch, Enter and Esc, and tree files of any content.
#include <gtest/gtest.h>

#include <functional>

#include "tree_fixture.h"

namespace {

struct Key {
    uint8_t scan, ch;
};
const Key ESC = {1, 0x1B}, ENTER = {28, 0x0D}, SPACE = {57, ' '}, UP = {72, 0}, DOWN = {80, 0},
          LEFT = {75, 0}, RIGHT = {77, 0}, PGUP = {73, 0}, PGDN = {81, 0}, F1 = {59, 0},
          PAD_ENTER = {0xE0, 0x0D};

Key letter(char c) { return {0x1E, (uint8_t)c}; }  // the scan code plays no part

const bt::Tree kDisk = {{0, "\\"},    {1, "DOS"},   {1, "GAMES"}, {2, "ARCADE"},
                        {2, "CHESS"}, {1, "TOOLS"}, {2, "T1"}};

// Screens seen while the program waits for each key.
std::vector<std::vector<uint8_t>> screens;
std::vector<std::pair<int, int>> cursors;

void run(const std::vector<Key>& keys) {
    for (const Key& k : keys) tp::push_key(k.scan, k.ch);
    screens.clear();
    cursors.clear();
    tp::on_key_wait = [] {
        screens.push_back(bt::screen_image());
        cursors.push_back({tp::cursor_x(), tp::cursor_y()});
    };
    EXPECT_EQ(qv_main(), 0);
    tp::on_key_wait = nullptr;
    EXPECT_FALSE(tp::keys_ran_dry) << "the loop wanted more keys than given";
    EXPECT_EQ(tp::keys_left(), 0u) << "the loop ended before the last key";
}

// Row y of a recorded screen, characters and attributes.
std::string chars_of(const std::vector<uint8_t>& s, int y, int x1 = 1, int x2 = 80) {
    std::string r;
    for (int x = x1; x <= x2; x++) r += (char)s[((y - 1) * 80 + x - 1) * 2];
    return r;
}
uint8_t attr_of(const std::vector<uint8_t>& s, int x, int y) { return s[((y - 1) * 80 + x - 1) * 2 + 1]; }

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class Browse : public ::testing::Test {
protected:
    void SetUp() override { fresh_program(); }
};

TEST_F(Browse, MainScreenCells) {
    bt::put_on_drive(kDisk);
    tp::set_cwd("C:\\GAMES\\ARCADE");
    run({ESC});
    ASSERT_EQ(screens.size(), 1u);
    const std::vector<uint8_t>& s = screens[0];

    // Title line: the marker, the banner, blanks.
    EXPECT_EQ(chars_of(s, 1), "[-] QV Change Directory Manager V1.5" + std::string(44, ' '));
    for (int x = 1; x <= 80; x++) {
        uint8_t want = x == 2 ? 0xBC : x <= 3 ? 0xB0 : (x >= 5 && x <= 36) ? 0xF0 : 0xF3;
        EXPECT_EQ(attr_of(s, x, 1), want) << "row 1 column " << x;
    }
    // Key bar: exactly 80 characters, F and the next character in colour 12.
    const std::string bar =
        " F1 Help\xB3" "F2 Rescan\xB3" "F3 DRIVE\xB3" "F4 Move\xB3" "F5 Copy\xB3" "F6 Ren\xB3"
        "F7 Make\xB3" "F8 Del\xB3" "F9 Size\xB3" "FA QCD";
    ASSERT_EQ(bar.size(), 80u);
    EXPECT_EQ(chars_of(s, 25), bar);
    // Each label starts with F, after the leading blank or a separator.
    for (int x = 1; x <= 80; x++) {
        auto label_f = [&](int col) {
            return col >= 2 && bar[col - 1] == 'F' && (col == 2 || bar[col - 2] == '\xB3');
        };
        bool hot = label_f(x) || label_f(x - 1);
        EXPECT_EQ(attr_of(s, x, 25), hot ? 0xFC : 0xF8) << "row 25 column " << x;
    }
    // Status line, search field frame, column 80.
    EXPECT_EQ(chars_of(s, 24), "C:\\GAMES\\ARCADE" + std::string(49, ' ') + "[             ] ");
    for (int x = 1; x <= 80; x++)
        EXPECT_EQ(attr_of(s, x, 24), (x >= 65 && x <= 79) ? 0x3E : 0x3F) << "row 24 column " << x;
    EXPECT_EQ(cursors[0], std::make_pair(66, 24));
    // The tree window with the bar on the working directory.
    const char* rows[] = {"     \\",          "     \xC3\xC4\xC4\xC4" "DOS",
                          "     \xC3\xC4\xC4\xC4" "GAMES",
                          "     \xB3   \xC3\xC4\xC4\xC4" "ARCADE",
                          "     \xB3   \xC0\xC4\xC4\xC4" "CHESS",
                          "     \xC0\xC4\xC4\xC4" "TOOLS", "         \xC0\xC4\xC4\xC4" "T1"};
    for (int y = 2; y <= 23; y++)
        EXPECT_EQ(trimmed(chars_of(s, y)), y - 2 < 7 ? rows[y - 2] : "") << "row " << y;
    for (int x = 1; x <= 80; x++)
        EXPECT_EQ(attr_of(s, x, 5), (x >= 14 && x <= 26) ? 0xE0 : 0x3F) << "bar row column " << x;
    EXPECT_EQ(tp::bright_backgrounds, 1);
}

TEST_F(Browse, MonochromeScreen) {
    bt::put_on_drive(kDisk);
    tp::video_mode = 7;
    run({ESC});
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(chars_of(screens[0], 1, 5, 36), "QV Change Directory Manager V1.5");
    EXPECT_EQ(attr_of(screens[0], 6, 2), 0xE0);  // the bar on the root
    EXPECT_TRUE(tp::video_calls(0x10).empty());   // no blink switch in mode 7
    EXPECT_EQ(tp::colour_memory[4 * 2], 0);       // colour memory untouched
}

TEST_F(Browse, EachTurnShowsPathAndSearchText) {
    bt::put_on_drive(kDisk);
    run({letter('t'), letter('1'), DOWN, ESC});
    ASSERT_EQ(screens.size(), 4u);
    struct Seen { const char* status; const char* search; int cursor_x; int bar_row, bar_col; };
    const Seen seen[] = {{"C:\\", "", 66, 2, 6},
                         {"C:\\TOOLS", "T", 67, 7, 10},
                         {"C:\\TOOLS\\T1", "T1", 68, 8, 14},
                         {"C:\\TOOLS\\T1", "", 66, 8, 14}};  // T1 is the last entry
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(trimmed(chars_of(screens[i], 24, 1, 64)), seen[i].status);
        EXPECT_EQ(trimmed(chars_of(screens[i], 24, 66, 78)), seen[i].search);
        EXPECT_EQ(cursors[i], std::make_pair(seen[i].cursor_x, 24));
        EXPECT_EQ(attr_of(screens[i], seen[i].bar_col, seen[i].bar_row), 0xE0);
        EXPECT_EQ(attr_of(screens[i], seen[i].bar_col + 12, seen[i].bar_row), 0xE0);
        EXPECT_EQ(chars_of(screens[i], 24, 65, 65), "[");
        EXPECT_EQ(chars_of(screens[i], 24, 79, 79), "]");
        if (i > 0) {
            for (int x = 66; x <= 78; x++) EXPECT_EQ(attr_of(screens[i], x, 24), 0x3F);
        }
    }
}

struct EndCase {
    const char* what;
    std::vector<Key> keys;
    std::string start, end;
    bool tree_file = true;
    std::function<void()> setup = nullptr;
};

TEST_F(Browse, DirectoryAtTheEnd) {
    const EndCase cases[] = {
        {"Esc first", {ESC}, "C:\\GAMES\\ARCADE", "C:\\GAMES\\ARCADE"},
        {"Esc first after a disk scan", {ESC}, "C:\\GAMES\\ARCADE", "C:\\GAMES\\ARCADE", false},
        {"Esc after moving", {DOWN, DOWN, ESC}, "C:\\DOS", "C:\\DOS"},
        {"Enter on the root", {ENTER}, "C:\\", "C:\\"},
        {"Enter after a scan: the working directory, not the root", {ENTER}, "C:\\DOS",
         "C:\\DOS", false},
        {"Enter where the highlight starts", {ENTER}, "C:\\GAMES\\CHESS", "C:\\GAMES\\CHESS"},
        {"Enter after Down", {DOWN, DOWN, ENTER}, "C:\\", "C:\\GAMES"},
        {"Enter after Space and Right", {SPACE, RIGHT, RIGHT, ENTER}, "C:\\", "C:\\GAMES\\ARCADE"},
        {"Left then Enter", {LEFT, ENTER}, "C:\\TOOLS\\T1", "C:\\TOOLS"},
        {"PgDn then Up", {PGDN, UP, ENTER}, "C:\\", "C:\\GAMES\\CHESS"},
        {"PgDn, PgUp, Down", {PGDN, PGUP, DOWN, ENTER}, "C:\\", "C:\\DOS"},
        {"keypad Enter does not end the loop", {PAD_ENTER, SPACE, ENTER}, "C:\\", "C:\\DOS"},
        {"cursor-block arrows act as the keypad's", {{80, 0xE0}, {80, 0xE0}, ENTER}, "C:\\",
         "C:\\GAMES"},
        {"keypad digits with Num Lock move", {{80, '2'}, {80, '2'}, {72, '8'}, {77, '6'}, ENTER},
         "C:\\", "C:\\GAMES"},
        {"F1 to F10 do nothing", {{59, 0}, {60, 0}, {61, 0}, {62, 0}, {63, 0}, {64, 0}, {65, 0},
                                  {66, 0}, {67, 0}, {68, 0}, ENTER},
         "C:\\GAMES", "C:\\GAMES"},
        {"keypad 5, plus and End do nothing", {{76, 0}, {78, '+'}, {79, 0}, ENTER}, "C:\\DOS",
         "C:\\DOS"},
        {"quick search then Enter", {letter('c'), letter('h'), ENTER}, "C:\\", "C:\\GAMES\\CHESS"},
        {"a dead end empties the search", {letter('g'), letter('c'), ENTER}, "C:\\", "C:\\GAMES"},
        {"a refused change leaves the directory", {DOWN, ENTER}, "C:\\GAMES", "C:\\GAMES", true,
         [] { tp::no_entry_dirs.push_back("C:\\TOOLS"); }},
        {"Esc when the working directory could not be had", {DOWN, ESC}, "C:\\GAMES", "C:\\",
         false, [] { tp::fail_get_cwd = true; }},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_program();
        bt::put_on_drive(kDisk, c.tree_file);
        tp::set_cwd(c.start);
        if (c.setup) c.setup();
        run(c.keys);
        EXPECT_EQ(tp::cwd_of('C'), c.end);
        EXPECT_EQ(tp::heap_blocks, 0);
        // The last screen was done with once, while the tree was still there.
        EXPECT_EQ(tp::screen_done_calls, 1);
        EXPECT_GE(tp::screen_done_heap_blocks, (long)kDisk.size());
        // The end: the console clears the screen in background 0.
        EXPECT_EQ(tp::cell_char(40, 12), ' ');
        EXPECT_EQ(tp::cell_attr(40, 12), 0x0F);
        EXPECT_EQ(std::make_pair(tp::cursor_x(), tp::cursor_y()), std::make_pair(1, 1));
    }
}

TEST_F(Browse, FunctionKeysAndKeypadEnterEmptyTheSearch) {
    bt::put_on_drive(kDisk);
    run({letter('g'), F1, letter('g'), PAD_ENTER, ESC});
    ASSERT_EQ(screens.size(), 5u);
    const char* search[] = {"", "G", "", "G", ""};
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(trimmed(chars_of(screens[i], 24, 66, 78)), search[i]) << i;
        if (i > 0) {
            EXPECT_EQ(trimmed(chars_of(screens[i], 24, 1, 64)), "C:\\GAMES") << i;
        }
    }
}

std::string deep_path(int depth, const std::string& name) {
    std::string p = "C:";
    for (int i = 0; i < depth; i++) p += "\\" + name + std::to_string(i % 10);
    return p;
}

bt::Tree deep_tree(int depth, const std::string& name) {
    bt::Tree t = {{0, "\\"}};
    for (int i = 0; i < depth; i++) t.push_back({i + 1, name + std::to_string(i % 10)});
    return t;
}

// A path longer than the status line can hold: shown shortened, changed to
// whole.
TEST_F(Browse, EnterOnALongPathChangesToTheWholePath) {
    const std::string name = "LONGNAME.XY";  // with its digit, 12 characters
    bt::put_on_drive(deep_tree(9, name));
    run({PGDN, ENTER});
    EXPECT_EQ(tp::cwd_of('C'), deep_path(9, name));
    EXPECT_GT(deep_path(9, name).size(), 79u);
    ASSERT_EQ(screens.size(), 2u);
    std::string shortened = "C:\\LONGNAME.XY0\\LONGNAME.XY1\\LONGNAME.XY2\\LONGNAME.XY3\\...\\LONGNAME.XY8";
    EXPECT_EQ(trimmed(chars_of(screens[1], 24, 1, (int)shortened.size())), shortened);
}

// A long shortened path covers the search field's opening bracket while it is
// shown; once the highlight is on a short path again the frame is whole.
TEST_F(Browse, FrameWholeAgainAfterALongPath) {
    const std::string name = "LONGNAME.XY";
    bt::put_on_drive(deep_tree(9, name));
    run({PGDN, PGUP, ESC});
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(chars_of(screens[1], 24, 65, 65), "A");  // the path runs on to column 71
    EXPECT_EQ(chars_of(screens[2], 24, 1, 3), "C:\\");
    EXPECT_EQ(chars_of(screens[2], 24, 65, 79), "[             ]");
    EXPECT_EQ(attr_of(screens[2], 65, 24), 0x3E);
}

// A path longer than the machine takes is never cut and used: Enter then
// changes nothing.
TEST_F(Browse, EnterOnAPathTooLongForTheMachineChangesNothing) {
    tp::set_cwd("C:\\");
    const int depth = DOS_PATH_MAX / 13 + 1;  // 13 characters a name with its "\\"
    tp::add_file("C:\\TREEBASE.QVD", bt::tree_file_bytes(deep_tree(depth, "LONGNAME.XY")));
    std::vector<Key> keys((depth + 22) / 23, PGDN);
    keys.push_back(ENTER);
    run(keys);
    EXPECT_EQ(tp::cwd_of('C'), "C:\\");
    for (const std::string& call : tp::dos_calls) EXPECT_NE(call.rfind("chdir", 0), 0u) << call;
    ASSERT_EQ(screens.size(), keys.size());
    EXPECT_EQ(trimmed(chars_of(screens.back(), 24, 1, 64)).substr(0, 3), "C:\\");
    EXPECT_NE(chars_of(screens.back(), 24, 1, 80).find("\\...\\LONGNAME.XY"), std::string::npos);
}

// Esc returns to a working directory of any length the machine can give.
TEST_F(Browse, EscReturnsToALongStartDirectory) {
    const std::string name = "LONGNAME.XY";
    bt::put_on_drive(deep_tree(30, name), false);
    tp::set_cwd(deep_path(30, name));
    run({PGDN, ESC});
    EXPECT_EQ(tp::cwd_of('C'), deep_path(30, name));
}

TEST_F(Browse, DeepWorkingDirectoryStartsShifted) {
    bt::put_on_drive(deep_tree(20, "D"));
    tp::set_cwd(deep_path(20, "D"));
    run({ESC});
    ASSERT_EQ(screens.size(), 1u);
    // Entry 20 is on row 12 (ten entries above it); level 20 at offset 15.
    EXPECT_EQ(level_offset, 15);
    EXPECT_EQ(chars_of(screens[0], 12, 26, 27), "D9");
    EXPECT_EQ(attr_of(screens[0], 26, 12), 0xE0);
    EXPECT_EQ(chars_of(screens[0], 12, 22, 25), "\xC0\xC4\xC4\xC4");
}

// Without a save buffer the main screen is painted again after loading.
TEST_F(Browse, NoMemoryAtAll) {
    bt::put_on_drive(kDisk);
    tp::set_cwd("C:\\GAMES");
    tp::heap_fail_after = 0;
    EXPECT_EQ(browse_start(), 0);
    EXPECT_EQ(tree_head, nullptr);
    EXPECT_EQ(tp::row_text(11, 30, 50), std::string(21, ' '));
    EXPECT_EQ(tp::cell_attr(30, 11), 0x3F);
    EXPECT_EQ(tp::cell_attr(51, 12), 0x3F);  // no shadow left
    EXPECT_EQ(tp::row_text(1, 5, 36), "QV Change Directory Manager V1.5");
    browse_finish();

    fresh_program();
    bt::put_on_drive(kDisk, false);
    tp::set_cwd("C:\\GAMES");
    tp::heap_fail_after = 0;
    EXPECT_EQ(qv_main(), 0);
    EXPECT_EQ(tp::cwd_of('C'), "C:\\GAMES");  // the scan's change undone
    EXPECT_EQ(tp::heap_blocks, 0);
}

// Tree files of any content: every key works without a fault.
TEST_F(Browse, StrangeTreeFiles) {
    std::vector<bt::Tree> trees = {
        {{0, "\\"}, {1, "\\"}, {2, ".."}, {1, "."}, {2, "\\\\\\"}},
        {{0, "\\"}, {5, "JUMP"}, {1, "BACK"}, {12, "FAR"}, {3, "MID"}},
        {{0, "\\"}, {65535, "TOP"}, {65534, "NEXT"}, {40000, "MID"}, {1, "LOW"}, {65535, "END"}},
        {{0, "\\"}, {1, "A"}, {0, "ROOT2"}, {1, "B"}, {0, "ROOT3"}},
        {{0, "\\"}, {32768, "HALF"}, {32767, "BELOW"}, {16, "S"}, {17, "T"}},
    };
    std::vector<int> levels = {0};
    for (int i = 0; i < 200; i++) levels.push_back(1 + (i * 7919) % 40);
    bt::Tree random = {{0, "\\"}};
    for (size_t i = 1; i < levels.size(); i++) random.push_back({levels[i], "R" + std::to_string(i)});
    trees.push_back(random);

    std::vector<Key> keys;
    for (int round = 0; round < 3; round++)
        for (Key k : {DOWN, DOWN, SPACE, PGDN, PGDN, RIGHT, UP, LEFT, PGUP, letter('t'), letter('.'),
                      letter('\\'), PGDN, DOWN, LEFT, LEFT, UP, PGUP, PGUP, letter('r'), letter('1'),
                      letter('0'), SPACE, RIGHT, RIGHT, DOWN, PGDN, PGDN, PGDN, UP})
            keys.push_back(k);
    keys.push_back(ENTER);
    for (size_t i = 0; i < trees.size(); i++) {
        SCOPED_TRACE(i);
        fresh_program();
        tp::add_file("C:\\TREEBASE.QVD", bt::tree_file_bytes(trees[i]));
        run(keys);
        EXPECT_EQ(tp::heap_blocks, 0);
        for (size_t s = 0; s < screens.size(); s++) {
            // The title line and the key bar are never written over.
            EXPECT_EQ(chars_of(screens[s], 1, 5, 36), "QV Change Directory Manager V1.5") << s;
            EXPECT_EQ(chars_of(screens[s], 25, 1, 8), " F1 Help") << s;
            EXPECT_EQ(chars_of(screens[s], 24, 65, 65), "[") << s;
        }
    }
}

}  // namespace

namespace {

// A name continued with a space takes Space into the search text; with none
// Space moves the bar, as Right does, and empties the text.
TEST_F(Browse, SpaceContinuesASearchOnlyWhereANameContinuesWithASpace) {
    const bt::Tree tree = {{0, "\\"}, {1, "PICTURES"}, {2, "CAMERA ROLL"}, {3, "2025"},
                           {1, "TAXES"}, {1, "TAXES 2025"}, {1, "ZEBRA"}};
    const struct {
        const char* what;
        std::vector<Key> keys;
        const char* search;  // the search field after the keys
        const char* path;    // the status line's path after them
    } cases[] = {
        {"a space no name continues moves: the search starts anew", {letter('t'), letter('a'), SPACE, letter('2')},
         "2", "C:\\PICTURES\\CAMERA ROLL\\2025"},
        {"a space that continues a whole name", {letter('t'), letter('a'), letter('x'), letter('e'), letter('s'), SPACE,
                                        letter('2')},
         "TAXES 2", "C:\\TAXES 2025"},
        {"no name continues with a space: Space moves", {letter('z'), SPACE}, "", "C:\\ZEBRA"},
        {"no search text: Space moves", {SPACE, SPACE}, "", "C:\\PICTURES\\CAMERA ROLL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_program();
        bt::put_on_drive(tree);
        std::vector<Key> keys = c.keys;
        keys.push_back(ESC);
        run(keys);
        const std::vector<uint8_t>& last = screens.back();
        EXPECT_EQ(trimmed(chars_of(last, 24, 66, 78)), c.search);
        EXPECT_EQ(trimmed(chars_of(last, 24, 1, 64)), c.path);
    }
}

// Names of every length up to the longest: the row shows each whole up to
// the window's edge and cuts it there with the cut mark, the bar covers the
// name's cells, the status line shows its path (shortened by the names it
// keeps in front and cut at the field's end when needed), the search finds
// it in either case, and Enter changes to it.
TEST_F(Browse, NamesOfEveryLengthAreShownFoundAndEntered) {
    const std::string n40(40, 'F'), n255(255, 'G');
    const struct {
        std::string name;
        std::string row;     // columns 10..80 of its row
        int bar_end;         // the bar's last column
        std::string status;  // columns 1..64 of the status line
    } cases[] = {
        {"A", "A", 22, "C:\\A"},
        {"TWELVE.CHARS", "TWELVE.CHARS", 22, "C:\\TWELVE.CHARS"},
        {"THIRTEEN.CHAR", "THIRTEEN.CHAR", 23, "C:\\THIRTEEN.CHAR"},
        {n40, n40, 50, "C:\\" + n40},
        {n255, std::string(70, 'G') + "\xAF", 80, ("C:\\...\\" + n255).substr(0, 63) + "\xAF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        fresh_program();
        tp::host_names = true;
        bt::put_on_drive({{0, "\\"}, {1, "OTHER"}, {1, c.name}});
        std::vector<Key> keys;
        // The first letters in the other case find it.
        for (char ch : c.name.substr(0, 3)) keys.push_back(letter((char)tolower((unsigned char)ch)));
        keys.push_back(ENTER);
        run(keys);
        const std::vector<uint8_t>& s = screens.back();
        EXPECT_EQ(trimmed(chars_of(s, 4, 10, 80)), c.row);
        EXPECT_EQ(attr_of(s, 10, 4), 0xE0);
        EXPECT_EQ(attr_of(s, c.bar_end, 4), 0xE0);
        if (c.bar_end < 80) {
            EXPECT_NE(attr_of(s, c.bar_end + 1, 4), 0xE0);
        }
        EXPECT_EQ(trimmed(chars_of(s, 24, 1, 64)), c.status);
        EXPECT_EQ(tp::cwd_of('C'), "C:\\" + c.name);
    }
}

}  // namespace

namespace {

// A run that starts on a search finds the entry before anything is drawn;
// on a screen too small to lay out, the bar waits on it until the screen
// grows.
TEST_F(Browse, AStartOnASearchKeepsItsEntryOnAScreenTooSmall) {
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "too small, then 80 x 25" : "80 x 25");
        fresh_program();
        bt::put_on_drive(kDisk);
        if (small) tp::set_screen_size(30, 8);
        ASSERT_EQ(browse_preload("t1"), 1);
        EXPECT_EQ(std::string(search_text), "t1");
        ASSERT_EQ(browse_start(), 1);
        if (small) tp::push_resize(80, 25);
        std::string status;
        tp::on_key_wait = [&] {
            if (tp::screen_rows() == 25) status = tp::row_text(24, 1, 20);
        };
        tp::push_key(F1.scan, F1.ch);
        browse_turn();
        tp::on_key_wait = nullptr;
        EXPECT_EQ(status.substr(0, status.find(' ')), "C:\\TOOLS\\T1");
        browse_finish();
    }
    EXPECT_EQ(browse_preload("zebra"), 0);
    EXPECT_EQ(std::string(search_text), "");
}

}  // namespace
