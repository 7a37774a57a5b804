// The tree-file loader, then a browse of what it loaded, on the test machine.
//
// Input: byte 0 holds the number of keys (low five bits) and whether the
// session ends with Enter rather than Esc (bit 7); that many key bytes follow,
// each picking a key; the rest is the tree file. Checked: a loaded list has
// consistent links and names of at most 12 characters ended within their
// field; while browsing, the highlighted entry lies cur_row - 2 entries after
// the top entry, the title line and the key bar are never drawn over and
// every scroll stays inside the tree window (rows 2..23); at the end every
// block is freed and every file closed.
#include <string.h>

#include <string>
#include <vector>

#include "../../browser/browser.h"
#include "../../platform/test/testplat.h"
#include "../support/fresh.h"
#include "fuzz_check.h"

namespace {

struct Key {
    uint8_t scan, ch;
};
const Key kKeys[] = {
    {80, 0},    {72, 0},     {75, 0},    {77, 0},    {57, ' '},  {73, 0},    {81, 0},
    {59, 0},    {0x1E, 'a'}, {0x1E, 'Z'}, {0x1E, '1'}, {0x1E, '.'}, {0x1E, '\\'}, {0x1E, '~'},
    {0xE0, 13}, {0x0E, 8},   {79, 0},    {71, 0},    {0x48, 0xE0}, {0x1E, 0xE4},
};
const size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
const char kTreeFile[] = "C:\\TREEBASE.QVD";

void check_list() {
    FUZZ_CHECK(tree_head == nullptr || tree_head->prev == nullptr, "head has no prev");
    const TreeNode* last = nullptr;
    for (const TreeNode* n = tree_head; n != nullptr; n = n->next) {
        FUZZ_CHECK(n->prev == last, "prev is the entry before");
        if (n->name[NAME_IN_ENTRY] == 0)
            FUZZ_CHECK(memchr(n->name, 0, sizeof n->name) != nullptr, "name ended within its field");
        FUZZ_CHECK(strlen(tree_name(n)) < NAME_FIELD, "name of at most NAME_FIELD - 1 bytes");
        last = n;
    }
    FUZZ_CHECK(tree_tail == last, "tail is the last entry");
}

std::string row(int y) { return tp::row_text(y); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t keys = size > 0 ? (data[0] & 31u) : 0;
    const bool enter = size > 0 && (data[0] & 0x80) != 0;
    if (size < 1 + keys) return 0;
    const std::string file((const char*)data + 1 + keys, size - 1 - keys);

    // The loader alone.
    fresh_program();
    tp::add_file(kTreeFile, file);
    if (load_tree_file() == 1) {
        FUZZ_CHECK(tree_head != nullptr && tree_head->level == 0, "a loaded tree starts at its root");
        check_list();
    } else {
        FUZZ_CHECK(tree_head == nullptr && tree_tail == nullptr, "a failed load leaves the list alone");
    }
    tree_free();
    FUZZ_CHECK(tp::heap_blocks == 0 && tp::open_handles() == 0, "the loader leaves nothing behind");

    // A whole session over the same file.
    fresh_program();
    tp::add_dir("C:\\SUB");
    tp::add_file(kTreeFile, file);
    for (size_t i = 0; i < keys; i++) {
        const Key& k = kKeys[data[1 + i] % kKeyCount];
        tp::push_key(k.scan, k.ch);
    }
    tp::push_key(enter ? 28 : 1, enter ? 13 : 27);
    std::string title, key_bar;
    bool first = true;
    tp::on_key_wait = [&] {
        if (first) {
            check_list();
            FUZZ_CHECK(tp::row_text(1, 5, 36) == "QV Change Directory Manager V1.5", "the banner");
            FUZZ_CHECK(tp::row_text(25, 1, 8) == " F1 Help", "the key bar");
            title = row(1);
            key_bar = row(25);
            first = false;
        }
        FUZZ_CHECK(row(1) == title && row(25) == key_bar, "title line and key bar untouched");
        FUZZ_CHECK(tp::cell_char(79, 24) == ']' && tp::cell_char(80, 24) == ' ',
                   "the search field's end and the last column of the status row untouched");
        FUZZ_CHECK(cur_row >= 2 && cur_row <= 23, "the bar on a window row");
        const TreeNode* at = top_node;
        for (int i = 2; i < cur_row && at != nullptr; i++) at = at->next;
        FUZZ_CHECK(at != nullptr && at == cur_node, "cur_node is cur_row - 2 entries after top_node");
        for (const tp::BiosCall& call : tp::bios_calls) {
            const uint8_t ah = reg_hi(call.in.ax);
            if (call.interrupt != 0x10 || (ah != 6 && ah != 7)) continue;
            const uint8_t top = reg_hi(call.in.cx), left = reg_lo(call.in.cx);
            const uint8_t bottom = reg_hi(call.in.dx), right = reg_lo(call.in.dx);
            FUZZ_CHECK(top >= 1 && bottom <= 22 && top <= bottom && left <= right && right <= 79,
                       "scrolls stay inside the tree window");
        }
        tp::bios_calls.clear();
    };
    FUZZ_CHECK(qv_main() == 0, "the program ends normally");
    tp::on_key_wait = nullptr;
    FUZZ_CHECK(tp::heap_blocks == 0, "every block freed");
    FUZZ_CHECK(tp::open_handles() == 0, "every file closed");
    const std::string after = tp::cwd_of('C');
    FUZZ_CHECK(after == "C:\\" || after == "C:\\SUB" || tp::is_dir(after), "ends in a directory");
    return 0;
}
