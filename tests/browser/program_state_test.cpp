// One reset of the whole program: after it, the program is as it was loaded,
// whatever an earlier run left behind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "../../treestore/tree_index.h"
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
      << "prev_row_level=" << prev_row_level << "\n"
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
    // A run left in the middle: lists built, the view moved, keys read.
    tp::add_file("C:\\TREEBASE.QVD", bt::tree_file_bytes(kDisk));
    tp::set_cwd("C:\\");
    tp::video_mode = 7;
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

// What a whole session shows and leaves: every screen at a key wait, the
// directory it ends in and the tree file.
struct Session {
    std::vector<std::vector<uint8_t>> screens;
    std::string cwd, tree_file;
    bool operator==(const Session& o) const {
        return screens == o.screens && cwd == o.cwd && tree_file == o.tree_file;
    }
};

// Sessions that leave the program's state in different shapes: a long list
// with its tree index and a search that went far; a walk of the drive that
// lost an entry for want of memory, so that its tree was not saved; levels
// far apart, which shift the window far right; path chains that lose names.
struct SessionCase {
    const char* what;
    std::function<void()> set_up;
    std::string keys;  // characters; ' ' is Space, '<' Left, '>' Down, '^' Up, '\r' Enter
};

std::vector<SessionCase> session_cases() {
    auto long_list = [] {
        bt::Tree tree = {{0, "\\"}};
        for (int i = 1; i < 6000; i++) tree.push_back({1 + i % 5, "D" + std::to_string(i % 97)});
        tree.push_back({1, "ZLAST"});
        tp::tree_index_min_entries = 0;
        tp::add_file("C:\\TREEBASE.QVD", bt::tree_file_bytes(tree));
    };
    auto lost_entry = [] {
        bt::put_on_drive(kDisk, false);
        tp::heap_fail_at = 3;  // after the screen buffer, the root and DOS: GAMES
    };
    auto deep = [] {
        bt::Tree tree = {{0, "\\"}};
        for (int l = 1; l < 40; l++) tree.push_back({l * 1600, "L" + std::to_string(l)});
        tree.push_back({1, "TOP"});
        tp::add_file("C:\\TREEBASE.QVD", bt::tree_file_bytes(tree));
    };
    auto broken_chain = [] {
        bt::put_on_drive(kDisk);
        auto cells = std::make_shared<int>(0);
        tp::heap_admit = [cells](void*, size_t size) { return size != sizeof(PathLink) || ++*cells % 3 != 0; };
    };
    return {{"long list, far search", long_list, "z <^>d1\r"},
            {"walk that lost an entry", lost_entry, ">>t <\r"},
            {"levels far apart", deep, " >>^<\r"},
            {"chain that lost a name", broken_chain, ">> \r"}};
}

Session run_session(const SessionCase& c) {
    fresh_program();
    c.set_up();
    for (char ch : c.keys) {
        switch (ch) {
        case ' ': tp::push_key(57, ' '); break;
        case '<': tp::push_key(75, 0); break;
        case '>': tp::push_key(80, 0); break;
        case '^': tp::push_key(72, 0); break;
        case '\r': tp::push_key(28, 0x0D); break;
        default: tp::push_key(0x1E, (uint8_t)ch); break;
        }
    }
    Session s;
    tp::on_key_wait = [&s] { s.screens.push_back(bt::screen_image()); };
    // Its lists are left for the reset to drop.
    browse();
    tp::on_key_wait = nullptr;
    s.cwd = tp::cwd_of('C');
    s.tree_file = tp::file_content("C:\\TREEBASE.QVD");
    return s;
}

// Each session, run right after another in the same process, shows and
// leaves what it does after a reset that follows none: whatever one run left
// behind, the reset takes it away.
TEST_F(ProgramState, SessionsBackToBackAsAlone) {
    const std::vector<SessionCase> cases = session_cases();
    std::vector<Session> alone;
    for (const SessionCase& c : cases) {
        alone.push_back(run_session(c));
        ASSERT_GE(alone.back().screens.size(), 2u) << c.what;
    }
    for (size_t first = 0; first < cases.size(); first++)
        for (size_t then = 0; then < cases.size(); then++) {
            run_session(cases[first]);
            EXPECT_TRUE(run_session(cases[then]) == alone[then])
                << cases[then].what << " after " << cases[first].what;
        }
}

// Whatever a list left behind when the reset dropped it (its count, the
// index built for it, an entry it lost, a change after its marking), a new
// list after the reset gets its own index, keeps its first characters and
// saves.
TEST_F(ProgramState, ResetLeavesNothingOfTheTreeList) {
    const std::vector<std::function<void()>> leftovers = {
        [] {
            tp::tree_index_min_entries = 0;
            bt::make_levels(std::vector<int>(5000, 1));
        },
        [] {
            tree_append(0, "\\");
            tp::heap_fail_after = 0;
            tree_append(1, "LOST");
        },
        [] {
            bt::make_levels({0, 1, 1});
            tree_append(1, "AFTER");
        },
    };
    for (size_t k = 0; k < leftovers.size(); k++) {
        SCOPED_TRACE("leftover " + std::to_string(k));
        leftovers[k]();
        fresh_program();
        EXPECT_FALSE(tree_index_ready());
        tp::tree_index_min_entries = 0;
        std::vector<int> levels = {0};
        for (int i = 1; i < 300; i++) levels.push_back(1 + i % 3);
        bt::make_levels(levels);
        ASSERT_TRUE(tree_index_ready());
        for (long i = 0; i < 300; i++) ASSERT_EQ(tree_step(tree_head, (int32_t)i), bt::node_at(i)) << i;
        TreeNode* found = nullptr;
        EXPECT_EQ(tree_seek_back(tree_tail, SEEK_LOWER, 1, &found), 299);
        EXPECT_EQ(tree_lost_entries(), 0);
        EXPECT_EQ(save_tree_file(), 1);
    }
}

}  // namespace
