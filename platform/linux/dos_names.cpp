// DOS names for host names.
#include "dos_names.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? (uint8_t)(c - 'a' + 'A') : c; }

// 32-bit FNV-1a of the host name, then the salt, finished with a full
// avalanche so that neighbouring salts give unrelated aliases.
uint32_t name_hash(const char* s, size_t len, unsigned salt) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < len; i++) {
        h ^= (uint8_t)s[i];
        h *= 16777619u;
    }
    h ^= salt * 0x9E3779B1u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Appends up to max legal characters of s[0..len), upper-cased.
size_t put_legal(char* out, size_t at, const char* s, size_t len, size_t max) {
    size_t taken = 0;
    for (size_t i = 0; i < len && taken < max; i++) {
        uint8_t c = upper((uint8_t)s[i]);
        if (c != '~' && dos_legal_char(c)) {
            out[at++] = (char)c;
            taken++;
        }
    }
    return at;
}

size_t put_hash(char* out, size_t at, const char* host, size_t len, unsigned salt) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    uint32_t h = name_hash(host, len, salt);
    out[at++] = '~';
    for (int i = 0; i < 4; i++) {
        out[at++] = digits[h & 31];
        h >>= 5;
    }
    return at;
}

// A dot name's real form: the dot and 1..8 legal characters, no extension.
bool dot_short_form(const char* host, size_t len, char out[DOS_NAME_SIZE]) {
    if (len < 2 || len > 9) return false;
    out[0] = '.';
    for (size_t i = 1; i < len; i++) {
        uint8_t c = upper((uint8_t)host[i]);
        if (!dos_legal_char(c)) return false;
        out[i] = (char)c;
    }
    out[len] = 0;
    return true;
}

bool glob(const char* p, const char* n) {
    for (;;) {
        if (*p == 0) return *n == 0;
        if (*p == '*') {
            while (*p == '*') p++;
            if (*p == 0) return true;
            for (; *n != 0; n++)
                if (glob(p, n)) return true;
            return glob(p, n);
        }
        if (*n == 0) return false;
        if (*p != '?' && upper((uint8_t)*p) != upper((uint8_t)*n)) return false;
        p++;
        n++;
    }
}

}  // namespace

bool dos_legal_char(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool dos_short_form(const char* host, size_t len, char out[DOS_NAME_SIZE]) {
    if (len == 0 || len > 12 || host[0] == '.') return false;
    size_t stem = 0, ext = 0;
    bool dot = false;
    for (size_t i = 0; i < len; i++) {
        uint8_t c = (uint8_t)host[i];
        if (c == '.') {
            if (dot) return false;
            dot = true;
            out[i] = '.';
            continue;
        }
        if (!dos_legal_char(c)) return false;
        if (dot) ext++; else stem++;
        out[i] = (char)upper(c);
    }
    if (stem > 8 || (dot && (ext == 0 || ext > 3))) return false;
    out[len] = 0;
    return true;
}

void dos_alias(const char* host, size_t len, unsigned salt, char out[DOS_NAME_SIZE]) {
    size_t at = 0;
    if (len > 0 && host[0] == '.') {
        out[at++] = '.';
        at = put_legal(out, at, host + 1, len - 1, 3);
        at = put_hash(out, at, host, len, salt);
        out[at] = 0;
        return;
    }
    size_t stem = len;
    for (size_t i = len; i > 1; i--)
        if (host[i - 1] == '.') {
            stem = i - 1;
            break;
        }
    at = put_legal(out, at, host, stem, 3);
    at = put_hash(out, at, host, len, salt);
    if (stem < len) {
        size_t mark = at;
        out[at++] = '.';
        at = put_legal(out, at, host + stem + 1, len - stem - 1, 3);
        if (at == mark + 1) at = mark;  // no legal character in the extension
    }
    out[at] = 0;
}

unsigned dos_candidate(const char* host, size_t len, unsigned k, char out[DOS_NAME_SIZE]) {
    bool real = (len > 0 && host[0] == '.') ? dot_short_form(host, len, out)
                                            : dos_short_form(host, len, out);
    if (real) {
        if (k == 0) return 0;
        k--;
    }
    dos_alias(host, len, k, out);
    return k + 1;
}

bool dos_upper_component(const char* s, size_t len, char out[DOS_NAME_SIZE]) {
    if (len >= DOS_NAME_SIZE) return false;
    for (size_t i = 0; i < len; i++) out[i] = (char)upper((uint8_t)s[i]);
    out[len] = 0;
    return true;
}

bool dos_pattern_match(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0) return true;
    if (glob(pattern, name)) return true;
    // "NAME.*" also takes "NAME" without an extension, as DOS does.
    size_t n = std::strlen(pattern);
    if (n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*' && std::strchr(name, '.') == nullptr) {
        char stem[DOS_NAME_SIZE + 2];
        if (n - 2 >= sizeof stem) return false;
        std::memcpy(stem, pattern, n - 2);
        stem[n - 2] = 0;
        return glob(stem, name);
    }
    return false;
}

void dos_assign_names(const char* const* hosts, const size_t* lens, size_t count,
                      char (*names)[DOS_NAME_SIZE]) {
    // Kept between calls: a disk walk names thousands of directories, in
    // more than one thread.
    thread_local std::vector<unsigned> cand, rank;
    thread_local std::vector<uint32_t> order;
    cand.assign(count, 0);
    rank.resize(count);
    order.resize(count);
    for (size_t i = 0; i < count; i++) {
        rank[i] = dos_candidate(hosts[i], lens[i], 0, names[i]);
        order[i] = (uint32_t)i;
    }
    auto before = [&](uint32_t a, uint32_t b) {
        int c = std::strcmp(names[a], names[b]);
        if (c != 0) return c < 0;
        if (rank[a] != rank[b]) return rank[a] < rank[b];
        int h = std::memcmp(hosts[a], hosts[b], std::min(lens[a], lens[b]));
        return h != 0 ? h < 0 : lens[a] < lens[b];
    };
    // Each round moves every loser of a shared name on to its next
    // candidate; the hash makes a second round rare and a third rarer still.
    // Walking the sorted order backwards changes order[i] only after it was
    // compared with order[i + 1], so every holder after the first moves.
    for (bool moved = true; moved;) {
        std::sort(order.begin(), order.end(), before);
        moved = false;
        for (size_t i = count; i-- > 1;) {
            uint32_t a = order[i - 1], b = order[i];
            if (std::strcmp(names[a], names[b]) != 0) continue;
            cand[b]++;
            rank[b] = dos_candidate(hosts[b], lens[b], cand[b], names[b]);
            moved = true;
        }
    }
}
