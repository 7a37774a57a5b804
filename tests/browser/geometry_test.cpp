// The screen at any size on the test machine: where the tree window, the
// status line, the search field, the key bar and the progress box lie, how
// far a page moves and a deep entry shifts the window, at 80 x 25 and at
// other sizes; and the screen drawn anew when its size changes during a
// run, the bar kept on its entry.
#include <gtest/gtest.h>

#include <algorithm>

#include "tree_fixture.h"

namespace {

struct Size {
    int cols, rows;
};

// What a screen of each size shows, worked out by hand from the rules of
// the 80 x 25 screen.
struct SizeCase {
    Size size;
    int bottom_row;      // the tree window is rows 2..bottom_row
    int page;            // entries a PgDn moves from the bottom row
    int level_step;      // levels a sideways shift moves
    int status_cols;     // a path this long is shortened
    int search_frame;    // column of "["
    int box_x, box_y;    // top-left corner of the progress box
    const char* key_bar; // the key bar's text, markers left out
};

const char kBar80[] =
    " F1 Help\xB3" "F2 Rescan\xB3" "F3 DRIVE\xB3" "F4 Move\xB3" "F5 Copy\xB3" "F6 Ren\xB3"
    "F7 Make\xB3" "F8 Del\xB3" "F9 Size\xB3" "FA QCD";

const SizeCase kSizes[] = {
    {{80, 25}, 23, 23, 15, 64, 65, 30, 11, kBar80},
    {{132, 50}, 48, 48, 28, 116, 117, 56, 24, kBar80},
    {{100, 30}, 28, 28, 20, 84, 85, 40, 14, kBar80},
    {{60, 15}, 13, 13, 10, 44, 45, 20, 6,
     " F1 Help\xB3" "F2 Rescan\xB3" "F3 DRIVE\xB3" "F4 Move\xB3" "F5 Copy\xB3" "F6 Ren\xB3" "F7 Make"},
    {{40, 10}, 8, 8, 5, 24, 25, 10, 4, " F1 Help\xB3" "F2 Rescan\xB3" "F3 DRIVE\xB3" "F4 Move"},
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.size.cols << " x " << c.size.rows; }

std::string size_name(const ::testing::TestParamInfo<SizeCase>& info) {
    return std::to_string(info.param.size.cols) + "x" + std::to_string(info.param.size.rows);
}

const uint8_t BAR = 0xE0;  // black on yellow

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A flat list of level-1 entries E1, E2, ... after the root.
bt::Tree flat(int entries) {
    bt::Tree t = {{0, "\\"}};
    for (int i = 1; i < entries; i++) t.push_back({1, "E" + std::to_string(i)});
    return t;
}

// A chain of directories, each inside the one before, of these names.
bt::Tree chain(const std::vector<std::string>& names) {
    bt::Tree t = {{0, "\\"}};
    for (size_t i = 0; i < names.size(); i++) t.push_back({(int)i + 1, names[i]});
    return t;
}

// Names of at least five directories whose full path "C:\N1\N2..." has
// exactly length characters.
std::vector<std::string> names_for_path(int length) {
    int letters = length - 2, count = 5;
    while (letters - count > 12 * count) count++;
    letters -= count;  // one backslash a name
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) {
        int n = letters / count + (i < letters % count ? 1 : 0);
        names.push_back(std::string((size_t)n, (char)('A' + i)));
    }
    return names;
}

class ScreenSizes : public ::testing::TestWithParam<SizeCase> {
protected:
    void SetUp() override {
        fresh_program();
        tp::set_screen_size(GetParam().size.cols, GetParam().size.rows);
    }
    void TearDown() override { EXPECT_TRUE(tp::screen_guards_intact()) << "drawn outside the screen"; }

