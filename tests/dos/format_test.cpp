// The DOS target's printf formatting, on the host, against the host's own
// printf for the conversions both know.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "../../platform/dos/format.h"

namespace {

// The context is the string being built, passed through format_text unchanged. Text arrives in
// pieces of a given length, so no terminator is relied on.
void append(void* context, const char* text, size_t length) {
    ((std::string*)context)->append(text, length);
}

std::string formatted(const char* format, ...) {
    std::string out;
    va_list args;
    va_start(args, format);
    int n = format_text(append, &out, format, args);
    va_end(args);
    // Checked on each call, so every test here also covers the returned count.
    EXPECT_EQ((size_t)n, out.size()) << format;
    return out;
}

// The formats come from the tests' own tables; the host's printf gives the
// expected text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args>
void expect_as_printf(const char* format, Args... args) {
    // snprintf cuts at 255 characters, so a test's expected text must stay shorter than that.
    char host[256];
    std::snprintf(host, sizeof host, format, args...);
    EXPECT_EQ(formatted(format, args...), host) << format;
}
#pragma GCC diagnostic pop

TEST(DosFormat, IntegersAsPrintfGivesThem) {
    // INT_MIN is here because its negation does not fit an int. Zero matters for "%.0d", which
    // prints no digits for it.
    for (int v : {0, 1, -1, 42, -42, 12345, INT_MAX, INT_MIN}) {
        for (const char* f : {"%d", "%i", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d",
                              "%-8.3d|", "%.0d", "%+05d"})
            expect_as_printf(f, v);
    }
    for (unsigned v : {0u, 7u, 0xABCu, 0xFFFFu, UINT_MAX}) {
        for (const char* f : {"%u", "%x", "%X", "%o", "%08x", "%-6X|", "%.5o", "%.0x"})
            expect_as_printf(f, v);
    }
    for (long v : {0L, 70000L, -70000L, LONG_MAX, LONG_MIN}) expect_as_printf("%ld %lx", v, (unsigned long)v);
    expect_as_printf("%lu", ULONG_MAX);
    // The length modifiers narrow the value: 70000 prints as 4464 with h, and 300 as 44 with hh.
    expect_as_printf("%hd %hu %hhd %hhu", 70000, 70000, 300, 300);
    expect_as_printf("%zu %zx", (size_t)123456, (size_t)0xBEEF);
    expect_as_printf("%td", (ptrdiff_t)-99);
}

TEST(DosFormat, CharactersStringsWidthsAndPrecisionsAsPrintfGivesThem) {
    expect_as_printf("%c|%3c|%-3c|", 'a', 'b', 'c');
    for (const char* f : {"%s", "%8s|", "%-8s|", "%.2s", "%8.2s|", "%.0s|", "%.10s"})
        expect_as_printf(f, "qv.exe");
    // A negative width taken from the arguments means left-justified: -5 with 3 gives the digit
    // and four blanks.
    expect_as_printf("%*d|%-*d|%*d", 5, 1, 5, 2, -5, 3);
    expect_as_printf("%.*s|%.*d", 2, "abcdef", 4, 7);
    expect_as_printf("100%% %s%%", "sure");
    expect_as_printf("F :TULO.EXE\n FN:%s \n FE:%s \n", "qv", "exe");
    expect_as_printf("no conversions at all");
}

// The expected texts are written out, since the C standard leaves these cases undefined and the
// host's printf cannot serve as the measure.
TEST(DosFormat, NullStringsAndUnknownConversions) {
    EXPECT_EQ(formatted(" FN:%s ", (const char*)nullptr), " FN:(null) ");
    EXPECT_EQ(formatted("%8s|", (const char*)nullptr), "  (null)|");
    // Not taken: printed as they stand, arguments left alone.
    EXPECT_EQ(formatted("%q %d", 5), "%q 5");
    // The 9 goes to %d, which shows that the conversion before it took no argument.
    EXPECT_EQ(formatted("%lld|%d", 9), "%lld|9");
    EXPECT_EQ(formatted("ends in %"), "ends in %");
}

}  // namespace
