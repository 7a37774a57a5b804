// Quick search: find_prefix's forward-then-backward search, the typed-key
// step's text, and jump_highlight's single redraw.
#include <gtest/gtest.h>

#include "../../treestore/tree_index.h"
#include "tree_fixture.h"

namespace {

const bt::Tree kNames = {{0, "\\"},   {1, "APPS"}, {2, "BIN"},    {2, "ALPHA"},
                         {1, "BETA"}, {1, "TOOLS"}, {2, "TEMP"},  {1, "BACKUP"},
                         {1, "AB"},   {1, "\x82LAN"}, {1, "ABCDEFGH.IJK"}};

struct FindCase {
    long start;
    const char* text;
    int32_t result;
};

TEST(QuickSearch, FindPrefix) {
    fresh_program();
    bt::make_tree(kNames);
    const FindCase cases[] = {
        {1, "A", 0},             // the highlighted entry's own name
        {4, "A", 4},             // below wins over a nearer one above
        {5, "B", 2},
        {10, "B", -3},           // none below: the nearest above
        {10, "T", -4},
        {0, "\\", 0},            // the root only when highlighted
        {1, "\\", NO_MATCH},
        {3, "AP", -2},
        {8, "AB", 0},            // a name of exactly the text's length
        {8, "ABC", 2},           // "AB" is one too short
        {9, "ABC", 1},
        {1, "a", 0},             // letters in either case
        {2, "BI", 0},
        {10, "ABCDEFGH.IJK", 0},
        {1, "ABCDEFGH.IJKL", NO_MATCH},
        {1, "Q", NO_MATCH},
        {0, "A", 1},
    };
    for (const FindCase& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(find_prefix(bt::node_at(c.start), text.c_str(), (int8_t)(text.size() - 1)),
                  c.result)
            << "from " << c.start << " text " << text;
    }
}

struct TypedCase {
    const char* what;
    long start;
    std::string keys;  // one character byte per turn; 0 stands for a key without one
    std::string text_after;
    long cur_after;
};

TEST(QuickSearch, TypedKeyStep) {
    const TypedCase cases[] = {
        {"one letter", 1, "t", "T", 5},
        {"two letters", 1, "te", "TE", 6},
        {"own name stays", 1, "a", "A", 1},
        {"a dead end empties the text", 1, "tx", "", 5},
        {"the next letter starts anew", 1, "txb", "B", 7},
        {"bytes above 7Fh are not converted", 1, "\x82", "\x82", 9},
        {"and a capital finds its small letter", 1, "\x90", "\x90", 9},
        {"one without a capital matches only itself", 1, "\x85", "", 1},
        {"a whole 12-character name", 1, "abcdefgh.ijk", "ABCDEFGH.IJK", 10},
        {"a 13th character empties", 1, "abcdefgh.ijkl", "", 10},
        {"any character after 12 empties", 1, "abcdefgh.ijk!", "", 10},
        {"backspace empties the whole text", 1, "t\b", "", 5},
        {"a key without a character empties", 1, std::string("t") + '\0', "", 5},
        {"backslash on the root", 0, "\\", "\\", 0},
        {"backslash elsewhere", 1, "\\", "", 1},
        {"search goes on from the entry reached", 1, "b", "B", 2},
        {"upper case is typed as it is", 4, "B", "B", 4},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_program();
        bt::make_tree(kNames);
        bt::show_tree(0, c.start);
        for (char k : c.keys) {
            last_ascii = (uint8_t)k;
            typed_key_step();
        }
        EXPECT_EQ(std::string(search_text), c.text_after);
        EXPECT_EQ(search_len, (int)c.text_after.size());
        EXPECT_EQ(bt::index_of(cur_node), c.cur_after);
        EXPECT_EQ(cur_row, 2 + bt::index_of(cur_node) - bt::index_of(top_node));
    }
}

struct CaseCase {
    const char* name;
    const char* text;
    bool found;
};

// Letters match in either case, with the tree index and without it; every
// other byte matches only itself.
TEST(QuickSearch, LettersMatchInEitherCase) {
    const CaseCase cases[] = {
        {"Documents", "D", true},
        {"Documents", "DOCU", true},
        {"DOCS", "d", true},  // small letters in the text as well
        {"DOCS", "DoCs", true},
        {"music", "M", true},
        {"music", "MUSIC", true},
        {"mUsIc", "MuSiC", true},
        {"music", "MUSICS", false},  // a byte after the name's end
        {"Do", "DOC", false},
        {"Taxes 2025", "TAXES 2025", true},
        {"node_modules", "NODE_M", true},
        {"node_modules", "NODE-", false},
        // The bytes beside the letters of either case.
        {"@home", "`", false},
        {"`quoted", "@", false},
        {"[x]", "{", false},
        {"{x}", "[", false},
        {"^up", "~", false},
        {"~tilde", "^", false},
        {"]x", "}", false},
        // The letters of code page 437 that have both cases there.
        {"Caf\x82", "CAF\x82", true},           // Café, é typed
        {"Caf\x82", "CAF\x90", true},           // É typed
        {"\x90" "cole", "\x82", true},              // École
        {"\x81" "ber", "\x9A", true},               // über, Ü typed
        {"\x9A" "ber", "\x81", true},               // Über, ü typed
        {"\x84rger", "\x8E", true},              // ärger, Ä typed
        {"\x86ngstr\x94m", "\x8FNGSTR\x99M", true},  // ångström, ÅNGSTRÖM typed
        {"\x91sir", "\x92", true},               // æsir, Æ typed
        {"\x80" "a va", "\x87", true},              // Ça va, ç typed
        {"Espa\xA4ol", "ESPA\xA5", true},        // Español, Ñ typed
        // Small letters without a capital in code page 437, and letters
        // with an accent against those without, match only themselves.
        {"\x85 la carte", "\x85", true},         // à
        {"\x85 la carte", "A", false},
        {"cr\x88me", "CR\x90", false},           // ê is not É
        {"\x82t\x82", "E", false},               // été
        {"\x90T\x90", "e", false},
        // Greek letters are signs in code page 437: σ is not Σ.
        {"\xE5igma", "\xE4", false},
    };
    for (bool index : {false, true}) {
        for (const CaseCase& c : cases) {
            fresh_program();
            tp::tree_index_min_entries = index ? 0 : UINT32_MAX;
            bt::make_tree({{0, "\\"}, {1, "ZZ"}, {1, c.name}, {1, "ZZ"}});
            ASSERT_EQ(tree_index_ready(), index ? 1 : 0);
            std::string text = c.text;
            int8_t len = (int8_t)(text.size() - 1);
            SCOPED_TRACE(std::string(index ? "indexed" : "walked") + ", name " + c.name + ", text " + text);
            // From the name itself, and from either side of it.
            EXPECT_EQ(find_prefix(bt::node_at(2), text.c_str(), len), c.found ? 0 : NO_MATCH);
            EXPECT_EQ(find_prefix(bt::node_at(1), text.c_str(), len), c.found ? 1 : NO_MATCH);
            EXPECT_EQ(find_prefix(bt::node_at(3), text.c_str(), len), c.found ? -1 : NO_MATCH);
        }
    }
}

// Typed letters find names in either case; the text keeps them upper-cased.
TEST(QuickSearch, TypedLettersFindNamesInEitherCase) {
    const bt::Tree home = {{0, "\\"}, {1, "apps"}, {1, "Documents"}, {2, "Taxes 2025"},
                           {1, "DOCS"},  {1, "music"}, {1, "Caf\x82"}};
    const TypedCase cases[] = {
        {"a small letter on a capital", 1, "d", "D", 2},
        {"on small letters", 1, "doc", "DOC", 2},
        {"a capital on small letters", 1, "M", "M", 5},
        {"mixed as typed", 1, "mUs", "MUS", 5},
        {"goes on below", 2, "doc", "DOC", 2},
        {"then above", 5, "docs", "DOCS", 4},
        {"a letter that continues no name", 1, "musicx", "", 5},
        {"an accented capital finds its small letter", 1, "caf\x90", "CAF\x90", 6},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_program();
        bt::make_tree(home);
        bt::show_tree(0, c.start);
        for (char k : c.keys) {
            last_ascii = (uint8_t)k;
            typed_key_step();
        }
        EXPECT_EQ(std::string(search_text), c.text_after);
        EXPECT_EQ(bt::index_of(cur_node), c.cur_after);
    }
}

// A match 65520 entries away is a match like any other.
TEST(QuickSearch, FarMatchIsNotMistakenForNone) {
    fresh_program();
    bt::Tree tree = {{0, "\\"}, {1, "QUUX"}};
    tree.insert(tree.end(), 65519, bt::Entry{1, "A"});
    tree.push_back({1, "ZED"});
    bt::make_tree(tree);
    EXPECT_EQ(find_prefix(bt::node_at(1), "Z", 0), 65520);
    EXPECT_EQ(find_prefix(bt::node_at(65521), "Q", 0), -65520);
    bt::show_tree(0, 1);
    last_ascii = 'z';
    typed_key_step();
    EXPECT_EQ(bt::index_of(cur_node), 65521);
    EXPECT_EQ(std::string(search_text), "Z");
    EXPECT_EQ(cur_row, 23);
}

struct JumpCase {
    const char* what;
    long top, cur;
    int32_t n;
    long top_after;
    int row_after;
};

TEST(QuickSearch, JumpRedrawsTheWindowOnce) {
    const JumpCase cases[] = {
        {"one entry on", 0, 3, 1, 0, 6},
        {"inside the window", 0, 3, 10, 0, 15},
        {"back inside the window", 0, 13, -10, 0, 5},
        {"below the window", 0, 3, 40, 22, 23},
        {"above the window", 30, 40, -30, 10, 2},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_program();
        std::vector<int> levels = {0};
        levels.insert(levels.end(), 60, 1);
        bt::make_levels(levels);
        bt::show_tree(c.top, c.cur);
        for (int y = 2; y <= 23; y++) tp::screen()[(y - 1) * 160 + 158] = 0xFA;
        bt::start_counting_allocations();
        jump_highlight(c.n);
        EXPECT_EQ(bt::allocations_made(), 1);  // one drawing: level 1 opened once
        EXPECT_EQ(bt::index_of(cur_node), c.cur + c.n);
        EXPECT_EQ(bt::index_of(top_node), c.top_after);
        EXPECT_EQ(cur_row, c.row_after);
        for (int y = 2; y <= 23; y++) {
            EXPECT_EQ(tp::cell_char(80, y), ' ') << "row " << y << " not drawn anew";
            uint8_t want = y == c.row_after ? 0xE0 : 0x3F;
            EXPECT_EQ(tp::cell_attr(12, y), want) << "row " << y;
        }
    }
}

TEST(QuickSearch, JumpOutsideTheShownLevelsShiftsAndDrawsOnce) {
    fresh_program();
    bt::Tree tree = {{0, "\\"}};
    for (int l = 1; l <= 15; l++) tree.push_back({l, "E" + std::to_string(l)});
    tree.push_back({16, "X1"});
    tree.push_back({16, "X2"});
    bt::make_tree(tree);
    bt::show_tree(0, 0);
    bt::start_counting_allocations();
    last_ascii = 'x';
    typed_key_step();
    EXPECT_EQ(bt::allocations_made(), 1);  // level 16 opened by X1, in one drawing
    EXPECT_EQ(level_offset, 15);
    EXPECT_EQ(bt::index_of(cur_node), 16);
    EXPECT_EQ(cur_row, 18);
    EXPECT_EQ(tp::row_text(18, 10, 11), "X1");  // level 16 is the second level shown
    EXPECT_EQ(tp::cell_attr(10, 18), 0xE0);
}

}  // namespace
