#include "textout.h"

#include <csignal>
#include <cstdarg>
#include <cstring>

#include <sys/stat.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define NOGDI // its TextOut macro would take our name
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

void text_init()
{
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
#if defined(SIGXFSZ)
    // Past a file-size limit a write then fails and is reported, instead
    // of killing murvo with a half-written page.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

std::FILE *text_open(const char *path)
{
    // Binary, so that the only translation is the one below.
    return std::fopen(path, "wb");
}

static void put_bytes(TextOut &out, const char *s, std::size_t n)
{
    if (n > 0 && std::fwrite(s, 1, n, out.file) != n)
        out.failed = true;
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
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
        out.failed = true;
        return;
    }
    text_write(out, buf, static_cast<std::size_t>(n));
}

#if defined(_WIN32)
// Windows has no inode in stat; the volume and file index stand for it.
static FileId handle_id(HANDLE h)
{
    FileId id = {0, 0, false};
    BY_HANDLE_FILE_INFORMATION info;
    if (h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(h, &info)) {
        id.device = info.dwVolumeSerialNumber;
        id.file = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        id.known = true;
    }
    return id;
}
#else
static FileId stat_id(bool ok, const struct stat &st)
{
    FileId id = {0, 0, false};
    if (ok) {
        id.device = static_cast<unsigned long long>(st.st_dev);
        id.file = static_cast<unsigned long long>(st.st_ino);
        id.known = true;
    }
    return id;
}
#endif

FileId text_file_id(std::FILE *f)
{
#if defined(_WIN32)
    return handle_id(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))));
#else
    struct stat st;
    return stat_id(fstat(fileno(f), &st) == 0, st);
#endif
}

FileId text_path_id(const char *path)
{
#if defined(_WIN32)
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    FileId id = handle_id(h);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return id;
#else
    struct stat st;
    return stat_id(stat(path, &st) == 0, st);
#endif
}

bool text_same_file(const FileId &a, const FileId &b)
{
    return a.known && b.known && a.device == b.device && a.file == b.file;
}

bool text_close(TextOut &out)
{
    bool ok = !out.failed;
    if (std::fflush(out.file) != 0 || std::ferror(out.file))
        ok = false;
    if (std::fclose(out.file) != 0)
        ok = false;
    return ok;
}
