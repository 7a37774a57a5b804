// The names the DOS services give host directory entries: the name as the
// file system spells it when it fits a name field, else a shortened form;
// names compared without regard to case.
#ifndef QV_LINUX_DOS_NAMES_H
#define QV_LINUX_DOS_NAMES_H

#include <stddef.h>
#include <stdint.h>

// A name field: at most 12 cells of code page 437 and a zero byte.
enum { DOS_NAME_SIZE = 13, DOS_NAME_CELLS = DOS_NAME_SIZE - 1 };

// When the host name fits a name field, writes it into out as it is spelled,
// one code page 437 cell a character, and returns true ("Caf\xC3\xA9" ->
// "Caf\x82"). It fits when it is valid UTF-8 of at most 12 characters, each
// with a cell of its own and none of the bytes paths and searches give a
// meaning (control bytes, "\", "/", ":", "*", "?"), and when it is not
// spelled like a shortened form (see dos_is_shortened).
bool dos_spelled_name(const char* host, size_t len, char out[DOS_NAME_SIZE]);

// The shortened form of a host name for the salt: as many of the name's first
// characters as fit a name field (up to the first that does not, at most 7),
// then "~" and a tag of four characters made from a hash of the whole name
// and the salt: a letter, then three letters or digits, lower case
// ("Jazz Classics" -> "Jazz Cl~" and a tag). Depends on the name and the salt
// alone.
void dos_shortened_name(const char* host, size_t len, unsigned salt, char out[DOS_NAME_SIZE]);

// True when the name ends in "~" and a tag as dos_shortened_name makes it.
// No spelled name does, so a shortened form never stands for a sibling spelled
// that way.
bool dos_is_shortened(const char* name);

// Gives unique names to the entries of one directory. hosts[i] (lens[i]
// bytes) are the host names; names[i] receive the names. A name that fits is
// kept as spelled; the others get their shortened form with salt 0, and where
// two shortened forms are alike, the one of the host name that sorts first
// byte-wise keeps it while the other moves on to the next salt, until all
// differ. So the result depends on the set of host names, never on their order.
void dos_assign_names(const char* const* hosts, const size_t* lens, size_t count,
                      char (*names)[DOS_NAME_SIZE]);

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
