// Code page 437, the character set of the PC text screen, on a terminal, and
// the UTF-8 text of the host that is turned into it.
#ifndef QV_LINUX_CP437_H
#define QV_LINUX_CP437_H

#include <stddef.h>
#include <stdint.h>

// The Unicode character of a code page 437 byte. Byte 0 is shown as a blank.
uint32_t cp437_unicode(uint8_t byte);
// A printable ASCII stand-in of the same width (one column) for terminals
// that cannot show the Unicode character: '+' for corners, '#' for blocks...
char cp437_ascii(uint8_t byte);
// The code page 437 byte of a Unicode character, or -1 when it has none.
// U+0000 gives 0; the blank is 20h.
int cp437_from_unicode(uint32_t code);

// The character of the UTF-8 sequence at the start of p[0..n), n > 0: its
// length in bytes, with *code set; 0 when the bytes so far begin a character
// and more are needed; -k when the first k bytes are no character (a stray
// byte, an overlong form, a surrogate, or a sequence cut short by the byte
// after them).
int utf8_decode(const uint8_t* p, size_t n, uint32_t* code);
// The UTF-8 bytes of a character (below 110000h) into out: their number.
int utf8_encode(uint32_t code, uint8_t out[4]);

#endif
