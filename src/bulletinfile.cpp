#include "bulletinfile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#define NOGDI // its TextOut macro would take our name
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <unistd.h>
#endif

// The temporary file, for the signal handler to remove. It is set in one
// store once the file exists, so the handler never sees half a name.
static const char *volatile pending = nullptr;

static void remove_pending(int sig)
{
    if (pending != nullptr)
        unlink(pending);
    std::signal(sig, SIG_DFL);
    std::raise(sig); // the status then tells truly how the run ended
}

// An interrupted run leaves no temporary file behind. A signal the caller
// had ignored (nohup, an event runner) stays ignored.
static void catch_signals()
{
    static const int sigs[] = {SIGINT, SIGTERM,
#if defined(SIGHUP)
                               SIGHUP
#endif
    };
    for (int sig : sigs)
        if (std::signal(sig, remove_pending) == SIG_IGN)
            std::signal(sig, SIG_IGN);
}

static bool copy_path(char (&to)[BULLETIN_PATH_SIZE], const char *from)
{
    std::size_t n = std::strlen(from);
    if (n >= sizeof to)
        return false;
    std::memcpy(to, from, n + 1);
    return true;
}

// The temporary file's name: beside target, hidden from a caller's file
// list by its leading dot.
static bool make_temp_name(BulletinFile &b)
{
    const char *slash = std::strrchr(b.target, '/');
#if defined(_WIN32)
    const char *back = std::strrchr(b.target, '\\');
    if (back != nullptr && (slash == nullptr || back > slash))
        slash = back;
#endif
    std::size_t dir = slash == nullptr ? 0 : static_cast<std::size_t>(slash - b.target) + 1;
    static const char name[] = ".murvo-XXXXXX";
    if (dir + sizeof name > sizeof b.temp)
        return false;
    std::memcpy(b.temp, b.target, dir);
    std::memcpy(b.temp + dir, name, sizeof name);
    return true;
}

static void discard_temp(BulletinFile &b)
{
    pending = nullptr;
    unlink(b.temp);
    b.swap = false;
}

#if defined(_WIN32)

static bool find_target(BulletinFile &b) { return copy_path(b.target, b.path); }
static bool is_dangling_link(const char *) { return false; }
static bool may_write(const char *path) { return _access(path, 2) == 0; }

static int create_temp(BulletinFile &b)
{
    int fd = mkstemp(b.temp);
    if (fd >= 0)
        _setmode(fd, _O_BINARY); // CR LF comes from textout alone
    return fd;
}

// Windows files carry no owner or mode bits of the kind to keep.
static bool give_old_attributes(int, const struct stat *) { return true; }
static bool sync_fd(int fd) { return _commit(fd) == 0; }

// True when renamed; where_refused set when the rename failed because of
// where the file lives.
static bool replace_file(const char *from, const char *to, bool &where_refused)
{
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DWORD e = GetLastError();
    where_refused = e == ERROR_NOT_SAME_DEVICE || e == ERROR_SHARING_VIOLATION;
    return false;
}

static void sync_dir(const char *) {}

#else

// A symbolic link stays a link: the file it leads to is the one replaced.
static bool find_target(BulletinFile &b)
{
    struct stat link;
    if (lstat(b.path, &link) != 0)
        return false;
    if (!S_ISLNK(link.st_mode))
        return copy_path(b.target, b.path);
    static_assert(BULLETIN_PATH_SIZE >= PATH_MAX, "room for realpath");
    return realpath(b.path, b.target) != nullptr;
}

static bool is_dangling_link(const char *path)
{
    struct stat link;
    return lstat(path, &link) == 0;
}

// The same right an in-place write needs; the directory's rights don't
// widen it.
static bool may_write(const char *path)
{
    int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

static int create_temp(BulletinFile &b) { return mkstemp(b.temp); }

// The old file's owner, group and mode, or for a new file 0666 less the
// umask, as an in-place write would have made it.
static bool give_old_attributes(int fd, const struct stat *old)
{
    if (old == nullptr) {
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0;
    }
    return fchown(fd, old->st_uid, old->st_gid) == 0 && fchmod(fd, old->st_mode & 07777) == 0;
}

static bool sync_fd(int fd) { return fsync(fd) == 0; }

static bool replace_file(const char *from, const char *to, bool &where_refused)
{
    if (std::rename(from, to) == 0)
        return true;
    where_refused = errno == EXDEV || errno == EBUSY;
    return false;
}

// The rename is on disk once the directory is; a failure here loses
// nothing the rename did not already do.
static void sync_dir(const char *target)
{
    char dir[BULLETIN_PATH_SIZE];
    if (!copy_path(dir, target))
        return;
    char *slash = std::strrchr(dir, '/');
    if (slash == nullptr)
        std::strcpy(dir, ".");
    else
        slash[slash == dir ? 1 : 0] = '\0';
    int fd = open(dir, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

#endif

void bulletin_stdout(BulletinFile &b)
{
    b.out = {stdout, false};
    b.path = nullptr;
    b.swap = false;
}

// Starts the swap; false where the page is to be written in place.
static bool open_temp(BulletinFile &b)
{
    struct stat st;
    bool exists = stat(b.path, &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || !may_write(b.path) || !find_target(b))
            return false;
    } else {
        // A link that leads nowhere is written in place, creating its
        // target as before.
        if (errno != ENOENT || is_dangling_link(b.path) || !copy_path(b.target, b.path))
            return false;
    }
    if (!make_temp_name(b))
        return false;

    catch_signals();
    int fd = create_temp(b);
    if (fd < 0)
        return false;
    pending = b.temp;
    b.swap = true;
    std::FILE *f = nullptr;
    if (give_old_attributes(fd, exists ? &st : nullptr))
        f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        discard_temp(b);
        return false;
    }
    b.out = {f, false};
    return true;
}

bool bulletin_open(BulletinFile &b, const char *path)
{
    b.path = path;
    b.swap = false;
    if (open_temp(b))
        return true;
    b.out = {text_open(path), false};
    return b.out.file != nullptr;
}

// The finished page, copied as it is (its line ends are already CR LF)
// into the bulletin file, which is cut and written in place.
static bool copy_in_place(BulletinFile &b)
{
    std::FILE *from = std::fopen(b.temp, "rb");
    if (from == nullptr)
        return false;
    TextOut to = {text_open(b.path), false};
    bool ok = to.file != nullptr;
    char buf[8192];
    std::size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, from)) > 0)
        ok = std::fwrite(buf, 1, n, to.file) == n;
    ok = ok && !std::ferror(from);
    std::fclose(from);
    return to.file != nullptr && text_close(to) && ok;
}

bool bulletin_close(BulletinFile &b)
{
    if (!b.swap)
        return text_close(b.out);

    std::FILE *f = b.out.file;
    bool ok = !b.out.failed && std::fflush(f) == 0 && !std::ferror(f) && sync_fd(fileno(f));
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        discard_temp(b);
        return false;
    }
    bool where_refused = false;
    if (replace_file(b.temp, b.target, where_refused)) {
        pending = nullptr;
        b.swap = false;
        sync_dir(b.target);
        return true;
    }
    ok = where_refused && copy_in_place(b);
    discard_temp(b);
    return ok;
}
