// Names in the DOS services of the host drives: files named as DOS names
// them, the case of names, and the short forms earlier builds gave names.
#ifndef QV_LINUX_DOS_NAMES_H
#define QV_LINUX_DOS_NAMES_H

#include <stddef.h>
#include <stdint.h>

// A DOS name field: NAME.EXT, at most 12 characters, and a zero byte.
enum { DOS_NAME_SIZE = 13, DOS_NAME_CELLS = DOS_NAME_SIZE - 1 };

// True when the name ends in "~" and a tag of four characters (a letter,
// then three letters or digits, lower case, "Jazz Cl~wpkp"): the short form
// earlier builds gave a name that did not fit 12 cells.
bool dos_is_shortened(const char* name);

// True when a and b are the same name but for the case of the letters A..Z:
// how a name from a tree file written with upper-case names is matched.
bool dos_same_ignoring_case(const char* a, const char* b);

// True for a name a new file may be given: a valid 8.3 name (1..8 letters,
// digits or DOS punctuation, optionally a dot and 1..3 more), in upper case.
bool dos_is_83_name(const char* name);

// Upper-cases a DOS path component (ASCII letters) into out. False when it
// does not fit a name field.
bool dos_upper_component(const char* s, size_t len, char out[DOS_NAME_SIZE]);

#endif
