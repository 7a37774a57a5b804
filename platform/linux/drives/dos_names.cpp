// Names of host directory entries in the DOS services.
#include "dos_names.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "../../common/dos_services.h"
#include "../cp437.h"

namespace {

// The characters of a tag: its first is a letter, so that no tag is all
// digits and none is spelled like the upper-case tags of DOS names; the
// letters that read like digits or like each other (i, l, o, u) are left out.
const char kTagLetters[] = "abcdefghjkmnpqrstvwxyz";
const char kTagChars[] = "0123456789abcdefghjkmnpqrstvwxyz";
enum {
    TAG_LETTERS = sizeof kTagLetters - 1,
    TAG_CHARS = sizeof kTagChars - 1,
    TAG_LENGTH = 4,
    // "~" and the tag.
    SHORT_SUFFIX = 1 + TAG_LENGTH,
    SHORT_PREFIX_MAX = DOS_NAME_CELLS - SHORT_SUFFIX
};

// A cell a name may hold: not a control byte, and none of the separators,
// the drive colon or the wildcards.
bool name_cell(int c) {
    return c >= 0x20 && c != 0x7F && c != '\\' && c != '/' && c != ':' && c != '*' && c != '?';
}

// The code page 437 cell of the UTF-8 character at s[at..len), with its length
// in bytes; -1 when the bytes there are not one valid character, or one
// without a cell a name may hold.
int next_cell(const char* s, size_t len, size_t at, size_t* used) {
    uint32_t code;
    int n = utf8_decode((const uint8_t*)s + at, len - at, &code);
    if (n <= 0) return -1;
    *used = (size_t)n;
    int cell = cp437_from_unicode(code);
    return cell >= 0 && name_cell(cell) ? cell : -1;
}

// Copies the cells of host's first characters into out, as many as fit
// before max cells; returns how many. *whole tells whether that was all of
// the name.
size_t leading_cells(const char* host, size_t len, size_t max, char* out, bool* whole) {
    size_t at = 0, cells = 0;
    while (at < len && cells < max) {
        size_t used;
        int cell = next_cell(host, len, at, &used);
        if (cell < 0) break;
        out[cells++] = (char)cell;
        at += used;
    }
    *whole = at == len;
    return cells;
}

// 32-bit FNV-1a of the host name, then the salt, finished with a full
// avalanche so that neighbouring salts give unrelated tags.
uint32_t name_hash(const char* s, size_t len, unsigned salt) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < len; i++) {
        h ^= (uint8_t)s[i];
        h *= 16777619u;
    }
    h ^= (salt + 1) * 0x9E3779B1u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

bool dos_legal_char(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

}  // namespace

bool dos_spelled_name(const char* host, size_t len, char out[DOS_NAME_SIZE]) {
    bool whole;
    size_t cells = leading_cells(host, len, DOS_NAME_CELLS, out, &whole);
    out[cells] = 0;
    return whole && cells > 0 && !dos_is_shortened(out);
}

void dos_shortened_name(const char* host, size_t len, unsigned salt, char out[DOS_NAME_SIZE]) {
    bool whole;
    size_t at = leading_cells(host, len, SHORT_PREFIX_MAX, out, &whole);
    uint32_t h = name_hash(host, len, salt);
    out[at++] = '~';
    out[at++] = kTagLetters[h % TAG_LETTERS];
    h /= TAG_LETTERS;
    for (int i = 1; i < TAG_LENGTH; i++) {
        out[at++] = kTagChars[h % TAG_CHARS];
        h /= TAG_CHARS;
    }
    out[at] = 0;
}

bool dos_is_shortened(const char* name) {
    size_t len = std::strlen(name);
    if (len < SHORT_SUFFIX) return false;
    const char* tag = name + len - TAG_LENGTH;
    if (tag[-1] != '~' || std::strchr(kTagLetters, tag[0]) == nullptr) return false;
    for (int i = 1; i < TAG_LENGTH; i++)
        if (std::strchr(kTagChars, tag[i]) == nullptr) return false;
    return true;
}

void dos_assign_names(const char* const* hosts, const size_t* lens, size_t count,
                      char (*names)[DOS_NAME_SIZE]) {
    // Most directories have no name to shorten, and then nothing is
    // allocated. (No thread_local buffers: glibc ends the program when it
    // has no memory to register their destructors.)
    std::vector<uint32_t> shortened;
    std::vector<unsigned> salt;
    for (size_t i = 0; i < count; i++) {
        if (dos_spelled_name(hosts[i], lens[i], names[i])) continue;
        if (salt.empty()) salt.resize(count, 0);
        dos_shortened_name(hosts[i], lens[i], 0, names[i]);
        shortened.push_back((uint32_t)i);
    }
    // Spelled names differ from each other (the spelling of a valid name is
    // its own) and from every shortened form, so only shortened forms can
    // clash. Each round moves every loser of a shared form on to its next
    // salt; the hash makes a second round rare and a third rarer still.
    // Walking the sorted order backwards changes order[i] only after it was
    // compared with order[i + 1], so every holder after the first moves.
    auto before = [&](uint32_t a, uint32_t b) {
        int c = std::strcmp(names[a], names[b]);
        if (c != 0) return c < 0;
        int h = std::memcmp(hosts[a], hosts[b], std::min(lens[a], lens[b]));
        return h != 0 ? h < 0 : lens[a] < lens[b];
    };
    for (bool moved = shortened.size() > 1; moved;) {
        std::sort(shortened.begin(), shortened.end(), before);
        moved = false;
        for (size_t i = shortened.size(); i-- > 1;) {
            uint32_t a = shortened[i - 1], b = shortened[i];
            if (std::strcmp(names[a], names[b]) != 0) continue;
            dos_shortened_name(hosts[b], lens[b], ++salt[b], names[b]);
            moved = true;
        }
    }
}

bool dos_same_ignoring_case(const char* a, const char* b) {
    for (;; a++, b++) {
        if (dos_upper((uint8_t)*a) != dos_upper((uint8_t)*b)) return false;
        if (*a == 0) return true;
    }
}

bool dos_is_83_name(const char* name) {
    size_t stem = 0, ext = 0;
    bool dot = false;
    for (const char* p = name; *p != 0; p++) {
        if (*p == '.') {
            if (dot) return false;
            dot = true;
        } else if (!dos_legal_char((uint8_t)*p)) {
            return false;
        } else if (dot) {
            ext++;
        } else {
            stem++;
        }
    }
    return stem >= 1 && stem <= 8 && (!dot || (ext >= 1 && ext <= 3));
}

bool dos_upper_component(const char* s, size_t len, char out[DOS_NAME_SIZE]) {
    if (len >= DOS_NAME_SIZE) return false;
    for (size_t i = 0; i < len; i++) out[i] = (char)dos_upper((uint8_t)s[i]);
    out[len] = 0;
    return true;
}