    // The program started over the tree, from the root, with its keys run.
    void start(const bt::Tree& tree, const std::vector<std::pair<uint8_t, uint8_t>>& keys = {}) {
        bt::put_on_drive(tree);
        ASSERT_TRUE(browse_start());
        for (auto k : keys) {
            tp::push_key(k.first, k.second);
            browse_turn();
        }
    }
    int cols() const { return GetParam().size.cols; }
    int rows() const { return GetParam().size.rows; }
    // The characters of row y from column x on, as many as text has.
    std::string at(int x, int y, const std::string& text) const {
        return tp::row_text(y, x, x + (int)text.size() - 1);
    }
};

TEST_P(ScreenSizes, TitleStatusLineAndKeyBarLieOnTheirRows) {
    const SizeCase& c = GetParam();
    start(flat(3));
    EXPECT_EQ(at(5, 1, "QV Change Directory Manager V1.5"), "QV Change Directory Manager V1.5");
    EXPECT_EQ(tp::cell_attr(cols(), 1), 0xF3) << "the title row runs across the width";
    EXPECT_EQ(trimmed(tp::row_text(rows())), c.key_bar);
    EXPECT_EQ(tp::cell_attr(cols(), rows()) & 0xF0, 0xF0) << "the key bar runs across the width";
    // The first turn shows the root's path and puts the cursor in the field.
    tp::push_key(59, 0);  // F1: nothing
    browse_turn();
    EXPECT_EQ(at(1, rows() - 1, "C:\\ "), "C:\\ ");
    EXPECT_EQ(at(c.search_frame, rows() - 1, "[             ]"), "[             ]");
    EXPECT_EQ(tp::cell_attr(c.search_frame, rows() - 1), 0x3E);
    EXPECT_EQ(tp::cell_char(cols(), rows() - 1), ' ');
}

TEST_P(ScreenSizes, TheWindowFillsTheRowsBetweenTitleAndStatusLine) {
    const SizeCase& c = GetParam();
    start(flat(200));
    std::vector<std::string> window = bt::window_picture();
    ASSERT_EQ((int)window.size(), c.bottom_row - 1);
    EXPECT_EQ(window.front(), "     \\");
    EXPECT_EQ(window.back(), "     +---E" + std::to_string(c.bottom_row - 2));
    EXPECT_EQ(tp::cell_attr(6, 2), BAR) << "the bar on the root";
}

TEST_P(ScreenSizes, PageDownRunsToTheBottomRowThenMovesAPage) {
    const SizeCase& c = GetParam();
    start(flat(400), {{81, 0}});
    EXPECT_EQ(cur_row, c.bottom_row);
    EXPECT_EQ(bt::index_of(cur_node), c.bottom_row - 2);
    tp::push_key(81, 0);
    browse_turn();
    EXPECT_EQ(cur_row, c.bottom_row);
    EXPECT_EQ(bt::index_of(cur_node), c.bottom_row - 2 + c.page);
    EXPECT_EQ(bt::index_of(top_node), c.page);
    EXPECT_EQ(tp::cell_attr(10, c.bottom_row), BAR);
    // And back: the bar to row 2, then a page up.
    tp::push_key(73, 0);
    browse_turn();
    tp::push_key(73, 0);
    browse_turn();
    EXPECT_EQ(cur_row, 2);
    EXPECT_EQ(bt::index_of(cur_node), 0);
}

TEST_P(ScreenSizes, AnEntryOneLevelBeyondTheSpanShiftsTheWindowByTheStep) {
    const SizeCase& c = GetParam();
    std::vector<std::string> names;
    for (int l = 1; l <= 2 * c.level_step + 2; l++) names.push_back("L" + std::to_string(l));
    // Right to the deepest level still shown: no shift; its name from
    // column 4 x level + 6, its bar to column 4 x level + 18.
    std::vector<std::pair<uint8_t, uint8_t>> keys((size_t)c.level_step, {77, 0});
    start(chain(names), keys);
    EXPECT_EQ(level_offset, 0);
    EXPECT_EQ(at(4 * c.level_step + 6, 1 + c.level_step + 1, names[c.level_step - 1]),
              names[c.level_step - 1]);
    EXPECT_EQ(tp::cell_attr(4 * c.level_step + 18, 2 + c.level_step), BAR);
    EXPECT_LE(4 * c.level_step + 18, cols());
    // One more: the window shifts by the step, the entry's name from column
    // 10, its parent's from column 6 with the mark of a shifted window.
    tp::push_key(77, 0);
    browse_turn();
    EXPECT_EQ(level_offset, c.level_step);
    int row = 2 + c.level_step + 1;
    EXPECT_EQ(at(10, row, names[c.level_step]), names[c.level_step]);
    EXPECT_EQ(tp::cell_attr(10, row), BAR);
    EXPECT_EQ(at(1, row - 1, "\x11\xC4\xC4\xC4\xC4" + names[c.level_step - 1]),
              "\x11\xC4\xC4\xC4\xC4" + names[c.level_step - 1]);
}

