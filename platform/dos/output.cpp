// Formatted standard output on DOS: through int 21h function 40h to handle
// 1, so that redirection works, with each newline written as CR LF as a DOS
// C library's text-mode standard output does.
#include "dos.h"
#include "format.h"

namespace {

enum { STDOUT_HANDLE = 1, BUFFER_BYTES = 128 };

struct Buffer {
    char bytes[BUFFER_BYTES];
    uint16_t used;
};

void flush(Buffer* b) {
    uint16_t done = 0;
    while (done < b->used) {
        int32_t n = dos_write(STDOUT_HANDLE, b->bytes + done, (uint16_t)(b->used - done));
        if (n <= 0) break;  // a full disk or a closed handle: the rest is lost
        done = (uint16_t)(done + n);
    }
    b->used = 0;
}

void add(Buffer* b, char c) {
    if (b->used == BUFFER_BYTES) flush(b);
    b->bytes[b->used++] = c;
}

// The formatter's output: into the buffer, each newline as CR LF.
void put_text(void* context, const char* text, size_t length) {
    Buffer* b = (Buffer*)context;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\n') add(b, '\r');
        add(b, text[i]);
    }
}

}  // namespace

int plat_printf(const char* format, ...) {
    Buffer b;
    b.used = 0;
    va_list args;
    va_start(args, format);
    int n = format_text(put_text, &b, format, args);
    va_end(args);
    flush(&b);
    return n;
}
