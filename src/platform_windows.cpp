#include "platform_impl.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define NOGDI // its TextOut macro would take our name
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Stamps past January 2038.
static_assert(sizeof(std::time_t) >= 8, "a 32-bit time_t");

void platform_init()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// Windows has no inode in stat; the volume and file index stand for it.
// A console or a pipe has none, and is not a regular file; nor, for all
// we can tell, is a handle that won't say. Such a one is written as a
// stream, and being no regular file it is never taken for the user file.
static FileId handle_id(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info))
        return known_file(0, 0, false, 0);
    return known_file(info.dwVolumeSerialNumber,
                      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0, info.nNumberOfLinks);
}

FileId fd_id(int fd) { return handle_id(reinterpret_cast<HANDLE>(_get_osfhandle(fd))); }

FileId file_id(std::FILE *f) { return fd_id(_fileno(f)); }

FileId path_id(const char *path)
{
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND ? missing_file()
                                                                                               : known_file(0, 0, false, 0);
    FileId id = handle_id(h);
    CloseHandle(h);
    return id;
}

Place place_of(const char *path)
{
    Place p = {path == nullptr ? file_id(stdout) : path_id(path), missing_file(), {}};
    if (path == nullptr || p.file.state != FILE_MISSING)
        return p;
    const char *name = path;
    for (const char *c = path; *c != '\0'; c++)
        if (*c == '/' || *c == '\\' || *c == ':')
            name = c + 1;
    std::size_t n = static_cast<std::size_t>(name - path);
    if (*name != '\0' && n < PATH_ROOM)
        new_place(p, path, n, name);
    return p;
}

// Windows names differ in case alone only to the eye.
bool same_place(const Place &a, const Place &b)
{
    return same_file(a.file, b.file) ||
           (a.name[0] != '\0' && same_file(a.folder, b.folder) && _stricmp(a.name, b.name) == 0);
}

// Windows names files by path alone: the folder is kept as its path, with
// room left for a temporary name. Links are left to Windows.
static bool folder_open(Folder &d, const char *path, const char *&base)
{
    const char *sep = path;
    for (const char *p = path; *p != '\0'; p++)
        if (*p == '/' || *p == '\\' || *p == ':')
            sep = p + 1;
    base = sep;
    std::size_t n = static_cast<std::size_t>(sep - path);
    if (*base == '\0' || n + TEMP_NAME_SIZE >= sizeof d.path)
        return false;
    std::memcpy(d.path, path, n);
    d.path[n] = '\0';
    DWORD a = GetFileAttributesA(n == 0 ? "." : d.path);
    d.open = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return d.open;
}

Folder no_folder() { return {false, {}}; }

void folder_close(Folder &d) { d.open = false; }

bool folder_sync(const Folder &) { return true; }

bool folder_appends_only(const Folder &) { return false; }

// The path of name in d; folder_open left room for a temporary name.
static const char *in_folder(const Folder &d, const char *name, char (&buf)[PATH_ROOM])
{
    std::size_t n = std::strlen(d.path), m = std::strlen(name);
    if (n + m >= sizeof buf)
        return nullptr;
    std::memcpy(buf, d.path, n);
    std::memcpy(buf + n, name, m + 1);
    return buf;
}

int open_in(const Folder &d, const char *name, bool create)
{
    char buf[PATH_ROOM];
    const char *path = in_folder(d, name, buf);
    if (path == nullptr)
        return -1;
    return _open(path, _O_WRONLY | _O_BINARY | (create ? _O_CREAT | _O_EXCL : 0), _S_IREAD | _S_IWRITE);
}

static void say_failed(WalkWhy &why, const char *path)
{
    why.verdict = STEP_ALLOWED;
    why.err = errno;
    why.owner = -1;
    if (!copy_path(why.at, path))
        why.at[0] = '\0';
}

WalkEnd open_to_write(const char *path, Target &t)
{
    const char *base;
    t.fd = -1;
    t.swap_only = false;
    t.by_kernel = false;
    if (!folder_open(t.dir, path, base) || !copy_path(t.name, base)) {
        say_failed(t.why, path);
        folder_close(t.dir);
        return WALK_REFUSED;
    }
    t.fd = open_in(t.dir, t.name, false);
    if (t.fd >= 0)
        return WALK_OPENED;
    if (errno == ENOENT)
        return WALK_MISSING;
    say_failed(t.why, path);
    folder_close(t.dir);
    return WALK_REFUSED;
}

