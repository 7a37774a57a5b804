// printf-style formatting for the DOS target.
#include "format.h"

namespace {

// What one conversion asks of its field: flags, width, precision, length.
struct Field {
    bool left, zero, plus, blank;
    int width;
    int precision;  // -1: none given
    char length;    // 'H' for hh, 'h', 'l', 'z', 't' or 0
};

// Where the output goes, and how many characters the sink has been given so far; format_text
// returns that count.
struct Out {
    FormatSink sink;
    void* context;
    int count;
};

// All output passes through here, which keeps the count right. The sink is never called with an
// empty run.
void put(Out* out, const char* text, size_t length) {
    if (length == 0) return;
    out->sink(out->context, text, length);
    out->count += (int)length;
}

// Hands out the fill in runs of at most 16, so 40 characters take calls of 16, 16 and 8. An n of
// zero or less writes nothing.
void pad(Out* out, char fill, int n) {
    char run[16];
    for (int i = 0; i < (int)sizeof run; i++) run[i] = fill;
    while (n > 0) {
        int part = n < (int)sizeof run ? n : (int)sizeof run;
        put(out, run, (size_t)part);
        n -= part;
    }
}

// The text of one conversion, with its sign or prefix, padded to the width.
void put_field(Out* out, const Field& field, const char* prefix, int prefix_len, int zeros,
               const char* body, int body_len) {
    int used = prefix_len + zeros + body_len;
    int room = field.width > used ? field.width - used : 0;
    // Room goes to one of three places: spaces before the prefix, zeros between prefix and digits,
    // or spaces at the end. "%05d" of -42 has 2 to fill and gives "-0042". A given precision
    // switches the zero flag off: "%06.4d" of 42 gives two spaces and "0042".
    if (!field.left && !(field.zero && field.precision < 0)) pad(out, ' ', room);
    put(out, prefix, (size_t)prefix_len);
    if (!field.left && field.zero && field.precision < 0) pad(out, '0', room);
    pad(out, '0', zeros);
    put(out, body, (size_t)body_len);
    if (field.left) pad(out, ' ', room);
}

// Takes the magnitude and the sign separately, so the digit loop works on an unsigned value alone.
void put_number(Out* out, const Field& field, unsigned long value, bool negative, unsigned base,
                bool upper, char conversion) {
    char digits[24];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first, so they are stored from the end of the buffer backwards; the
    // text then starts at digits + sizeof digits - n. Even a 64-bit value in octal needs just 22
    // of the 24 places.
    while (value != 0) {
        digits[sizeof digits - 1 - n++] = set[value % base];
        value /= base;
    }
    // A precision of 0 prints no digits for 0; otherwise 0 is one digit.
    if (n == 0 && field.precision != 0) digits[sizeof digits - 1 - n++] = '0';
    int zeros = field.precision > n ? field.precision - n : 0;
    char prefix[2];
    int prefix_len = 0;
    // Only the signed conversions take a sign; with both flags given, plus wins over blank.
    if (conversion == 'd' || conversion == 'i') {
        if (negative) prefix[prefix_len++] = '-';
        else if (field.plus) prefix[prefix_len++] = '+';
        else if (field.blank) prefix[prefix_len++] = ' ';
    }
    put_field(out, field, prefix, prefix_len, zeros, digits + sizeof digits - n, n);
}

// The argument of an integer conversion, widened as its length says.
unsigned long signed_arg(va_list* args, const Field& field, bool* negative) {
    long v;
    switch (field.length) {
    // Arguments narrower than int arrive promoted to int, so they are fetched as int and then cut
    // down: 300 under "%hhd" becomes 44.
    case 'H': v = (signed char)va_arg(*args, int); break;
    case 'h': v = (short)va_arg(*args, int); break;
    case 'l': v = va_arg(*args, long); break;
    case 'z': v = (long)va_arg(*args, size_t); break;
    case 't': v = (long)va_arg(*args, ptrdiff_t); break;
    default: v = va_arg(*args, int); break;
    }
    *negative = v < 0;
    // Negating in unsigned arithmetic also gives the right magnitude for the lowest long, where -v
    // would overflow.
    return *negative ? 0ul - (unsigned long)v : (unsigned long)v;
}

unsigned long unsigned_arg(va_list* args, const Field& field) {
    switch (field.length) {
    case 'H': return (unsigned char)va_arg(*args, unsigned);
    case 'h': return (unsigned short)va_arg(*args, unsigned);
    case 'l': return va_arg(*args, unsigned long);
    case 'z': return va_arg(*args, size_t);
    case 't': return (unsigned long)va_arg(*args, ptrdiff_t);
    default: return va_arg(*args, unsigned);
    }
}

// Moves *at past the digits it reads. With no digits it returns 0, so "%.d" means a precision of
// 0, not a missing one.
int read_number(const char** at) {
    int n = 0;
    while (**at >= '0' && **at <= '9') n = n * 10 + (*(*at)++ - '0');
    return n;
}

}  // namespace

