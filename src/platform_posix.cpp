#include "platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

// A board may run on a 32-bit machine past January 2038; where the C library
// offers a 64-bit clock, the build must use it.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
static_assert(sizeof(std::time_t) >= 8, "a 32-bit time_t: build with _TIME_BITS=64");
#endif

void platform_init()
{
    // Past a file-size limit a write then fails and is reported, instead
    // of killing murvo with a half-written page.
    std::signal(SIGXFSZ, SIG_IGN);
}

static FileId stat_id(int rc, const struct stat &st)
{
    FileId id = {0, 0, false, false, false};
    if (rc == 0) {
        id.device = static_cast<unsigned long long>(st.st_dev);
        id.file = static_cast<unsigned long long>(st.st_ino);
        id.known = true;
        id.regular = S_ISREG(st.st_mode);
        id.links = static_cast<unsigned long>(st.st_nlink);
    } else {
        id.missing = errno == ENOENT;
        id.failed = !id.missing;
    }
    return id;
}

FileId fd_id(int fd)
{
    struct stat st;
    int rc = fstat(fd, &st);
    return stat_id(rc, st);
}

FileId file_id(std::FILE *f) { return fd_id(fileno(f)); }

FileId path_id(const char *path)
{
    struct stat st;
    int rc = stat(path, &st);
    return stat_id(rc, st);
}

LinkKind resolve_link(const char *path, char (&to)[PATH_ROOM])
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return errno == ENOENT && copy_path(to, path) ? NAME_PLAIN : NAME_UNKNOWN;
    if (!S_ISLNK(st.st_mode))
        return copy_path(to, path) ? NAME_PLAIN : NAME_UNKNOWN;
    static_assert(PATH_ROOM >= PATH_MAX, "room for realpath");
    if (realpath(path, to) != nullptr)
        return NAME_LINK;
    return errno == ENOENT ? NAME_DANGLING : NAME_UNKNOWN;
}

bool folder_open(Folder &d, const char *path, const char *&base)
{
    const char *slash = std::strrchr(path, '/');
    base = slash == nullptr ? path : slash + 1;
    if (*base == '\0')
        return false;
    std::size_t n = slash == nullptr ? 1 : slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (n >= sizeof d.path)
        return false;
    if (slash == nullptr)
        d.path[0] = '.';
    else
        std::memcpy(d.path, path, n);
    d.path[n] = '\0';
    d.fd = open(d.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return d.fd >= 0;
}

void folder_close(Folder &d)
{
    if (d.fd >= 0)
        close(d.fd);
    d.fd = -1;
}

bool folder_sync(const Folder &d) { return fsync(d.fd) == 0; }

int open_existing(const Folder &d, const char *name)
{
    int fd = openat(d.fd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        // Writes to a regular file never wait; anything else is written
        // as a stream, opened again by its name, so that it may block.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    if (errno == ENOENT)
        return OPEN_MISSING;
    if (errno == ELOOP || errno == ENXIO)
        return OPEN_ELSEWHERE;
    return OPEN_REFUSED;
}

int open_by_name(const char *path)
{
    return open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
}

int create_temp(const Folder &d, char (&name)[TEMP_NAME_SIZE], bool own)
{
    static unsigned long long seed = 0;
    if (seed == 0) {
        struct timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        seed = static_cast<unsigned long long>(now.tv_sec) * 1000000007ull ^
               static_cast<unsigned long long>(now.tv_nsec) << 20 ^
               static_cast<unsigned long long>(getpid()) << 8 ^
               static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&name));
    }
    for (int attempt = 0; attempt < 100; attempt++) {
        next_temp_name(name, seed);
        int fd = openat(d.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        own ? 0666 : 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

#if defined(__linux__)
// Room for the names of a file's extended attributes, and for one value.
static char xattr_names[65536];
static char xattr_value[65536];

static bool copy_xattrs(int from, int to)
{
    ssize_t n = flistxattr(from, xattr_names, sizeof xattr_names);
    if (n < 0)
        return errno == ENOTSUP;
    for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(std::strlen(xattr_names + i)) + 1) {
        const char *name = xattr_names + i;
        ssize_t v = fgetxattr(from, name, xattr_value, sizeof xattr_value);
        if (v < 0 || fsetxattr(to, name, xattr_value, static_cast<std::size_t>(v), 0) != 0)
            return false;
    }
    return true;
}

// Flags the page can't be written under go the in-place way, where the
// write fails as it should.
static bool copy_flags(int from, int to)
{
    int old_flags = 0, new_flags = 0;
    if (ioctl(from, FS_IOC_GETFLAGS, &old_flags) != 0)
        return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL;
    if (old_flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))
        return false;
    if (ioctl(to, FS_IOC_GETFLAGS, &new_flags) != 0)
        return false;
    return new_flags == old_flags || ioctl(to, FS_IOC_SETFLAGS, &old_flags) == 0;
}
// A new file in a folder with a default ACL is born with an ACL; a bulletin
// that had none keeps having none.
static bool drop_inherited_acl(int from, int to)
{
    if (fgetxattr(from, "system.posix_acl_access", nullptr, 0) >= 0 || errno != ENODATA)
        return true;
    return fremovexattr(to, "system.posix_acl_access") == 0 || errno == ENODATA || errno == ENOTSUP;
}
#else
static bool drop_inherited_acl(int, int) { return true; }
static bool copy_xattrs(int, int) { return true; }
static bool copy_flags(int, int) { return true; }
#endif

bool copy_attributes(int from, int to)
{
    struct stat st;
    // The ACL goes after the mode: fchmod rewrites the ACL's mask.
    return fstat(from, &st) == 0 && fchown(to, st.st_uid, st.st_gid) == 0 &&
           drop_inherited_acl(from, to) && fchmod(to, st.st_mode & 07777) == 0 &&
           copy_xattrs(from, to) && copy_flags(from, to);
}

int rename_in(const Folder &d, const char *from, const char *to)
{
    if (renameat(d.fd, from, d.fd, to) == 0)
        return 0;
    return errno == EXDEV || errno == EBUSY ? RENAME_WHERE : RENAME_FAILED;
}

void release_for_rename(int &) {}

void unlink_in(const Folder &d, const char *name) { unlinkat(d.fd, name, 0); }

long fd_write(int fd, const char *p, std::size_t n)
{
    ssize_t w;
    do
        w = write(fd, p, n);
    while (w < 0 && errno == EINTR);
    return static_cast<long>(w);
}

bool fd_rewrite(int fd, const char *p, std::size_t n)
{
    return lseek(fd, 0, SEEK_SET) == 0 && fd_write_all(fd, p, n) &&
           ftruncate(fd, static_cast<off_t>(n)) == 0;
}

bool fd_sync(int fd) { return fsync(fd) == 0; }

bool fd_close(int fd) { return close(fd) == 0; }

static const int end_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,
                                  SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM};

void catch_end_signals(void (*handler)(int))
{
    for (int sig : end_signals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa = {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

void block_end_signals(bool block)
{
    static sigset_t callers;
    if (!block) {
        sigprocmask(SIG_SETMASK, &callers, nullptr);
        return;
    }
    sigset_t set;
    sigemptyset(&set);
    for (int sig : end_signals)
        sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &callers);
}