// Windows accounts are named by SIDs, which the walk doesn't carry.
bool account_name(long, char *, std::size_t)
{
    return false;
}

std::FILE *open_to_read(const char *path, WalkWhy &why)
{
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        say_failed(why, path);
    return f;
}

int create_temp(const Folder &d, char (&name)[TEMP_NAME_SIZE], bool)
{
    static unsigned long long seed = 0;
    if (seed == 0)
        seed = GetTickCount64() * 2654435761u ^ static_cast<unsigned long long>(GetCurrentProcessId()) << 16;
    for (int attempt = 0; attempt < 100; attempt++) {
        next_temp_name(name, seed);
        char buf[PATH_ROOM];
        const char *path = in_folder(d, name, buf);
        if (path == nullptr)
            return -1;
        int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Windows files carry no owner or mode bits of the kind to keep.
bool copy_attributes(int, int) { return true; }

// A file another program has open can't be renamed over, whatever that
// program shares: the rename is then refused as access denied, or as a
// sharing violation. A reader that is only passing gets a few short waits,
// some 70 ms in all; one that stays leaves the page to be written in place.
static bool held_open(DWORD e) { return e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION; }

RenameEnd rename_in(const Folder &d, const char *from, const char *to)
{
    static const DWORD retry_ms[] = {0, 1, 10, 20, 40};
    char a[PATH_ROOM], b[PATH_ROOM];
    const char *pa = in_folder(d, from, a), *pb = in_folder(d, to, b);
    if (pa == nullptr || pb == nullptr)
        return RENAME_FAILED;
    DWORD e = ERROR_SUCCESS;
    for (std::size_t tries = 0;; tries++) {
        if (MoveFileExA(pa, pb, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return RENAMED;
        e = GetLastError();
        if (!held_open(e) || tries == sizeof retry_ms / sizeof retry_ms[0])
            break;
        Sleep(retry_ms[tries]);
    }
    return e == ERROR_NOT_SAME_DEVICE || held_open(e) ? RENAME_WHERE : RENAME_FAILED;
}

// Windows won't rename over a file that is open.
void release_for_rename(int &fd)
{
    if (fd >= 0)
        _close(fd);
    fd = -1;
}

void unlink_in(const Folder &d, const char *name)
{
    char buf[PATH_ROOM];
    const char *path = in_folder(d, name, buf);
    if (path != nullptr)
        _unlink(path);
}

long fd_write(int fd, const char *p, std::size_t n)
{
    return _write(fd, p, n > 65536 ? 65536u : static_cast<unsigned>(n));
}

bool fd_rewrite(int fd, const char *p, std::size_t n)
{
    return _lseeki64(fd, 0, SEEK_SET) == 0 && fd_write_all(fd, p, n) &&
           _chsize_s(fd, static_cast<long long>(n)) == 0;
}

bool fd_sync(int fd) { return _commit(fd) == 0; }

bool fd_close(int fd) { return _close(fd) == 0; }

static const int end_signals[] = {SIGINT, SIGTERM};

void catch_end_signals(void (*handler)(int))
{
    for (int sig : end_signals)
        if (std::signal(sig, handler) == SIG_IGN)
            std::signal(sig, SIG_IGN);
}

// Windows has no signal mask; a signal there comes on a thread of its own.
void hold_end_signals() {}

void release_end_signals() {}

bool file_modified(std::FILE *f, std::time_t &t)
{
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    t = st.st_mtime;
    return true;
}

bool regular_extent(std::FILE *f, long long &at, long long &size)
{
    struct _stat64 st;
    int fd = _fileno(f);
    if (fd < 0 || _fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    at = _ftelli64(f);
    size = st.st_size;
    return at >= 0;
}

// Holes are read as zeros here.
DataSpan data_span(std::FILE *, long long at, long long size) { return {at, size}; }

bool seek_to(std::FILE *f, long long at) { return _fseeki64(f, at, SEEK_SET) == 0; }

bool fd_write_zeros(int fd, long long n) { return fd_write_zero_bytes(fd, n); }