int format_text(FormatSink sink, void* context, const char* format, va_list list) {
    Out out = {sink, context, 0};
    va_list args;
    // Arguments are taken from a copy, which leaves the caller's list where it was.
    va_copy(args, list);
    const char* at = format;
    while (*at != 0) {
        const char* plain = at;
        while (*at != 0 && *at != '%') at++;
        put(&out, plain, (size_t)(at - plain));
        if (*at == 0) break;
        // Kept at the percent sign so that an unknown conversion can be printed whole.
        const char* start = at++;

        Field field = {false, false, false, false, 0, -1, 0};
        // Flags may come in any order and be repeated. A leading 0 is consumed here, before the
        // width is read: "%08x" is the zero flag and width 8.
        for (;; at++) {
            if (*at == '-') field.left = true;
            else if (*at == '0') field.zero = true;
            else if (*at == '+') field.plus = true;
            else if (*at == ' ') field.blank = true;
            else break;
        }
        if (*at == '*') {
            at++;
            field.width = va_arg(args, int);
            // A negative width argument means left-justified in its absolute value: -6 acts like
            // "%-6d".
            if (field.width < 0) {
                field.left = true;
                field.width = -field.width;
            }
        } else {
            field.width = read_number(&at);
        }
        if (*at == '.') {
            at++;
            if (*at == '*') {
                at++;
                field.precision = va_arg(args, int);
                // A negative precision argument counts as none given, which also lets the zero
                // flag work again.
                if (field.precision < 0) field.precision = -1;
            } else {
                field.precision = read_number(&at);
            }
        }
        if (*at == 'h') {
            at++;
            field.length = 'h';
            if (*at == 'h') {
                at++;
                field.length = 'H';
            }
        } else if (*at == 'l' || *at == 'z' || *at == 't') {
            field.length = *at++;
        }

        char conversion = *at;
        // When the format ends inside a conversion, at stays on the terminating zero; the default
        // case prints the unfinished text and the outer loop then ends.
        if (conversion != 0) at++;
        switch (conversion) {
        case 'd':
        case 'i': {
            bool negative;
            unsigned long v = signed_arg(&args, field, &negative);
            put_number(&out, field, v, negative, 10, false, conversion);
            break;
        }
        case 'u': put_number(&out, field, unsigned_arg(&args, field), false, 10, false, 'u'); break;
        case 'x': put_number(&out, field, unsigned_arg(&args, field), false, 16, false, 'x'); break;
        case 'X': put_number(&out, field, unsigned_arg(&args, field), false, 16, true, 'X'); break;
        case 'o': put_number(&out, field, unsigned_arg(&args, field), false, 8, false, 'o'); break;
        case 'c': {
            char c = (char)va_arg(args, int);
            // The length is passed as 1, so a zero character is written too.
            put_field(&out, field, 0, 0, 0, &c, 1);
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (s == 0) s = "(null)";
            int n = 0;
            while (s[n] != 0 && (field.precision < 0 || n < field.precision)) n++;
            Field text = field;
            // Strings are padded with spaces even when the zero flag is set.
            text.zero = false;
            put_field(&out, text, 0, 0, 0, s, n);
            break;
        }
        case '%': put(&out, "%", 1); break;
        default:
            // Not a conversion this formatter knows: the text as it stands.
            put(&out, start, (size_t)(at - start));
            break;
        }
    }
    va_end(args);
    return out.count;
}
