// The tree list: appending, freeing, clearing and the last-child flags.
#include <gtest/gtest.h>

#include <cstring>

#include "../../browser/browser.h"
#include "../../platform/test/testplat.h"
#include "../support/fresh.h"
#include "tree_support.h"

namespace {

class TreeListTest : public ::testing::Test {
protected:
    void SetUp() override { fresh_program(); }
};

TEST_F(TreeListTest, AppendLinksEntriesInBothDirections) {
    ASSERT_TRUE(ts::build({{0, "\\"}, {1, "A"}, {2, "B"}}));
    TreeNode* root = tree_head;
    ASSERT_NE(root, nullptr);
    TreeNode* a = root->next;
    ASSERT_NE(a, nullptr);
    TreeNode* b = a->next;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(tree_tail, b);
    EXPECT_EQ(root->prev, nullptr);
    EXPECT_EQ(a->prev, root);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(ts::list(), (ts::Tree{{0, "\\"}, {1, "A"}, {2, "B"}}));
    EXPECT_EQ(tp::heap_blocks, 3);
}

TEST_F(TreeListTest, RootAloneIsHeadAndTailAndLastAtItsLevel) {
    ASSERT_TRUE(ts::build({{0, "\\"}}));
    EXPECT_EQ(tree_head, tree_tail);
    EXPECT_EQ(tree_head->prev, nullptr);
    EXPECT_EQ(tree_head->next, nullptr);
    mark_last_children();
    EXPECT_EQ(tree_head->last_at_level, 1);
}

TEST_F(TreeListTest, AppendWithoutMemoryLeavesTheListUnchanged) {
    ASSERT_TRUE(ts::build({{0, "\\"}, {1, "A"}}));
    tp::heap_fail_after = 0;
    EXPECT_EQ(tree_append(1, "B"), 0);
    EXPECT_EQ(ts::list(), (ts::Tree{{0, "\\"}, {1, "A"}}));
    EXPECT_EQ(tree_tail->next, nullptr);
    EXPECT_EQ(tp::heap_blocks, 2);
}

// A name is kept whole up to the longest a name of the target has; one
// longer is cut to that, and the entry keeps its place so that its subtree
// stays under it. Names of up to 12 bytes lie in the entry; a longer one in
// the list's name blocks, which tree_free gives back.
TEST_F(TreeListTest, NamesAreKeptWholeAndTerminated) {
    struct Case {
        std::string given, stored;
        long blocks;  // heap blocks: the entry, and a name block for a long name
    } cases[] = {
        {"", "", 1},
        {"A", "A", 1},
        {"LONGNAME.EXT", "LONGNAME.EXT", 1},
        {"LONGNAME.EXTX", "LONGNAME.EXTX", 2},
        {std::string(40, 'N'), std::string(40, 'N'), 2},
        {std::string(255, 'M'), std::string(255, 'M'), 2},
        {std::string(300, 'L'), std::string(255, 'L'), 2},
        {"Jazz Classics", "Jazz Classics", 2},
    };
    for (const Case& c : cases) {
        fresh_program();
        ASSERT_EQ(tree_append(7, c.given.c_str()), 1) << c.given;
        EXPECT_EQ(std::string(tree_name(tree_tail)), c.stored) << c.given;
        EXPECT_EQ(tree_tail->level, 7) << c.given;
        EXPECT_EQ(tp::heap_blocks, c.blocks) << c.given;
        tree_free();
        EXPECT_EQ(tp::heap_blocks, 0) << c.given;
    }
}

// Long names share name blocks: thousands of them take a few blocks, not a
// cell each, and each keeps its own bytes.
TEST_F(TreeListTest, LongNamesShareNameBlocks) {
    fresh_program();
    const int count = 2000;
    for (int i = 0; i < count; i++)
        ASSERT_EQ(tree_append(1, ("a long directory name " + std::to_string(i)).c_str()), 1);
    EXPECT_LT(tp::heap_blocks, count + count / 100);
    int i = 0;
    for (const TreeNode* n = tree_head; n; n = n->next, i++)
        EXPECT_EQ(std::string(tree_name(n)), "a long directory name " + std::to_string(i));
    tree_free();
    EXPECT_EQ(tp::heap_blocks, 0);
}

// A name in a field (a tree file's record, a directory search's record) of
// up to 12 bytes is copied without looking for its end: the stored name must
// be the same as tree_append stores, with nothing of the field after it,
// wherever the zero byte lies, whatever follows it, for bytes of any value.
// A longer name is stored as tree_append stores it.
TEST_F(TreeListTest, NamesFromFieldsAreStoredAsAppendStoresThem) {
    const char* fields[] = {
        "\0xxxxxxxxxxxx",           // empty, bytes after the zero
        "A\0BCDEFGHIJKL",
        "ABCDEFG\0HIJKL",           // the zero at the end of the first word
        "ABCDEFGH\0IJKL",           // at the start of the second
        "LONGNAME.EXT\0x",          // twelve, then the field's own zero
        "LONGNAME.EXTX",            // thirteen: a long name
        "\x80\xFF\x01\x7F\xE9.\x81\0\xFF\xFF\xFF\xFF\xFF",
        "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\0\x01",
        "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0\xFF\xFF\xFF\xFF",
    };
    for (const char* given : fields) {
        char field[14];
        std::memcpy(field, given, sizeof field);  // every string above has 14 bytes or more
        fresh_program();
        ASSERT_EQ(tree_append(3, field), 1);
        ASSERT_EQ(tree_append_field(4, field), 1);
        const TreeNode* plain = tree_head;
        const TreeNode* from_field = tree_tail;
        std::string want(tree_name(plain));
        EXPECT_EQ(std::string(tree_name(from_field)), want) << want;
        EXPECT_EQ(from_field->level, 4);
        EXPECT_EQ(from_field->prev, plain);
        if (want.size() <= NAME_IN_ENTRY) {
            for (size_t i = want.size(); i < sizeof from_field->name; i++)
                EXPECT_EQ(from_field->name[i], 0) << want << " byte " << i;
        }
    }
}

TEST_F(TreeListTest, FreeReleasesEveryCellAndANewListCanStart) {
    ASSERT_TRUE(ts::build(ts::generated_tree(50)));
    EXPECT_EQ(tp::heap_blocks, 50);
    tree_free();
    EXPECT_EQ(tree_head, nullptr);
    EXPECT_EQ(tree_tail, nullptr);
    EXPECT_EQ(tp::heap_blocks, 0);
    tree_free();  // on an empty list: nothing to do
    EXPECT_EQ(tp::heap_blocks, 0);

    ASSERT_EQ(tree_append(0, "\\"), 1);
    EXPECT_EQ(tree_head, tree_tail);
    EXPECT_EQ(tree_head->prev, nullptr);
    EXPECT_EQ(ts::list(), (ts::Tree{{0, "\\"}}));
}

TEST_F(TreeListTest, ClearAlsoEmptiesTheOpenLevelsAndThePathChain) {
    ASSERT_TRUE(ts::build({{0, "\\"}, {1, "A"}, {1, "B"}}));
    open_level_add(1);
    open_level_add(3);
    path_chain_push("A");
    path_chain_push("C:");
    ASSERT_NE(open_levels, nullptr);
    ASSERT_NE(path_chain, nullptr);
    ASSERT_EQ(tp::heap_blocks, 7);

    tree_clear();
    EXPECT_EQ(tree_head, nullptr);
    EXPECT_EQ(tree_tail, nullptr);
    EXPECT_EQ(open_levels, nullptr);
    EXPECT_EQ(path_chain, nullptr);
    EXPECT_EQ(tp::heap_blocks, 0);

    tree_clear();  // empty lists stay empty
    EXPECT_EQ(tree_head, nullptr);
    EXPECT_EQ(tp::heap_blocks, 0);
}

TEST_F(TreeListTest, MarkLastChildrenFlagsTheLastChildOfEachParent) {
    struct Case {
        std::vector<unsigned> levels;
        std::vector<int> flags;
    } cases[] = {
        {{0}, {1}},
        {{0, 1, 2, 1}, {1, 0, 1, 1}},
        {{0, 1, 2, 2, 1, 2}, {1, 0, 0, 1, 1, 1}},
        {{0, 1, 1, 1}, {1, 0, 0, 1}},
        {{0, 1, 2, 3, 1}, {1, 0, 1, 1, 1}},
        {{0, 1, 2, 3, 2, 1, 2}, {1, 0, 0, 1, 1, 1, 1}},
        // Levels above 255 compare as 16-bit numbers.
        {{0, 1, 300, 256, 300, 1}, {1, 0, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        fresh_program();
        for (unsigned level : c.levels) ASSERT_EQ(tree_append((uint16_t)level, "X"), 1);
        // Flags that mark_last_children must overwrite.
        for (TreeNode* n = tree_head; n; n = n->next) n->last_at_level = 7;
        mark_last_children();
        std::vector<int> got;
        for (TreeNode* n = tree_head; n; n = n->next) got.push_back(n->last_at_level);
        EXPECT_EQ(got, c.flags) << ::testing::PrintToString(c.levels);
    }
}

TEST_F(TreeListTest, IsLastAtLevelLooksForASiblingBeforeTheSubtreeEnds) {
    ASSERT_TRUE(ts::build({{0, "\\"}, {1, "A"}, {2, "A1"}, {2, "A2"}, {1, "B"}}));
    TreeNode* a = tree_head->next;
    TreeNode* a1 = a->next;
    TreeNode* a2 = a1->next;
    TreeNode* b = a2->next;
    EXPECT_EQ(is_last_at_level(nullptr, 3), 1);  // the end of the list
    EXPECT_EQ(is_last_at_level(a2, 2), 0);       // a sibling comes first
    EXPECT_EQ(is_last_at_level(b, 2), 1);        // a shallower entry comes first
    EXPECT_EQ(is_last_at_level(a1, 1), 0);       // B follows A's subtree
    EXPECT_EQ(is_last_at_level(a, 0), 1);        // nothing but deeper entries
}

}  // namespace

namespace {

// A long name's block or its entry's cell that cannot be had leaves the
// entry out, notes the loss and keeps the list as it was; tree_free gives
// back every block, a block kept for later names included.
TEST(TreeListLongNames, AppendWithoutMemoryForALongNameLeavesTheListUnchanged) {
    for (long fail_after : {0L, 1L}) {
        SCOPED_TRACE(fail_after == 0 ? "no name block" : "no cell");
        fresh_program();
        ASSERT_EQ(tree_append(0, "\\"), 1);
        tp::heap_fail_after = fail_after;
        EXPECT_EQ(tree_append(1, "a name longer than twelve bytes"), 0);
        tp::heap_fail_after = -1;
        EXPECT_EQ(tree_head, tree_tail);
        EXPECT_EQ(tree_lost_entries(), 1);
        tree_free();
        EXPECT_EQ(tp::heap_blocks, 0);
    }
}

}  // namespace