TEST_P(ScreenSizes, APathIsShortenedOnceItWouldFillTheStatusField) {
    const SizeCase& c = GetParam();
    for (int length : {c.status_cols - 1, c.status_cols}) {
        SCOPED_TRACE(length);
        fresh_program();
        tp::set_screen_size(cols(), rows());
        std::vector<std::string> names = names_for_path(length);
        std::string full = "C:";
        for (const std::string& n : names) full += "\\" + n;
        ASSERT_EQ((int)full.size(), length);
        std::vector<std::pair<uint8_t, uint8_t>> keys(names.size(), {77, 0});
        start(chain(names), keys);
        // The status line as it is while the program waits for a key: the
        // search field is drawn over its end after each key.
        std::string status;
        tp::on_key_wait = [&] { status = tp::row_text(rows() - 1); };
        tp::push_key(59, 0);
        browse_turn();
        tp::on_key_wait = nullptr;
        std::string shown = "C:";
        for (int i = 0; i < 4; i++) shown += "\\" + names[i];
        shown += "\\...\\" + names.back();
        std::string want = length < c.status_cols ? full : shown;
        EXPECT_EQ(status.substr(0, want.size()), want);
        if (want == full) {
            EXPECT_EQ(status.substr((size_t)c.status_cols - 1, 2), " [");
        }
    }
}

TEST_P(ScreenSizes, TypedTextGoesIntoTheSearchFieldAtTheRightEnd) {
    const SizeCase& c = GetParam();
    start(flat(30), {{0x12, 'e'}});
    tp::push_key(0x13, '1');
    browse_turn();
    EXPECT_EQ(at(c.search_frame, rows() - 1, "[E1           ]"), "[E1           ]");
    // The next turn puts the cursor after the text.
    tp::push_key(59, 0);
    int x = 0, y = 0;
    tp::on_key_wait = [&] {
        x = tp::cursor_x();
        y = tp::cursor_y();
    };
    browse_turn();
    tp::on_key_wait = nullptr;
    EXPECT_EQ(x, c.search_frame + 3);
    EXPECT_EQ(y, rows() - 1);
}

TEST_P(ScreenSizes, TheProgressBoxIsCentredWithTheWalkedNamesInIt) {
    const SizeCase& c = GetParam();
    bt::put_on_drive({{0, "\\"}, {1, "ALPHA"}}, false);
    std::vector<std::string> fields;
    std::string title;
    uint8_t shadow = 0;
    tp::after_dos_call = [&](const std::string& call) {
        if (call.compare(0, 11, "find_first ") != 0) return;
        title = at(c.box_x, c.box_y, " DISK EXPLORE        ");
        fields.push_back(at(c.box_x + 4, c.box_y + 2, "              "));
        shadow = tp::cell_attr(c.box_x + 21, c.box_y + 1);
    };
    ASSERT_TRUE(browse_start());
    tp::after_dos_call = nullptr;
    EXPECT_EQ(title, " DISK EXPLORE        ");
    EXPECT_EQ(shadow, 0x08);
    ASSERT_FALSE(fields.empty());
    EXPECT_NE(std::find(fields.begin(), fields.end(), "ALPHA         "), fields.end());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenSizes, ::testing::ValuesIn(kSizes), size_name);

