// Every byte murvo writes, to any stream, passes through here. This is the
// one place that knows a line end goes out as CR LF.
#ifndef MURVO_TEXTOUT_H
#define MURVO_TEXTOUT_H

#include <cstddef>
#include <cstdio>

// An output stream, or with buf set a block of memory of room bytes that
// holds len so far, and whether any write to it has failed.
struct TextOut {
    std::FILE *file;
    bool failed;
    char *buf = nullptr;
    std::size_t len = 0, room = 0;
};

// Writes n bytes, each LF as CR LF and every other byte unchanged.
void text_write(TextOut &out, const char *s, std::size_t n);

// Writes a NUL-terminated string like text_write.
void text_puts(TextOut &out, const char *s);

// Formats with printf rules, then writes like text_write. Only for output
// of known, short length (under 256 bytes); longer output counts as failed.
void text_printf(TextOut &out, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Flushes and closes the stream; true when every write and the close went
// well. Memory is only checked.
bool text_close(TextOut &out);

#endif
