// The shortcuts (open levels from the top entry's ancestors, moves straight
// to a known target, the parent seen by the path walk) and the tree index's
// ways against the plain walks: on random trees and random keys, every screen
// and the state at every key wait must be the same byte for byte, also when
// the index could not be built.
#include <gtest/gtest.h>

#include <random>

#include "tree_fixture.h"

namespace {

// How the browser finds its way: the plain walks; the shortcuts without a
// tree index; with one; with one whose building failed at one allocation.
enum Way { PLAIN, SHORTCUTS, INDEXED, INDEX_FAILED };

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

Outcome run_with(Way way, const bt::Tree& tree, const std::vector<std::pair<uint8_t, uint8_t>>& keys,
                 long fail_at = 0) {
    fresh_program();
    plain_walks = way == PLAIN;
    tree_index_min_entries = way == SHORTCUTS ? UINT32_MAX : 0;
    // Before the index: the screen buffer and one cell per entry.
    if (way == INDEX_FAILED) tp::heap_fail_at = 1 + (long)tree.size() + fail_at;
    tp::add_file("C:\\TREEBASE.QVD", bt::tree_file_bytes(tree));
    for (const auto& k : keys) tp::push_key(k.first, k.second);
    Outcome run;
    tp::on_key_wait = [&run] {
        run.screens.push_back(bt::screen_image());
        run.states.push_back(state_now());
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
    plain_walks = 0;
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
            keys.push_back({0x1E, (uint8_t)("abcd0123456yz"[rng() % 13])});
        else
            keys.push_back(moves[rng() % (sizeof moves / sizeof moves[0])]);
    }
    keys.push_back({1, 0x1B});
    return keys;
}

void expect_same(const Outcome& got, const Outcome& plain, size_t keys, const char* way) {
    SCOPED_TRACE(way);
    ASSERT_EQ(got.screens.size(), keys);
    ASSERT_EQ(plain.screens.size(), keys);
    for (size_t i = 0; i < keys; i++) {
        ASSERT_EQ(got.screens[i], plain.screens[i]) << "screen before key " << i;
        ASSERT_EQ(got.states[i], plain.states[i]) << "state before key " << i;
    }
    EXPECT_EQ(got.states.back(), plain.states.back());
    EXPECT_EQ(got.cwd, plain.cwd);
}

TEST(Shortcuts, SameScreensAsThePlainWalks) {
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
        for (int k = 0; k < 6; k++) tree[1 + rng() % (tree.size() - 1)].name = std::string(1, "YZ"[k % 2]) + "9";
        auto keys = random_keys(rng, 150);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(tree.size()) + " entries");
        Outcome plain = run_with(PLAIN, tree, keys);
        Outcome shortcuts = run_with(SHORTCUTS, tree, keys);
        Outcome indexed = run_with(INDEXED, tree, keys);
        Outcome failed = run_with(INDEX_FAILED, tree, keys, (long)(rng() % 7));
        EXPECT_FALSE(shortcuts.indexed);
        EXPECT_TRUE(indexed.indexed);
        EXPECT_FALSE(failed.indexed);
        expect_same(shortcuts, plain, keys.size(), "shortcuts");
        expect_same(indexed, plain, keys.size(), "index");
        expect_same(failed, plain, keys.size(), "index that failed");
    }
}

// The open levels the shortcuts build, without the index and with it, draw
// the same lines as the walk from tree_head, for every top entry and the
// offsets used.
TEST(Shortcuts, WindowFromEveryTopEntry) {
    std::mt19937 rng(7);
    for (int round = 0; round < 8; round++) {
        fresh_program();
        detect_video();
        tree_index_min_entries = UINT32_MAX;
        int size = round < 6 ? 150 : 5000;
        bt::Tree tree = round % 3 == 0   ? bt::any_levels(rng, size)
                        : round % 3 == 1 ? bt::well_formed(rng, size, 35)
                                         : bt::one_top(bt::well_formed(rng, size, 20));
        bt::name_entries(tree, rng);
        bt::make_tree(tree);
        std::vector<std::vector<uint8_t>> plain;
        auto draw = [&](long top, uint16_t offset) {
            level_offset = offset;
            prev_row_level = 3;
            clear_tree_window();
            cur_node = bt::node_at(top);
            draw_tree_window(bt::node_at(top), 0);
            return bt::screen_image();
        };
        const uint16_t offsets[] = {0, 15, 30};
        for (uint8_t way : {1, 0, 2}) {  // plain, shortcuts, index
            plain_walks = way == 1;
            if (way == 2) {
                tree_index_min_entries = 0;
                tree_index_build();
                ASSERT_TRUE(tree_index_ready());
            }
            size_t i = 0;
            for (uint16_t offset : offsets) {
                for (long top = 0; top < bt::tree_size(); top++, i++) {
                    if (way == 1) {
                        plain.push_back(draw(top, offset));
                        continue;
                    }
                    ASSERT_EQ(draw(top, offset), plain[i])
                        << "round " << round << " way " << (int)way << " offset " << offset << " top " << top;
                }
            }
        }
        plain_walks = 0;
    }
}

}  // namespace
