// printf-style formatting for the DOS target, into a caller's sink. Plain
// portable code, so that it can be tried on the host.
//
// Conversions: d i u x X o c s %, with the flags - 0 + and blank, a width
// and a precision (numbers or *), and the length modifiers hh h l z t. The
// widest integer is long (32 bits on the target), so ll and j are not taken:
// such a conversion is printed as it stands. A null string prints "(null)".
#ifndef QV_DOS_FORMAT_H
#define QV_DOS_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

// Receives the formatted text piece by piece.
typedef void (*FormatSink)(void* context, const char* text, size_t length);

// The number of characters produced.
int format_text(FormatSink sink, void* context, const char* format, va_list args);

#endif
