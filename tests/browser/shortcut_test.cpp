// The ways the tree store answers the browser (the tree index, the walks
// without it, an index whose building failed) against each other and
// against plain walks kept here: on random trees and random keys, every
// screen and the state at every key wait must be the same byte for byte, and
// every distance the moves take must be the one the plain walk gives; every
// window drawing must show what the walk from tree_head shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "../../treestore/tree_index.h"
#include "tree_fixture.h"

namespace {

// How the tree store answers: without a tree index; with one; with one
// whose building failed at one allocation.
enum Way { NO_INDEX, INDEXED, INDEX_FAILED };

struct Outcome {
    std::vector<std::vector<uint8_t>> screens;
    // At every key wait: the highlighted and top entry, the row, the level
    // offset, the search text and the open levels in list order.
    std::vector<std::string> states;
    std::string cwd;
    bool indexed = false;
};

std::string state_now() {
    std::string s = std::to_string(bt::index_of(cur_node)) + " " + std::to_string(bt::index_of(top_node)) +
                    " " + std::to_string(cur_row) + " " + std::to_string(level_offset) + " [" +
                    search_text + "] " + std::to_string(search_len) + " open";
    for (LevelMark* m = open_levels; m; m = m->next) s += " " + std::to_string(m->level);
    return s;
}

// The plain walks: the distance along the list from entry i to the nearest
// entry that fits, back (step -1) or on (step 1); -1 when none does.
int32_t plain_distance(const std::vector<int>& levels, long i, int step, bool (*fits)(int, int)) {
    for (long j = i + step; j >= 0 && j < (long)levels.size(); j += step)
        if (fits(levels[j], levels[i])) return (int32_t)((j - i) * step);
    return -1;
}
bool lower(int level, int own) { return level < own; }
bool same(int level, int own) { return level == own; }

// The plain search: the first match from the entry on, else the nearest
// before it, the head excepted; letters in either case.
int32_t plain_search(const std::vector<std::string>& names, long from, const std::string& text) {
    const std::string want = bt::folded(text);
    auto match = [&](long i) { return bt::folded(names[i].substr(0, want.size())) == want; };
    for (long i = from; i < (long)names.size(); i++)
        if (match(i)) return (int32_t)(i - from);
    for (long i = from; i > 0; i--)
        if (match(i)) return (int32_t)(i - from);
    return NO_MATCH;
}

// The questions the moves and the search ask for the highlighted entry,
// answered by the tree store and by the plain walks.
void expect_plain_answers(const std::vector<int>& levels, const std::vector<std::string>& names) {
    long i = bt::index_of(cur_node);
    int32_t parent = plain_distance(levels, i, -1, lower);
    EXPECT_EQ(rows_to_parent(), parent < 0 ? 1 : parent) << "entry " << i;
    EXPECT_EQ(rows_to_next_sibling(cur_node, cur_node->level), plain_distance(levels, i, 1, same));
    EXPECT_EQ(rows_to_prev_sibling(cur_node, cur_node->level), plain_distance(levels, i, -1, same));
    for (const char* text : {"Y", "Z9", "A", "b", "B0", "cA", "\x82", "\x90" "d", "\x1B"})
        EXPECT_EQ(find_prefix(cur_node, text, (int8_t)(std::strlen(text) - 1)),
                  plain_search(names, i, text))
            << "entry " << i << " text " << text;
}

Outcome run_with(Way way, const bt::Tree& tree, const std::vector<std::pair<uint8_t, uint8_t>>& keys,
                 long fail_at = 0) {
    fresh_program();
    tp::tree_index_min_entries = way == NO_INDEX ? UINT32_MAX : 0;
    // Before the index: the screen buffer, one cell per entry, and the cells
    // held back for browsing the deepest while the list was loaded (no
    // more than an entry has entries before it, whatever its level).
    long deepest = 0;
    for (size_t i = 0; i < tree.size(); i++) deepest = std::max(deepest, std::min((long)tree[i].level, (long)i));
    if (way == INDEX_FAILED) tp::heap_fail_at = 1 + (long)tree.size() + 2 * deepest + 1 + fail_at;
    tp::add_file("C:\\TREEBASE.QVD", bt::tree_file_bytes(tree));
    for (const auto& k : keys) tp::push_key(k.first, k.second);
    std::vector<int> levels;
    std::vector<std::string> names;
    for (const bt::Entry& e : tree) {
        levels.push_back(e.level);
        names.push_back(e.name);
    }
    Outcome run;
    tp::on_key_wait = [&] {
        run.screens.push_back(bt::screen_image());
        run.states.push_back(state_now());
        expect_plain_answers(levels, names);
    };
    if (browse_start()) {
        run.indexed = tree_index_ready();
        do browse_turn();
        while (last_scan != 1 && last_scan != 28);
        run.states.push_back(state_now());
    }
    browse_finish();
    tp::on_key_wait = nullptr;
    run.cwd = tp::cwd_of('C');
    return run;
}

// Moves of every kind and typed characters; y and z begin only a few names,
// so that their searches go far either way.
std::vector<std::pair<uint8_t, uint8_t>> random_keys(std::mt19937& rng, int count) {
    const std::pair<uint8_t, uint8_t> moves[] = {{57, ' '}, {77, 0}, {72, 0},    {80, 0},
                                                 {75, 0},   {73, 0}, {81, 0},    {81, 0},
                                                 {80, 0xE0}, {75, 0}, {59, 0}, {0xE0, 13}};
    std::vector<std::pair<uint8_t, uint8_t>> keys;
    for (int i = 0; i < count; i++) {
        if (rng() % 3 == 0)
            keys.push_back({0x1E, (uint8_t)("abcdABCD0123456yz\x82\x90"[rng() % 19])});
        else
            keys.push_back(moves[rng() % (sizeof moves / sizeof moves[0])]);
    }
    keys.push_back({1, 0x1B});
    return keys;
}

void expect_same(const Outcome& got, const Outcome& base, size_t keys, const char* way) {
    SCOPED_TRACE(way);
    ASSERT_EQ(got.screens.size(), keys);
    ASSERT_EQ(base.screens.size(), keys);
    for (size_t i = 0; i < keys; i++) {
        ASSERT_EQ(got.screens[i], base.screens[i]) << "screen before key " << i;
        ASSERT_EQ(got.states[i], base.states[i]) << "state before key " << i;
    }
    EXPECT_EQ(got.states.back(), base.states.back());
    EXPECT_EQ(got.cwd, base.cwd);
}

TEST(Shortcuts, SameScreensWithAndWithoutTheIndex) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 72; round++) {
        bt::Tree tree;
        // Most trees fit in a few blocks of the index; every sixth spans
        // several groups of blocks.
        int size = round % 6 == 5 ? 4000 + (int)(rng() % 9000) : 20 + (int)(rng() % 400);
        switch (round % 4) {
        case 0: tree = bt::well_formed(rng, size, 8); break;
        case 1: tree = bt::well_formed(rng, size, 40); break;
        case 2: tree = bt::any_levels(rng, size); break;
        default: tree = bt::one_top(bt::well_formed(rng, size, 12)); break;
        }
        bt::name_entries(tree, rng);
        for (int k = 0; k < 6; k++) tree[1 + rng() % (tree.size() - 1)].name = std::string(1, "YZyz"[k % 4]) + "9";
        auto keys = random_keys(rng, 150);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(tree.size()) + " entries");
        Outcome plain = run_with(NO_INDEX, tree, keys);
        Outcome indexed = run_with(INDEXED, tree, keys);
        Outcome failed = run_with(INDEX_FAILED, tree, keys, (long)(rng() % 7));
        EXPECT_FALSE(plain.indexed);
        EXPECT_TRUE(indexed.indexed);
        EXPECT_FALSE(failed.indexed);
        expect_same(indexed, plain, keys.size(), "index");
        expect_same(failed, plain, keys.size(), "index that failed");
    }
}