// A shortened path that would run past the search field's last column
// keeps fewer names in front, down to none, until it fits the status field;
// at 80 columns one of four 12-character names in front always fits.
TEST(StatusPath, ANarrowScreenKeepsFewerNamesInFront) {
    const std::string A12 = "AAAAAAAAAAAA", B12 = "BBBBBBBBBBBB", E12 = "EEEEEEEEEEEE";
    const std::vector<std::string> five12 = {A12, B12, "CCCCCCCCCCCC", "DDDDDDDDDDDD", E12};
    struct Case {
        Size size;
        std::vector<std::string> names;
        std::string shown;
    } cases[] = {
        {{80, 25}, five12, "C:\\" + A12 + "\\" + B12 + "\\CCCCCCCCCCCC\\DDDDDDDDDDDD\\...\\" + E12},
        {{60, 15}, five12, "C:\\" + A12 + "\\...\\" + E12},
        {{40, 10}, five12, "C:\\...\\" + E12},
        {{40, 10}, {"AAA", "BBB", "CCC", "DDD", "EEE"}, "C:\\AAA\\BBB\\CCC\\DDD\\EEE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.cols) + "x" + std::to_string(c.size.rows) + " " + c.shown);
        fresh_program();
        tp::set_screen_size(c.size.cols, c.size.rows);
        detect_video();
        take_geometry();
        bt::make_tree(chain(c.names));
        cur_node = tree_tail;
        build_path_chain();
        make_status_path(1);
        EXPECT_EQ(std::string(status_path), c.shown);
        std::string full = "C:";
        for (const std::string& n : c.names) full += "\\" + n;
        EXPECT_EQ(std::string(full_path), full) << "Enter takes the whole path";
        path_chain_free();
    }
}

// ------------------------------------------------------- size changes ----

class SizeChange : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program();
        bt::put_on_drive(flat(300));
        ASSERT_TRUE(browse_start());
    }
    void TearDown() override { EXPECT_TRUE(tp::screen_guards_intact()) << "drawn outside the screen"; }
    void key(uint8_t scan, uint8_t ch = 0) {
        tp::push_key(scan, ch);
        browse_turn();
    }
    // A resize while the program waits, then F1 (nothing): the turn that
    // reads the resize goes on to read F1.
    void resize(int cols, int rows) {
        tp::push_resize(cols, rows);
        key(59);
    }
};

// Each step of a run through the sizes keeps the bar on its entry, on its
// row when the window still has it, and draws the whole screen at the size.
TEST_F(SizeChange, TheBarStaysOnItsEntryThroughEachSize) {
    key(81);
    key(81);  // entry 21 + 23 = 44, on row 23
    const long entry = bt::index_of(cur_node);
    ASSERT_EQ(entry, 44);
    struct Step {
        Size size;
        int row;   // the bar's row afterwards
    } steps[] = {{{132, 50}, 23}, {{60, 15}, 13}, {{80, 25}, 13}, {{40, 10}, 8}, {{80, 25}, 8}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.size.cols) + "x" + std::to_string(s.size.rows));
        resize(s.size.cols, s.size.rows);
        ASSERT_EQ(tp::screen_cols(), s.size.cols);
        ASSERT_EQ(tp::screen_rows(), s.size.rows);
        EXPECT_EQ(bt::index_of(cur_node), entry);
        EXPECT_EQ(cur_row, s.row);
        EXPECT_EQ(bt::index_of(top_node), entry - (s.row - 2));
        EXPECT_EQ(tp::row_text(s.row, 10, 12), "E44");
        EXPECT_EQ(tp::cell_attr(10, s.row), BAR);
        EXPECT_EQ(tp::row_text(s.size.rows - 1, 1, 7), "C:\\E44 ");
        EXPECT_EQ(trimmed(tp::row_text(1, 5, 36)), "QV Change Directory Manager V1.5");
        EXPECT_EQ(tp::cell_char(s.size.cols - 15, s.size.rows - 1), '[');
    }
}

