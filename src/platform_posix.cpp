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
#include <sys/vfs.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <linux/magic.h>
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

void folder_close(Folder &d)
{
    if (d.fd >= 0)
        close(d.fd);
    d.fd = -1;
}

// The walk holds folders as paths only; syncing needs the folder open.
bool folder_sync(const Folder &d)
{
    int fd = openat(d.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// An owner whose folders and links are trusted as the runner's own.
static bool trusted(uid_t owner) { return owner == 0 || owner == geteuid(); }

// Where a walk stands: the folder it is in, and the owner that the next
// step is judged against (the folder's, or that of a link just followed).
struct Walk {
    int dir = -1;
    uid_t from = 0;
    gid_t from_group = 0;
    bool from_link = false; // from is a link's owner
    bool shared = false;    // the folder is writable by its group or by all
    bool guarded = false;   // something on the way is another account's
    bool lent = false;      // the file is another's, in such an account's folder
};

static void walk_end(Walk &w)
{
    if (w.dir >= 0)
        close(w.dir);
    w.dir = -1;
}

// A step into what st describes: refused out of another account's folder
// or link into a third account's, except onto a regular file with one link
// that lies in that folder itself (the board account's folder may hold a
// bulletin or a user file of root's). Where others may add names, as in
// /tmp, a second hard link may have been made by anyone, to anything.
static bool step_allowed(Walk &w, const struct stat &st, bool last)
{
    if (w.shared && !S_ISDIR(st.st_mode) && st.st_nlink > 1)
        return false;
    if (trusted(w.from) || st.st_uid == w.from)
        return true;
    w.lent = last && !w.from_link && S_ISREG(st.st_mode) && st.st_nlink == 1;
    return w.lent;
}

// Whether the account whose folder lends the file may do what bits (of
// S_IROTH, S_IWOTH) say, by its mode: as its group where the file's group
// is the folder's, else as anyone.
static bool lender_may(const Walk &w, const struct stat &st, mode_t bits)
{
    return st.st_gid == w.from_group ? (st.st_mode & bits << 3) != 0 : (st.st_mode & bits) != 0;
}

// Moves the walk into the folder fd, whose status is st.
static void enter(Walk &w, int fd, const struct stat &st)
{
    walk_end(w);
    w.dir = fd;
    w.from = st.st_uid;
    w.from_group = st.st_gid;
    w.from_link = false;
    w.shared = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    w.guarded = w.guarded || !trusted(st.st_uid);
}

// The root is taken through /proc where it can be: an emulator that runs
// murvo over a prefix of the target's libraries may hand back the prefix
// for "/", while /proc/self/root is the process's own root, chroot and all.
static bool start_at(Walk &w, const char *where)
{
    struct stat st;
    int fd = std::strcmp(where, "/") == 0 ? open("/proc/self/root", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd < 0)
        fd = open(where, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    enter(w, fd, st);
    return true;
}

// Whether /proc is there to reopen a descriptor through.
static bool on_proc_mounted()
{
    struct stat st;
    return stat("/proc/self/fd", &st) == 0;
}

static bool on_proc(int fd)
{
#if defined(__linux__)
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
#else
    return fd < 0;
#endif
}

// Walks path to its last part, following every link by hand. On success
// w.dir is the folder the file lies in, name its name there, and fd (with
// st) the file itself, opened as a path only, or -1 where nothing is there.
static bool walk_path(const char *path, Walk &w, char (&name)[PATH_ROOM], int &fd, struct stat &st)
{
    char todo[PATH_ROOM], link[PATH_ROOM];
    if (!copy_path(todo, path) || todo[0] == '\0' || !start_at(w, todo[0] == '/' ? "/" : "."))
        return false;
    fd = -1;
    std::size_t at = 0;
    for (int links = 0;;) {
        while (todo[at] == '/')
            at++;
        std::size_t n = std::strcspn(todo + at, "/");
        std::size_t after = at + n;
        while (todo[after] == '/')
            after++;
        bool last = todo[after] == '\0';
        // A name that ends in a folder ("x/", ".", "..") is no file.
        if (n == 0 || n >= sizeof name || (last && (todo[at + n] == '/' || (n <= 2 && std::strncmp(todo + at, "..", n) == 0))))
            return false;
        std::memcpy(name, todo + at, n);
        name[n] = '\0';
        at = after;
        if (std::strcmp(name, ".") == 0)
            continue;

        fd = openat(w.dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return last && errno == ENOENT;
        if (fstat(fd, &st) != 0 || !step_allowed(w, st, last && !S_ISLNK(st.st_mode)))
            break;
        // A link of our own process under /proc (/dev/stdin comes to one)
        // names an open file, not a path: the kernel follows it.
        if (S_ISLNK(st.st_mode) && last && !w.guarded && trusted(st.st_uid) && on_proc(fd))
            return true;
        if (S_ISLNK(st.st_mode)) {
            ssize_t len = readlinkat(fd, "", link, sizeof link);
            std::size_t rest = std::strlen(todo + at);
            if (++links > 40 || len <= 0 || static_cast<std::size_t>(len) + 1 + rest >= sizeof todo)
                break;
            close(fd);
            fd = -1;
            // What the link says, then what was left of the path.
            std::memmove(todo + len + 1, todo + at, rest + 1);
            std::memcpy(todo, link, static_cast<std::size_t>(len));
            todo[len] = rest > 0 ? '/' : '\0';
            at = 0;
            if (!trusted(st.st_uid)) {
                w.from = st.st_uid;
                w.from_group = st.st_gid;
                w.from_link = true;
                w.guarded = true;
            }
            if (todo[0] == '/') {
                struct stat root;
                Walk was = w;
                w.dir = -1; // was still holds the folder
                if (!start_at(w, "/") || fstat(w.dir, &root) != 0 || !step_allowed(was, root, false)) {
                    walk_end(was);
                    return false;
                }
                w.guarded = w.guarded || was.guarded;
                walk_end(was);
            }
            continue;
        }
        if (last)
            return true;
        if (!S_ISDIR(st.st_mode))
            break;
        enter(w, fd, st);
        fd = -1;
    }
    if (fd >= 0)
        close(fd);
    fd = -1;
    return false;
}
// What may be opened at the end of a walk: past another account's folder
// or link only a regular file, and where others may add names only a
// regular file or one of root's or the runner's own; a block device or a
// folder is never written. A link left at the end is one of /proc's,
// judged once open.
static bool may_open(const Walk &w, const struct stat &st, bool write)
{
    if (S_ISLNK(st.st_mode))
        return true;
    if (!S_ISREG(st.st_mode) && (w.guarded || (w.shared && !trusted(st.st_uid))))
        return false;
    return !(write && (S_ISBLK(st.st_mode) || S_ISDIR(st.st_mode)));
}

// Opens again the file that found, the walk's descriptor of it, stands
// for, through /proc: the very file, with no name looked up. Where /proc
// is missing, by its name in the walk's folder, never following a link
// and, past another's folder, never waiting.
static int reopen(const Walk &w, const char *name, int found, bool proc_link, int flags)
{
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", found);
    int fd = proc_link ? openat(w.dir, name, flags) : open(self, flags);
    if (fd < 0 && errno == ENOENT && !proc_link && !on_proc_mounted())
        fd = openat(w.dir, name, flags | O_NOFOLLOW | (w.guarded ? O_NONBLOCK : 0));
    return fd;
}

// Opens the last part of a walk, found as st, and makes sure that what was
// opened is the file the walk found. The link of a /proc one is followed
// by the kernel.
static int open_found(const Walk &w, const char *name, int found, const struct stat &st, bool write)
{
    if (!may_open(w, st, write))
        return -1;
    bool proc_link = S_ISLNK(st.st_mode);
    int flags = (write ? O_WRONLY | O_NONBLOCK : O_RDONLY) | O_NOCTTY | O_CLOEXEC;
    int fd = reopen(w, name, found, proc_link, flags);
    // A FIFO's reader may come later: wait for it, as a plain open does.
    if (fd < 0 && errno == ENXIO && write && (S_ISFIFO(st.st_mode) || proc_link))
        fd = reopen(w, name, found, proc_link, flags & ~O_NONBLOCK);
    struct stat now;
    if (fd < 0)
        return -1;
    if (fstat(fd, &now) != 0 || !may_open(w, now, write) ||
        (!proc_link && (now.st_dev != st.st_dev || now.st_ino != st.st_ino))) {
        close(fd);
        return -1;
    }
    // Writes to a regular file never wait; to anything else they may.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Until each step says its own verdict: the errno of the last call, at the
// whole path.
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
    Walk w;
    struct stat st;
    int found;
    t.fd = -1;
    t.dir.fd = -1;
    t.swap_only = false;
    if (!walk_path(path, w, t.name, found, st)) {
        say_failed(t.why, path);
        walk_end(w);
        return WALK_REFUSED;
    }
    t.dir.fd = w.dir;
    if (found < 0)
        return WALK_MISSING;
    t.fd = open_found(w, t.name, found, st, true);
    close(found);
    // The account may replace another's file in its folder, but may write
    // over its bytes only where it could write the file itself.
    t.swap_only = w.lent && !lender_may(w, st, S_IWOTH);
    if (t.fd >= 0)
        return WALK_OPENED;
    say_failed(t.why, path);
    folder_close(t.dir);
    return WALK_REFUSED;
}

std::FILE *open_to_read(const char *path, WalkWhy &why)
{
    Walk w;
    struct stat st;
    char name[PATH_ROOM];
    int found, fd = -1;
    if (walk_path(path, w, name, found, st) && found >= 0) {
        if (!w.lent || lender_may(w, st, S_IROTH))
            fd = open_found(w, name, found, st, false);
        close(found);
    }
    walk_end(w);
    std::FILE *f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (f == nullptr)
        say_failed(why, path);
    if (f == nullptr && fd >= 0)
        close(fd);
    return f;
}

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
static bool drop_inherited_acl(int fd)
{
    return fremovexattr(fd, "system.posix_acl_access") == 0 || errno == ENODATA || errno == ENOTSUP;
}
#else
static bool drop_inherited_acl(int) { return true; }
static bool copy_xattrs(int, int) { return true; }
static bool copy_flags(int, int) { return true; }
#endif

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
        s.data = size; // a hole to the end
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
