// The names of the tree store's own files in a drive's root, for the tree
// file's load and save and for a target that keeps those files elsewhere: the
// tree file, and the save's temporary files QVSAVE00.TMP ... QVSAVEZZ.TMP,
// whose two characters at TEMP_DIGITS_AT are base-36 digits (TEMP_DIGITS).
// The files are matched by these exact names only.
#ifndef QV_TREE_FILE_NAMES_H
#define QV_TREE_FILE_NAMES_H

#include "../base/strings.h"

// The tree file's path in the root; its name follows the backslash.
static const char TREE_FILE_PATH[] = "\\TREEBASE.QVD";
static const char* const TREE_FILE_NAME = TREE_FILE_PATH + 1;
// The first temporary file's name, and the digits the others take in turn.
static const char TEMP_NAME[] = "QVSAVE00.TMP";
static const char TEMP_DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
enum { TEMP_DIGITS_AT = 6, TEMP_DIGIT_COUNT = 2 };

// Whether name is the tree file's name, byte for byte.
inline bool is_tree_file_name(const char* name) { return str_eq(name, TREE_FILE_NAME) != 0; }

// Whether name is one of the temporary files' names, byte for byte but for
// the digits.
inline bool is_temp_file_name(const char* name) {
    for (int i = 0; TEMP_NAME[i] != 0 || name[i] != 0; i++) {
        if (i >= TEMP_DIGITS_AT && i < TEMP_DIGITS_AT + TEMP_DIGIT_COUNT) {
            bool digit = false;
            for (const char* d = TEMP_DIGITS; *d != 0 && !digit; d++) digit = name[i] == *d;
            if (!digit) return false;
        } else if (name[i] != TEMP_NAME[i]) {
            return false;
        }
    }
    return true;
}

#endif
