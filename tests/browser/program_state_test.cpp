// One reset of the whole program: after it, the program is as it was loaded,
// whatever an earlier run left behind.
#include <gtest/gtest.h>

#include <sstream>

#include "tree_fixture.h"

namespace {

// Every global the tests can see, as text, so that a difference names the
// global.
std::string program_state() {
    std::ostringstream o;
    o << "tree_head=" << tree_head << " tree_tail=" << tree_tail << " open_levels=" << open_levels
      << " path_chain=" << path_chain << " scan_depth=" << scan_depth << " status_path=\""
      << status_path << "\" full_path=\"" << full_path << "\"\n"
      << "cur_node=" << cur_node << " top_node=" << top_node << " cur_row=" << (int)cur_row
      << " level_offset=" << level_offset << " win_bg=" << (int)win_bg << " win_fg=" << (int)win_fg
      << " bar_attr=" << (int)bar_attr << " start_dir=\"" << start_dir
      << "\" saved_screen=" << (void*)saved_screen << " search_text=\"" << search_text
      << "\" search_len=" << (int)search_len << " last_scan=" << (int)last_scan << "\n"
      << "plain_walks=" << (int)plain_walks << " prev_row_level=" << prev_row_level
      << " parent_for=" << parent_for << " parent_seen=" << parent_seen
      << " parent_rows=" << parent_rows << "\n"
      << "video_base=" << (void*)video_base << " mono_display=" << (int)mono_display
      << " frame_set=" << (int)frame_set << " last_ascii=" << (int)last_ascii;
    return o.str();
}

// Taken while the test program starts, before any test has run: the values
// the program has at load.
const std::string kAtLoad = program_state();

const bt::Tree kDisk = {{0, "\\"}, {1, "DOS"}, {1, "GAMES"}, {2, "ARCADE"}, {2, "CHESS"}, {1, "TOOLS"}};

class ProgramState : public ::testing::Test {
protected:
    void SetUp() override { fresh_program(); }
};

TEST_F(ProgramState, ResetAfterARunGivesTheValuesAtLoad) {
    // A run left in the middle: lists built, the view moved, keys read, the
    // parent of the highlighted entry remembered, the plain walks chosen.
    tp::add_file("C:\\TREEBASE.QVD", bt::tree_file_bytes(kDisk));
    tp::set_cwd("C:\\");
    tp::video_mode = 7;
    plain_walks = 1;
    for (char c : std::string("AR")) tp::push_key(0x1E, (uint8_t)c);
    tp::push_key(80, 0);
    ASSERT_TRUE(browse_start());
    for (int i = 0; i < 3; i++) browse_turn();
    build_path_chain();
    win_bg = 1;
    win_fg = 2;
    bar_attr = 0x70;
    frame_set = 1;
    scan_depth = 4;
    prev_row_level = 9;
    ASSERT_NE(program_state(), kAtLoad) << "the run changed nothing to reset";

    fresh_program();
    EXPECT_EQ(program_state(), kAtLoad);
}

TEST_F(ProgramState, ResetForgetsThatAChainLackedAName) {
    tp::heap_fail_after = 0;
    path_chain_push("DOS");  // no cell: the chain now lacks a name
    fresh_program();

    // A chain built after the reset, whole, gives its path.
    path_chain_push("DOS");
    path_chain_push("C:");
    make_status_path(0);
    EXPECT_STREQ(full_path, "C:\\DOS");
    EXPECT_STREQ(status_path, "C:\\DOS");
}

}  // namespace
