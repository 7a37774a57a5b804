// The last-child flags of a whole list, set in one pass, against
// is_last_at_level asked for every entry: random trees as the scan and the
// tree file make them, and level sequences no tree has (jumps down by many
// levels, levels near 65535, a head deeper than what follows).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../../platform/test/testplat.h"
#include "../support/fresh.h"
#include "tree_support.h"

namespace {

class LastChildrenTest : public ::testing::Test {
protected:
    void SetUp() override { fresh_program(); }
};

// Builds the list, marks it and compares every flag with the walk of
// is_last_at_level; the list is freed again.
void expect_same_flags(const std::vector<uint16_t>& levels, const char* what) {
    for (uint16_t level : levels) ASSERT_EQ(tree_append(level, "X"), 1);
    for (TreeNode* n = tree_head; n; n = n->next) n->last_at_level = 7;
    mark_last_children();
    size_t at = 0;
    for (TreeNode* n = tree_head; n; n = n->next, at++) {
        ASSERT_EQ(n->last_at_level, is_last_at_level(n->next, n->level))
            << what << ": entry " << at << " of " << ::testing::PrintToString(levels);
    }
    EXPECT_EQ(at, levels.size());
    tree_free();
}

// A tree in pre-order: each entry at most one level below the one before.
std::vector<uint16_t> random_tree(std::mt19937& rng, size_t count, unsigned deepest) {
    std::vector<uint16_t> levels{0};
    while (levels.size() < count) {
        unsigned last = levels.back();
        unsigned level = std::uniform_int_distribution<unsigned>(1, last + 1)(rng);
        if (level > deepest) level = deepest;
        levels.push_back((uint16_t)level);
    }
    return levels;
}

// Any levels at all, drawn from a few values.
std::vector<uint16_t> random_levels(std::mt19937& rng, size_t count, const std::vector<uint16_t>& from) {
    std::vector<uint16_t> levels;
    std::uniform_int_distribution<size_t> pick(0, from.size() - 1);
    while (levels.size() < count) levels.push_back(from[pick(rng)]);
    return levels;
}

TEST_F(LastChildrenTest, OnePassGivesTheFlagsOfTheWalkForRandomTrees) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 400; round++) {
        size_t count = std::uniform_int_distribution<size_t>(1, round < 200 ? 12 : 3000)(rng);
        unsigned deepest = round % 3 == 0 ? 3 : round % 3 == 1 ? 12 : 200;
        expect_same_flags(random_tree(rng, count, deepest), "tree");
    }
}

TEST_F(LastChildrenTest, OnePassGivesTheFlagsOfTheWalkForAnyLevels) {
    // Lists run one after another: what one call leaves must not reach the
    // next, even where a list starts deep and ends shallow.
    std::mt19937 rng(77);
    const std::vector<std::vector<uint16_t>> alphabets = {
        {0, 1, 2},
        {0, 1, 2, 3, 4, 5, 6, 7},
        {0, 31, 32, 33, 63, 64, 65},        // either side of the bitset's words
        {0, 1, 255, 256, 4000, 65534, 65535},
        {65535, 65534, 0},
    };
    for (int round = 0; round < 600; round++) {
        const std::vector<uint16_t>& from = alphabets[round % alphabets.size()];
        size_t count = std::uniform_int_distribution<size_t>(1, round < 300 ? 10 : 800)(rng);
        expect_same_flags(random_levels(rng, count, from), "levels");
    }
}

TEST_F(LastChildrenTest, ListsThatEndOrStartAtTheDeepestLevels) {
    const struct {
        const char* what;
        std::vector<uint16_t> levels;
    } cases[] = {
        {"a chain down to the deepest level", {0, 1, 65535}},
        {"the deepest level twice", {0, 65535, 65535, 1}},
        {"back from the deepest level to the root's", {65535, 0, 65535, 0}},
        {"a head deeper than all after it", {9, 3, 5, 3, 0}},
        {"a root alone", {0}},
        {"a head of the deepest level alone", {65535}},
    };
    // Twice each, so that what one list leaves behind would show in the next.
    for (int round = 0; round < 2; round++)
        for (const auto& c : cases) expect_same_flags(c.levels, c.what);
}

}  // namespace
