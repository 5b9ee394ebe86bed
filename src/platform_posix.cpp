// What Linux does its own way: file identity, the clash look-up, temporary
// files, ACL, xattr and flag copies, rename and signals. The walk to a file
// is walk_linux.cpp.
#include "platform_impl.h"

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

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>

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
    if (rc != 0)
        return errno == ENOENT ? missing_file() : unknown_file();
    return known_file(static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                      S_ISREG(st.st_mode), static_cast<unsigned long>(st.st_nlink));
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

Place place_of(const char *path)
{
    Place p = {path == nullptr ? file_id(stdout) : path_id(path), missing_file(), {}};
    char at[PATH_ROOM], link[PATH_ROOM];
    if (path == nullptr || p.file.state != FILE_MISSING || !copy_path(at, path))
        return p;
    // A dangling link makes the file it names: follow it there.
    for (int links = 0; links < 40; links++) {
        ssize_t n = readlink(at, link, sizeof link - 1);
        if (n <= 0)
            break;
        link[n] = '\0';
        const char *slash = std::strrchr(at, '/');
        std::size_t keep = link[0] == '/' || slash == nullptr ? 0 : static_cast<std::size_t>(slash - at) + 1;
        if (keep + static_cast<std::size_t>(n) >= sizeof at)
            return p;
        std::memcpy(at + keep, link, static_cast<std::size_t>(n) + 1);
    }
    const char *slash = std::strrchr(at, '/');
    const char *name = slash == nullptr ? at : slash + 1;
    // The folder keeps its slash, so that "/x" lies in "/".
    std::size_t n = slash == nullptr ? 0 : static_cast<std::size_t>(slash - at) + 1;
    if (*name != '\0')
        new_place(p, at, n, name);
    return p;
}

bool same_place(const Place &a, const Place &b)
{
    return same_file(a.file, b.file) ||
           (a.name[0] != '\0' && same_file(a.folder, b.folder) && std::strcmp(a.name, b.name) == 0);
}

Folder no_folder() { return {-1}; }

void folder_close(Folder &d)
{
    if (d.fd >= 0)
        close(d.fd);
    d.fd = -1;
}

// The walk holds each folder as an O_PATH descriptor, which can't be
// synced or asked its flags: those need the folder opened.
bool folder_sync(const Folder &d)
{
    int fd = openat(d.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

bool folder_appends_only(const Folder &d)
{
    int flags = 0;
    int fd = openat(d.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool append = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
    if (fd >= 0)
        close(fd);
    return append;
}

// Read from the account file itself rather than through the name service,
// as the walk reads it: a static build can't load the service's modules.
int open_in(const Folder &d, const char *name, bool create)
{
    int flags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
    return openat(d.fd, name, flags, 0666);
}

static bool drop_inherited_acl(int fd);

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
        if (fd < 0 && errno == EEXIST)
            continue;
        // A file that takes another's attributes must not first take what
        // the folder's default ACL grants: someone it names could open it.
        if (fd >= 0 && !own && !drop_inherited_acl(fd)) {
            close(fd);
            unlinkat(d.fd, name, 0);
            return -1;
        }
        return fd;
    }
    return -1;
}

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
static bool drop_inherited_acl(int fd)
{
    return fremovexattr(fd, "system.posix_acl_access") == 0 || errno == ENODATA || errno == ENOTSUP;
}

bool copy_attributes(int from, int to)
{
    struct stat st;
    // chown drops file capabilities, so the attributes follow it; the mode
    // comes last, so that the file is its runner's alone until it has the
    // old ACL, whose mask the mode then gives back as it was.
    return fstat(from, &st) == 0 && fchown(to, st.st_uid, st.st_gid) == 0 &&
           copy_xattrs(from, to) && copy_flags(from, to) && fchmod(to, st.st_mode & 07777) == 0;
}

RenameEnd rename_in(const Folder &d, const char *from, const char *to)
{
    if (renameat(d.fd, from, d.fd, to) == 0)
        return RENAMED;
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

static sigset_t callers_mask;

void hold_end_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : end_signals)
        sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &callers_mask);
}

void release_end_signals() { sigprocmask(SIG_SETMASK, &callers_mask, nullptr); }

bool file_modified(std::FILE *f, std::time_t &t)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    t = st.st_mtime;
    return true;
}

bool regular_extent(std::FILE *f, long long &at, long long &size)
{
    struct stat st;
    int fd = fileno(f);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    off_t now = lseek(fd, 0, SEEK_CUR);
    if (now < 0)
        return false;
    at = now;
    size = st.st_size;
    return true;
}

DataSpan data_span(std::FILE *f, long long at, long long size)
{
    int fd = fileno(f);
    DataSpan s = {at, size};
    off_t data = lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0 && errno == ENXIO) {
        // A hole to the end, as far as the file still goes: one cut short
        // while it is read has no records past its new end.
        struct stat st;
        long long now = fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : size;
        s.data = now >= size ? size : now > at ? now : at;
    } else if (data >= 0) {
        off_t hole = lseek(fd, data, SEEK_HOLE);
        s.data = data < size ? data : size;
        s.hole = hole >= 0 && hole < size ? hole : size;
    }
    // Where SEEK_DATA is refused all is data, and a hole reads as zeros.
    if (lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0)
        s = {at, at};
    return s;
}

bool seek_to(std::FILE *f, long long at)
{
    return fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0;
}

bool fd_write_zeros(int fd, long long n)
{
    // A hole only past the file's end: below it, old bytes would show.
    struct stat st;
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && at >= st.st_size) {
        off_t end = lseek(fd, static_cast<off_t>(n), SEEK_CUR);
        return end >= 0 && ftruncate(fd, end) == 0;
    }
    return fd_write_zero_bytes(fd, n);
}
