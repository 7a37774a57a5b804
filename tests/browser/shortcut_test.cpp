// The shortcuts (open levels from the top entry's ancestors, moves straight
// to a known target, the parent seen by the path walk) against the plain
// walks: on random trees and random keys, every screen and the end state
// must be the same byte for byte.
#include <gtest/gtest.h>

#include <random>

#include "tree_fixture.h"

namespace {

struct Outcome {
    std::vector<std::vector<uint8_t>> screens;
    std::string cwd;
    long cur = -1, top = -1;
    int row = 0;
    uint16_t offset = 0;
};

Outcome run_with(uint8_t plain, const bt::Tree& tree, const std::vector<std::pair<uint8_t, uint8_t>>& keys) {
    fresh_program();
    plain_walks = plain;
    tp::add_file("C:\\TREEBASE.QVD", bt::tree_file_bytes(tree));
    for (const auto& k : keys) tp::push_key(k.first, k.second);
    Outcome run;
    tp::on_key_wait = [&run] { run.screens.push_back(bt::screen_image()); };
    if (browse_start()) {
        do browse_turn();
        while (last_scan != 1 && last_scan != 28);
        run.cur = bt::index_of(cur_node);
        run.top = bt::index_of(top_node);
        run.row = cur_row;
        run.offset = level_offset;
    }
    browse_finish();
    tp::on_key_wait = nullptr;
    run.cwd = tp::cwd_of('C');
    plain_walks = 0;
    return run;
}

std::vector<std::pair<uint8_t, uint8_t>> random_keys(std::mt19937& rng, int count) {
    const std::pair<uint8_t, uint8_t> moves[] = {{57, ' '}, {77, 0}, {72, 0},    {80, 0},
                                                 {75, 0},   {73, 0}, {81, 0},    {81, 0},
                                                 {80, 0xE0}, {75, 0}, {59, 0}, {0xE0, 13}};
    std::vector<std::pair<uint8_t, uint8_t>> keys;
    for (int i = 0; i < count; i++) {
        if (rng() % 3 == 0)
            keys.push_back({0x1E, (uint8_t)("abcd0123456"[rng() % 11])});
        else
            keys.push_back(moves[rng() % (sizeof moves / sizeof moves[0])]);
    }
    keys.push_back({1, 0x1B});
    return keys;
}

TEST(Shortcuts, SameScreensAsThePlainWalks) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 60; round++) {
        bt::Tree tree;
        int size = 20 + (int)(rng() % 400);
        if (round % 3 == 2)
            tree = bt::any_levels(rng, size);
        else
            tree = bt::well_formed(rng, size, round % 3 == 0 ? 8 : 40);
        bt::name_entries(tree, rng);
        auto keys = random_keys(rng, 150);
        Outcome fast = run_with(0, tree, keys);
        Outcome plain = run_with(1, tree, keys);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(fast.screens.size(), keys.size());
        ASSERT_EQ(plain.screens.size(), keys.size());
        for (size_t i = 0; i < keys.size(); i++)
            ASSERT_EQ(fast.screens[i], plain.screens[i]) << "screen before key " << i;
        EXPECT_EQ(fast.cur, plain.cur);
        EXPECT_EQ(fast.top, plain.top);
        EXPECT_EQ(fast.row, plain.row);
        EXPECT_EQ(fast.offset, plain.offset);
        EXPECT_EQ(fast.cwd, plain.cwd);
    }
}

// The open levels the shortcut builds draw the same lines as the walk from
// tree_head, for every top entry and both offsets used.
TEST(Shortcuts, WindowFromEveryTopEntry) {
    std::mt19937 rng(7);
    for (int round = 0; round < 6; round++) {
        fresh_program();
        detect_video();
        bt::Tree tree = round % 2 ? bt::any_levels(rng, 150) : bt::well_formed(rng, 150, 35);
        bt::name_entries(tree, rng);
        bt::make_tree(tree);
        for (uint16_t offset : {0, 15, 30}) {
            level_offset = offset;
            for (long top = 0; top < bt::tree_size(); top++) {
                std::vector<std::vector<uint8_t>> images;
                for (uint8_t plain : {0, 1}) {
                    plain_walks = plain;
                    prev_row_level = 3;
                    clear_tree_window();
                    cur_node = bt::node_at(top);
                    draw_tree_window(bt::node_at(top), 0);
                    images.push_back(bt::screen_image());
                }
                plain_walks = 0;
                ASSERT_EQ(images[0], images[1])
                    << "round " << round << " offset " << offset << " top " << top;
            }
        }
    }
}

}  // namespace
