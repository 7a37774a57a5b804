// Names of host directory entries in the DOS services.
#include "dos_names.h"

#include <cstring>

#include "../../common/dos_services.h"

namespace {

// The characters of a tag earlier builds made: its first is a letter; the
// letters that read like digits or like each other (i, l, o, u) are left out.
const char TAG_LETTERS[] = "abcdefghjkmnpqrstvwxyz";
const char TAG_CHARS[] = "0123456789abcdefghjkmnpqrstvwxyz";
enum {
    TAG_LENGTH = 4,
    // "~" and the tag.
    SHORT_SUFFIX = 1 + TAG_LENGTH
};

bool dos_legal_char(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

}  // namespace

bool dos_is_shortened(const char* name) {
    size_t len = std::strlen(name);
    if (len < SHORT_SUFFIX || len > DOS_NAME_CELLS) return false;
    const char* tag = name + len - TAG_LENGTH;
    if (tag[-1] != '~' || std::strchr(TAG_LETTERS, tag[0]) == nullptr) return false;
    for (int i = 1; i < TAG_LENGTH; i++)
        if (std::strchr(TAG_CHARS, tag[i]) == nullptr) return false;
    return true;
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
