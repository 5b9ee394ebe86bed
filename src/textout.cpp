/*
 * Sends text to a stream or a fixed block of memory. The writers all end in put_bytes, whose
 * failures stay noted in the TextOut, so one check at text_close covers them all.
 */
#include "textout.h"

#include <cstdarg>
#include <cstring>

static void put_bytes(TextOut &out, const char *s, std::size_t n)
{
    if (n == 0)
        return;
    if (out.buf != nullptr) {
        // With len starting no higher than room, the subtraction can't wrap; a piece that doesn't
        // fit is dropped whole.
        if (n > out.room - out.len) {
            out.failed = true;
            return;
        }
        std::memcpy(out.buf + out.len, s, n);
        out.len += n;
    } else if (std::fwrite(s, 1, n, out.file) != n) {
        out.failed = true;
    }
}

void text_write(TextOut &out, const char *s, std::size_t n)
{
    const char *end = s + n;
    while (s < end) {
        const char *lf = static_cast<const char *>(std::memchr(s, '\n', end - s));
        if (lf == nullptr) {
            put_bytes(out, s, end - s);
            return;
        }
        put_bytes(out, s, lf - s);
        put_bytes(out, "\r\n", 2);
        s = lf + 1;
    }
}

void text_puts(TextOut &out, const char *s)
{
    text_write(out, s, std::strlen(s));
}

void text_printf(TextOut &out, const char *format, ...)
{
    char buf[256];
    std::va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted: 255 fits with its NUL, 256 is already cut, and then
    // nothing is written.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
        out.failed = true;
        return;
    }
    text_write(out, buf, static_cast<std::size_t>(n));
}

bool text_close(TextOut &out)
{
    bool ok = !out.failed;
    if (out.buf != nullptr)
        return ok;
    if (std::fflush(out.file) != 0 || std::ferror(out.file))
        ok = false;
    // Runs even after a failed flush, so the stream is released either way.
    if (std::fclose(out.file) != 0)
        ok = false;
    return ok;
}