// draw_tree_window takes the open levels from the top entry's ancestors, as
// the tree store finds them, with and without the index: the same lines and
// the same open levels as updating them for every entry from tree_head on,
// for every top entry and the offsets used.
TEST(Shortcuts, WindowFromEveryTopEntry) {
    std::mt19937 rng(7);
    auto update = [](const TreeNode* e) {
        if (e->last_at_level)
            open_level_drop(e->level);
        else
            open_level_add(e->level);
    };
    auto levels_now = [] {
        std::vector<uint16_t> v;
        for (LevelMark* m = open_levels; m; m = m->next) v.push_back(m->level);
        return v;
    };
    for (int round = 0; round < 8; round++) {
        int size = round < 6 ? 150 : 5000;
        bt::Tree tree = round % 3 == 0   ? bt::any_levels(rng, size)
                        : round % 3 == 1 ? bt::well_formed(rng, size, 35)
                                         : bt::one_top(bt::well_formed(rng, size, 20));
        bt::name_entries(tree, rng);
        for (bool index : {false, true}) {
            fresh_program();
            detect_video();
            tp::tree_index_min_entries = index ? 0 : UINT32_MAX;
            bt::make_tree(tree);
            ASSERT_EQ(tree_index_ready(), index ? 1 : 0);
            const uint16_t offsets[] = {0, 15, 30};
            for (uint16_t offset : offsets) {
                for (long top = 0; top < bt::tree_size(); top++) {
                    TreeNode* t = bt::node_at(top);
                    level_offset = offset;
                    cur_node = t;
                    // The walk from tree_head.
                    prev_row_level = 3;
                    clear_tree_window();
                    open_levels_free();
                    for (TreeNode* e = tree_head; e != t; e = e->next) update(e);
                    TreeNode* e = t;
                    for (int i = 0; e && i < 22; i++, e = e->next) {
                        update(e);
                        draw_tree_row((int16_t)(i + 2), e, ROW_FULL);
                    }
                    std::vector<uint8_t> plain = bt::screen_image();
                    std::vector<uint16_t> plain_levels = levels_now();
                    // The window as the browser draws it.
                    prev_row_level = 3;
                    clear_tree_window();
                    draw_tree_window(t, 0);
                    ASSERT_EQ(bt::screen_image(), plain)
                        << "round " << round << " index " << index << " offset " << offset << " top " << top;
                    ASSERT_EQ(levels_now(), plain_levels)
                        << "round " << round << " index " << index << " offset " << offset << " top " << top;
                }
            }
            open_levels_free();
            tree_free();
        }
    }
}

}  // namespace
