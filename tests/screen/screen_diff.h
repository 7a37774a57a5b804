// Tools for the screen tests: a snapshot of screen memory and the set of
// cells that changed since, so a test states every cell a drawing touched
// and that nothing else moved.
#ifndef QV_TESTS_SCREEN_DIFF_H
#define QV_TESTS_SCREEN_DIFF_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "../../platform/test/testplat.h"
#include "../../screen/screen.h"
#include "../support/fresh.h"

namespace screen_test {

// (x, y) -> (character, attribute), both as ints so failures print numbers.
using Cells = std::map<std::pair<int, int>, std::pair<int, int>>;

inline std::vector<uint8_t> snapshot() {
    return std::vector<uint8_t>(tp::screen(), tp::screen() + 4000);
}

inline Cells changed_since(const std::vector<uint8_t>& before) {
    Cells out;
    const uint8_t* now = tp::screen();
    for (int i = 0; i < 2000; i++) {
        if (now[i * 2] != before[i * 2] || now[i * 2 + 1] != before[i * 2 + 1]) {
            out[{i % 80 + 1, i / 80 + 1}] = {now[i * 2], now[i * 2 + 1]};
        }
    }
    return out;
}

// Adds n cells from (x, y) on, running linearly across row ends.
inline void add_run(Cells& cells, int x, int y, int n, int ch, int attr) {
    int cell = (y - 1) * 80 + (x - 1);
    for (int i = 0; i < n; i++, cell++) cells[{cell % 80 + 1, cell / 80 + 1}] = {ch, attr};
}

// Adds the characters of text from (x, y) on, all in one attribute.
inline void add_text(Cells& cells, int x, int y, const char* text, int attr) {
    int cell = (y - 1) * 80 + (x - 1);
    for (; *text; text++, cell++) cells[{cell % 80 + 1, cell / 80 + 1}] = {uint8_t(*text), attr};
}

// Adds the cells of a rectangle.
inline void add_rect(Cells& cells, int x1, int y1, int x2, int y2, int ch, int attr) {
    for (int y = y1; y <= y2; y++) add_run(cells, x1, y, x2 - x1 + 1, ch, attr);
}

// A fresh program with its screen found, every cell scribbled over (character
// FAh, attribute 5Ah), no BIOS calls yet, and that screen kept in before.
class ScreenDiffTest : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program();
        detect_video();
        tp::scribble_screen();
        tp::bios_calls.clear();
        before = snapshot();
    }
    Cells changes() const { return changed_since(before); }
    std::vector<uint8_t> before;
};

}  // namespace screen_test

#endif
