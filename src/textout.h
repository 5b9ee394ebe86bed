// Every byte murvo writes, to any stream, passes through here. This is the
// one place that knows a line end goes out as CR LF, and the one place that
// knows how a platform would otherwise translate text.
#ifndef MURVO_TEXTOUT_H
#define MURVO_TEXTOUT_H

#include <cstddef>
#include <cstdio>

// An output stream and whether any write to it has failed so far.
struct TextOut {
    std::FILE *file;
    bool failed;
};

// Puts the standard streams into binary mode where the platform has a text
// mode of its own, so that our CR LF is never doubled, and makes a file-size
// limit a write error. Call before any write.
void text_init();

// Opens path for writing, cut to length 0 or created; null on failure.
std::FILE *text_open(const char *path);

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

// Which file an open stream is on: its device and file number, where the
// platform tells them.
struct FileId {
    unsigned long long device, file;
    bool known;
};
FileId text_file_id(std::FILE *f);

// The same for a path, following links; unknown where nothing is there.
FileId text_path_id(const char *path);

// True when both are known and the same file.
bool text_same_file(const FileId &a, const FileId &b);

// Flushes and closes the stream; true when every write and the close went well.
bool text_close(TextOut &out);

#endif
