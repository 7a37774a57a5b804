// What the DOS services of every target with drives of its own (the test
// machine, the Linux target) do alike: the case of names, drive letters,
// search patterns, and the numbers a find record's state bytes carry.
#ifndef QV_DOS_SERVICES_H
#define QV_DOS_SERVICES_H

#include <stdint.h>

// A letter a..z in upper case; any other byte as it is. DOS names are
// compared, and given back, in upper case.
inline uint8_t dos_upper(uint8_t c) { return c >= 'a' && c <= 'z' ? (uint8_t)(c - 'a' + 'A') : c; }

// The drive of a drive letter, either case: 0 for A:, -1 for no letter.
int drive_of_letter(char letter);

// Whether a name matches a search pattern, by DOS's rules. Pattern and name
// each have a stem and an extension: the parts before and after the first
// dot (a name without a dot has an empty extension; "." and ".." are all
// stem). Each part of the pattern is compared with the name's cell by cell:
// "?" takes any cell, or none at the end of the part; "*" takes the rest of
// the part, and whatever follows it in the part is not looked at; any other
// character takes that character in either case. So "*.*" takes every name,
// "*" and "*." the names without an extension, "READ??.*" README.TXT and
// READ, and "*ME.TXT" every .TXT file. Names of more than 8.3 cells, which
// the Linux target gives, follow the same rules part by part.
bool dos_pattern_match(const char* pattern, const char* name);

// A 32-bit number in four bytes, least significant first.
inline void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; i++) at[i] = (uint8_t)(v >> (8 * i));
}
inline uint32_t get32(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

#endif