TEST_F(SizeChange, TheSearchTextAndTheLevelOffsetFollowTheNewSize) {
    fresh_program();
    std::vector<std::string> names;
    for (int l = 1; l <= 20; l++) names.push_back("L" + std::to_string(l));
    bt::put_on_drive(chain(names));
    ASSERT_TRUE(browse_start());
    for (int i = 0; i < 16; i++) key(77);
    EXPECT_EQ(level_offset, 15);
    key(0x26, 'l');  // L16's own name begins with L: the bar stays
    ASSERT_EQ(std::string(search_text), "L");
    ASSERT_EQ(bt::index_of(cur_node), 16);
    // At 60 columns eleven levels are shown at a time, in steps of ten:
    // level 16 lies in 10..20. The search text typed before the resize is
    // kept: "L1" goes on matching L16.
    tp::push_resize(60, 15);
    key(0x02, '1');
    EXPECT_EQ(level_offset, 10);
    EXPECT_EQ(std::string(search_text), "L1");
    EXPECT_EQ(bt::index_of(cur_node), 16);
    EXPECT_EQ(cur_row, 13);
    EXPECT_EQ(tp::row_text(14, 46, 47), "L1");
    EXPECT_EQ(tp::row_text(13, 4 * (16 - 10) + 6, 4 * (16 - 10) + 8), "L16");
    EXPECT_EQ(tp::cell_attr(4 * (16 - 10) + 6, 13), BAR);
}

// Below 40 x 10 the screen says how big it must be, and takes no key but
// Esc: keys typed then move nothing.
TEST_F(SizeChange, ATooSmallScreenShowsOneLineAndTakesOnlyEsc) {
    const Size small[] = {{39, 25}, {80, 9}, {20, 3}, {1, 1}};
    for (Size s : small) {
        SCOPED_TRACE(std::to_string(s.cols) + "x" + std::to_string(s.rows));
        tp::push_resize(s.cols, s.rows);
        for (uint8_t scan : {81, 80, 28, 57}) tp::push_key(scan, scan == 28 ? '\r' : 0);
        tp::push_text("e");
        tp::push_resize(80, 25);
        key(59);
        EXPECT_EQ(tp::keys_left(), 0u);
        EXPECT_EQ(bt::index_of(cur_node), 0) << "no key moved the bar";
        EXPECT_EQ(tp::cwd_of('C'), "C:\\") << "Enter changed nothing";
        EXPECT_EQ(tp::cell_attr(6, 2), BAR);
    }
    std::string seen;
    tp::push_resize(30, 8);
    tp::push_key(80, 0);
    tp::on_key_wait = [&] {
        if (seen.empty() && tp::screen_cols() == 30) seen = tp::row_text(1);
    };
    tp::push_key(1, 0x1B);
    EXPECT_EQ(browse_turn(), 1);
    tp::on_key_wait = nullptr;
    EXPECT_EQ(seen, "qv needs at least 40 x 10     ");
    EXPECT_EQ(tp::keys_left(), 0u);
}

TEST(TooSmall, AtStartTheTreeIsLoadedAndEscEndsTheRun) {
    fresh_program();
    tp::set_screen_size(12, 4);
    bt::put_on_drive({{0, "\\"}, {1, "DOS"}, {2, "BIN"}}, false);
    tp::set_cwd("C:\\DOS");
    std::vector<std::string> screens;
    tp::on_key_wait = [&] { screens.push_back(tp::row_text(1) + "|" + tp::row_text(2)); };
    tp::push_key(80, 0);
    tp::push_key(1, 0x1B);
    EXPECT_EQ(qv_main(), 0);
    tp::on_key_wait = nullptr;
    EXPECT_EQ(screens, (std::vector<std::string>{"qv needs at |            ",
                                                 "qv needs at |            "}));
    EXPECT_TRUE(tp::exists("C:\\TREEBASE.QVD")) << "the walk's tree was saved";
    EXPECT_EQ(tp::cwd_of('C'), "C:\\DOS");
    EXPECT_TRUE(tp::screen_guards_intact());
}

}  // namespace
