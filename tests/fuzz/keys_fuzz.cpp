// The terminal key decoder of the Linux target.
//
// Input: byte 0 chooses the options (bit 0: Latin-1 instead of UTF-8; bit 1:
// a set of terminfo key strings, as a terminal's own description gives
// them); the rest are the bytes the terminal sends. Checked: every decoding
// step takes at least one and at most the remaining bytes once no more can
// come; and the keys do not depend on how the bytes arrive: fed one byte at a
// time, as a slow terminal or a pipe gives them, they decode to the same keys
// as all at once.
#include <string>
#include <vector>

#include "../../platform/linux/terminal/terminal_keys.h"
#include "fuzz_check.h"

namespace {

KeyOptions options_of(uint8_t flags) {
    KeyOptions o;
    o.utf8 = (flags & 1) == 0;
    if (flags & 2)
        o.strings = {{"\x1bOA", TK_UP},        {"\x1bOB", TK_DOWN},   {"\x1b[1~", TK_HOME},
                     {"\x1b[4~", TK_END},      {"\x1b[5~", TK_PGUP},  {"\x1b[6~", TK_PGDN},
                     {"\x1bOP", TK_F1},        {"\x1b[[A", TK_F1},    {"\x7f", 8},
                     {"\x1bOM", TK_KP_ENTER}, {"\x1b[Z", TK_BACKTAB}, {"\x1b", 27}};
    return o;
}

bool same(const KeyPress& a, const KeyPress& b) {
    return a.scan == b.scan && a.ch == b.ch && a.shift == b.shift;
}

// Decodes what the buffer holds as the keyboard reader does: while bytes
// may still follow, a sequence begun stays in the buffer; with final set,
// everything is decoded.
void decode_pending(std::vector<uint8_t>* buffer, bool final, const KeyOptions& o,
                    std::vector<KeyPress>* keys) {
    size_t at = 0;
    while (at < buffer->size()) {
        KeyPress k;
        bool got = false;
        const size_t left = buffer->size() - at;
        const size_t used = decode_key(buffer->data() + at, left, final, o, &k, &got);
        FUZZ_CHECK(used <= left, "a step takes no more than there is");
        if (final) FUZZ_CHECK(used >= 1, "once no more can come, every step takes a byte");
        if (used == 0) break;
        if (got) keys->push_back(k);
        at += used;
    }
    buffer->erase(buffer->begin(), buffer->begin() + (long)at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const KeyOptions o = options_of(data[0]);
    const std::vector<uint8_t> bytes(data + 1, data + size);

    std::vector<KeyPress> whole;
    std::vector<uint8_t> buffer = bytes;
    decode_pending(&buffer, false, o, &whole);
    decode_pending(&buffer, true, o, &whole);

    std::vector<KeyPress> trickled;
    buffer.clear();
    for (uint8_t b : bytes) {
        buffer.push_back(b);
        decode_pending(&buffer, false, o, &trickled);
    }
    decode_pending(&buffer, true, o, &trickled);

    FUZZ_CHECK(whole.size() == trickled.size(), "as many keys byte by byte as at once");
    for (size_t i = 0; i < whole.size(); i++)
        FUZZ_CHECK(same(whole[i], trickled[i]), "the same keys byte by byte as at once");

    const std::vector<KeyPress> listed = decode_keys(std::string(bytes.begin(), bytes.end()), o);
    FUZZ_CHECK(listed.size() <= bytes.size(), "no more keys than bytes");
    return 0;
}
