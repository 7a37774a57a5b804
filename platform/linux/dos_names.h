// DOS names for host names: the 8.3 form a host directory entry is shown by,
// the alias of a name that has none, and the matching of search patterns.
#ifndef QV_LINUX_DOS_NAMES_H
#define QV_LINUX_DOS_NAMES_H

#include <stddef.h>
#include <stdint.h>

// A DOS name: at most 12 characters (NAME.EXT) and a zero byte.
enum { DOS_NAME_SIZE = 13 };

// True for the bytes a DOS name may hold (letters, digits and the DOS
// punctuation set). Only ASCII is taken: other bytes would be shown as
// unrelated code page 437 glyphs.
bool dos_legal_char(uint8_t c);

// When the host name is a valid 8.3 name once upper-cased (1..8 legal
// characters, optionally a dot and 1..3 legal characters), writes that form
// into out and returns true. Names beginning with "." are never 8.3 names.
bool dos_short_form(const char* host, size_t len, char out[DOS_NAME_SIZE]);

// The alias of a host name: up to three legal characters of its stem, "~",
// four characters of a hash of the whole name and salt, and up to three legal
// characters of its last extension ("My Documents" -> "MYD~LK0V",
// "readme.markdown" -> "REA~01FV.MAR"). A name beginning with "." keeps its
// dot in front and has no extension (".cache.d" -> ".CAC~DU0U").
// Depends on the name and the salt alone.
void dos_alias(const char* host, size_t len, unsigned salt, char out[DOS_NAME_SIZE]);

// The k-th candidate DOS name of a host name, k = 0, 1, 2...: the 8.3 form
// first when there is one (for dot names: the dot and an 8.3 stem without
// extension, ".git" -> ".GIT"), then its aliases with salts 0, 1, 2... .
// Returns the candidate's rank: 0 for a real 8.3 form, 1 + salt for an alias,
// so that among siblings wanting one name a real 8.3 name always wins.
unsigned dos_candidate(const char* host, size_t len, unsigned k, char out[DOS_NAME_SIZE]);

// Upper-cases a DOS path component (ASCII letters) into out. False when it
// does not fit a DOS name.
bool dos_upper_component(const char* s, size_t len, char out[DOS_NAME_SIZE]);

// True when the DOS name matches the search pattern: "*" and "?" wildcards,
// case-insensitive; "*.*" matches every name, with or without extension.
bool dos_pattern_match(const char* pattern, const char* name);

// Gives unique DOS names to the names of one directory. hosts[i] (lens[i]
// bytes) are the host names; names[i] receive the DOS names. The result
// depends on the set of host names alone, not on their order: a host name
// keeps its first candidate unless a sibling wants the same name and ranks
// before it (lower rank, then the host name that sorts first byte-wise); the
// others move on to their next candidate until every name is unique.
void dos_assign_names(const char* const* hosts, const size_t* lens, size_t count,
                      char (*names)[DOS_NAME_SIZE]);

#endif
