// The Linux target's text: the cells a name takes, and the quick search's
// keys and matches (utf8proc's simple case folding and NFD).
#include <string>

#include <gtest/gtest.h>

#include "../../platform/platform.h"

namespace {

int32_t cells_of(const std::string& text) {
    int32_t cells = 0;
    for (size_t at = 0; at < text.size();) {
        uint16_t width;
        at += plat_char_span(text.c_str() + at, &width);
        cells += width;
    }
    return cells;
}

std::string key_of(const std::string& text) {
    char key[NAME_KEY_MAX];
    int32_t n = plat_search_key(text.c_str(), (int32_t)text.size(), key, NAME_KEY_MAX);
    return std::string(key, (size_t)(n < NAME_KEY_MAX ? n : NAME_KEY_MAX));
}

bool begins(const std::string& name, const std::string& typed) {
    const std::string key = key_of(typed);
    return plat_name_begins(name.c_str(), key.data(), (int32_t)key.size()) == 1;
}

TEST(LinuxText, CellsOfNames) {
    const struct {
        std::string name;
        int32_t cells;
    } cases[] = {
        {"x", 1},
        {std::string(255, 'n'), 255},
        {"Taxes 2025", 10},
        {"\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", 4},                  // Фото
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", 5},          // ΣΟΦΊΑ
        {"\xE5\x86\x99\xE7\x9C\x9F", 4},                          // 写真: wide
        {"Re\xCC\x81sume\xCC\x81", 6},                            // marks join their letters
        {"Caf\xC3\xA9", 4},
        {"bad\xFFname", 3 + 4 + 4},                               // \xFF
        {"a\nb", 1 + 4 + 1},                                      // a control character as \x0a
        {"abc~wxyz", 8},
    };
    for (const auto& c : cases) EXPECT_EQ(cells_of(c.name), c.cells) << c.name;
    // A character and its marks are one span.
    uint16_t width;
    EXPECT_EQ(plat_char_span("e\xCC\x81\xCC\xA3x", &width), 5);
    EXPECT_EQ(width, 1);
}

TEST(LinuxText, SearchFindsNamesByTheirBeginningInEitherCaseAndForm) {
    const struct {
        std::string name, typed;
        bool found;
    } cases[] = {
        {"Taxes 2025", "taxes 2", true},
        {"Taxes 2025", "TAXES 2025", true},
        {"Taxes 2025", "Taxes  ", false},
        {"\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", "\xD1\x84\xD0\xBE", true},               // фо finds Фото
        {"\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", "\xD0\xA4\xD0\x9E\xD0\xA2", true},       // ФОТ
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86", true},  // σοφ finds ΣΟΦΊΑ
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", "\xCF\x82", true},               // final sigma too
        {"\xE5\x86\x99\xE7\x9C\x9F", "\xE5\x86\x99", true},                           // 写
        {"\xE5\x86\x99\xE7\x9C\x9F", "\xE7\x9C\x9F", false},
        {"Re\xCC\x81sume\xCC\x81", "r\xC3\xA9", true},                                // é composed finds it decomposed
        {"R\xC3\xA9sum\xC3\xA9", "re\xCC\x81", true},                                 // and the other way round
        {"Re\xCC\x81sume\xCC\x81", "re", false},                                      // e is not é
        {"Caf\xC3\xA9", "CAF\xC3\x89", true},                                         // É
        {"Caf\xC3\xA9", "cafe", false},
        {"bad\xFFname", "bad", true},
        {"bad\xFFname", "BAD\\XFF", true},                                            // as it is shown
        {"bad\xFFname", "bad\\x", true},                                              // typed so far
        {"bad\xFFname", "bad\\xfe", false},
        {"abc~wxyz", "ABC~W", true},
        {std::string(255, 'n'), std::string(255, 'N'), true},
        {"x", "xy", false},
    };
    for (const auto& c : cases) EXPECT_EQ(begins(c.name, c.typed), c.found) << c.name << " / " << c.typed;
}

// The bytes whose key the table gives: ASCII letters folded, every other
// printable ASCII byte itself; beyond ASCII and the controls the full key
// has to tell.
TEST(LinuxText, KeyBytes) {
    const uint8_t* k = plat_key_bytes();
    EXPECT_EQ(k[(uint8_t)'A'], 'a');
    EXPECT_EQ(k[(uint8_t)'z'], 'z');
    EXPECT_EQ(k[(uint8_t)' '], ' ');
    EXPECT_EQ(k[(uint8_t)'~'], '~');
    EXPECT_EQ(k[0xD0], 0);
    EXPECT_EQ(k[0x0A], 0);
    for (int b = 0x20; b < 0x7F; b++) EXPECT_EQ(key_of(std::string(1, (char)b)), std::string(1, (char)k[b])) << b;
}

TEST(LinuxText, NamesThatMayBeOfAnEarlierBuild) {
    for (const char* n : {"Jazz Cl~wpkp", "~xz0t", "abc~wxyz", "Caf\x82"}) EXPECT_EQ(plat_name_maybe_old_form(n), 1) << n;
    for (const char* n : {"Jazz Classics", "Caf\xC3\xA9", "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", "plain"})
        EXPECT_EQ(plat_name_maybe_old_form(n), 0) << n;
}

}  // namespace
