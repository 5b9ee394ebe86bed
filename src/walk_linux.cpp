// The walk to a file, one part of its path at a time, each opened from the
// one before as an O_PATH descriptor, so that no name is looked up twice;
// the file found is opened again through /proc. judge_step holds the rule
// of every step; the walk asks it and moves descriptors.
#include "platform_impl.h"
#include "walk.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

// The most links one walk follows.
constexpr int MAX_LINKS = 40;

static bool trusted(const StepFacts &f, long uid) { return uid == 0 || uid == f.runner; }

// Whether everyone who may rename files in the folder could do what bits
// (S_IROTH or S_IWOTH) say to the file. Some of them may be in the file's
// group and the rest not: the group and the other bits must both grant
// it, but where only the folder's group may write the folder and the file
// is of that group, whose members all get the group bits. An ACL may name
// one of them and grant it less than the mode bits show.
static bool renamers_may(const StepFacts &f, const struct stat &st, mode_t bits)
{
    bool group = (st.st_mode & bits << 3) != 0, other = (st.st_mode & bits) != 0;
    bool only_group = (f.folder_mode & S_IWOTH) == 0 && static_cast<long>(st.st_gid) == f.folder_group;
    return !f.acl && group && (other || only_group);
}

// A step out of another account's folder or link into a third account's
// is refused, but for a regular file with one link in that folder itself:
// the board's folder may hold a bulletin or a user file of root's. Such a
// file is lent: read only where that account could read it, written over
// only where it could write it. Where others may add names, as in /tmp, a
// second hard link may have been made by anyone, to anything; where they
// may also rename files, any of them could have put any file of the folder
// at this name. Past another account's folder or link only a regular file
// is opened; a block device or a folder is never written.
StepVerdict judge_step(const StepFacts &f, const struct stat &st)
{
    StepVerdict v = {STEP_ALLOWED, STEP_ALLOWED, false};
    bool link = S_ISLNK(st.st_mode);
    bool end = f.place != STEP_THROUGH;
    bool shared = (f.folder_mode & (S_IWGRP | S_IWOTH)) != 0;
    bool renamers = shared && (f.folder_mode & S_ISVTX) == 0;
    if (shared && !S_ISDIR(st.st_mode) && st.st_nlink > 1)
        return {STEP_SHARED_LINKS, STEP_ALLOWED, false};
    if (!trusted(f, f.by) && static_cast<long>(st.st_uid) != f.by) {
        if (!end || link || f.by_link || !S_ISREG(st.st_mode) || st.st_nlink != 1)
            return {STEP_OTHERS_FILE, STEP_ALLOWED, false};
        v.verdict = STEP_LENT;
    }
    if (link) {
        v.kernel_follows = end && f.proc && !f.guarded && trusted(f, st.st_uid);
        return v;
    }
    // A folder where others may rename is gone through only where they all
    // could go through it: any of them could have put it at this name.
    if (!end && renamers && S_ISDIR(st.st_mode) && !renamers_may(f, st, S_IXOTH))
        return {STEP_RENAMERS_MAY_NOT, STEP_ALLOWED, false};
    if (!end)
        return v;
    if (!S_ISREG(st.st_mode) && f.guarded)
        return {STEP_NOT_REGULAR, STEP_ALLOWED, false};
    if (!S_ISREG(st.st_mode) && shared && !trusted(f, st.st_uid))
        return {STEP_SHARED_NOT_OURS, STEP_ALLOWED, false};
    if (f.place == STEP_WRITE && (S_ISBLK(st.st_mode) || S_ISDIR(st.st_mode)))
        return {STEP_NEVER_WRITTEN, STEP_ALLOWED, false};
    Verdict no = STEP_ALLOWED;
    if (v.verdict == STEP_LENT && !f.lender_may)
        no = STEP_LENDER_MAY_NOT;
    else if (renamers && !renamers_may(f, st, f.place == STEP_READ ? S_IROTH : S_IWOTH))
        no = STEP_RENAMERS_MAY_NOT;
    if (f.place == STEP_READ && no != STEP_ALLOWED)
        return {no, STEP_ALLOWED, false};
    v.in_place = no;
    return v;
}

// A file whose ACL says more than its mode bits carries this attribute;
// where that can't be asked, it is taken to have one.
static bool has_acl(int fd)
{
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (getxattr(self, "system.posix_acl_access", nullptr, 0) >= 0)
        return true;
    return errno != ENODATA && errno != ENOTSUP;
}

// Room for an account's groups, the most Linux gives one.
constexpr int GROUPS_ROOM = 65536;
static gid_t lender_groups[GROUPS_ROOM];
static gid_t runner_groups[GROUPS_ROOM];

// The account file's entry of uid: its name, where it fits in room, and
// its group. The C library's other sources of accounts are left alone: a
// static build would have to load modules for them into a program linked
// without them, which may crash it, and an account they alone know only
// has fewer groups here.
static bool account_entry(long uid, char *name, std::size_t room, gid_t &gid)
{
    std::FILE *f = uid < 0 ? nullptr : std::fopen("/etc/passwd", "re");
    struct passwd *pw = nullptr;
    while (f != nullptr && (pw = fgetpwent(f)) != nullptr && static_cast<long>(pw->pw_uid) != uid) {
    }
    bool found = pw != nullptr && std::strlen(pw->pw_name) < room;
    if (found) {
        std::strcpy(name, pw->pw_name);
        gid = pw->pw_gid;
    }
    if (f != nullptr)
        std::fclose(f);
    return found;
}

bool account_name(long uid, char *name, std::size_t room)
{
    gid_t gid;
    return account_entry(uid, name, room, gid);
}

// uid's group, and its groups in lender_groups (n of them), from the
// account files; false where they have no entry for it.
static bool account_of(uid_t uid, gid_t &gid, int &n)
{
    static char name[256];
    n = 0;
    if (!account_entry(static_cast<long>(uid), name, sizeof name, gid))
        return false;
    lender_groups[n++] = gid;
    std::FILE *f = std::fopen("/etc/group", "re");
    struct group *gr;
    while (f != nullptr && n < GROUPS_ROOM && (gr = fgetgrent(f)) != nullptr)
        for (char **m = gr->gr_mem; *m != nullptr; m++)
            if (std::strcmp(*m, name) == 0 && gr->gr_gid != gid) {
                lender_groups[n++] = gr->gr_gid;
                break;
            }
    if (f != nullptr)
        std::fclose(f);
    return true;
}

// Whether the account uid may do what (R_OK or W_OK) to the file fd, whose
// status is st, asked of the kernel as that account: its ids, and its
// groups from the account files, so that ACLs and real groups count.
// Where they have no entry for it, it has no groups but the file's own,
// and it may only where anyone may too. Where the kernel can't be asked
// as that account, as by a runner without the right to take its ids, it
// may only where anyone may.
static bool lender_may(int fd, const struct stat &st, uid_t uid, int what, bool acl)
{
    // Anyone: in the file's group or not.
    mode_t bits = what == R_OK ? S_IROTH : S_IWOTH;
    bool anyone = (st.st_mode & bits) != 0 && (st.st_mode & bits << 3) != 0 && !acl;
    gid_t gid = st.st_gid;
    int n = 0;
    bool known = account_of(uid, gid, n);
    int had = getgroups(GROUPS_ROOM, runner_groups);
    if (had < 0 || setgroups(static_cast<std::size_t>(n), lender_groups) != 0)
        return anyone;
    bool asked = false, may = false;
    int old_uid = setfsuid(uid), old_gid = setfsgid(gid);
    if (setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(uid) &&
        setfsgid(static_cast<gid_t>(-1)) == static_cast<int>(gid)) {
        // The C library's faccessat may answer from the mode bits alone.
        long rc = syscall(SYS_faccessat2, fd, "", what, AT_EMPTY_PATH | AT_EACCESS);
        asked = rc == 0 || errno != ENOSYS;
        may = rc == 0;
    }
    setfsuid(static_cast<uid_t>(old_uid));
    setfsgid(static_cast<gid_t>(old_gid));
    // Going on with another account's groups would lend the runner's rights
    // to no one, but would judge every later file wrongly.
    if (setgroups(static_cast<std::size_t>(had), runner_groups) != 0)
        std::abort();
    if (!asked)
        return anyone;
    return known ? may : may && anyone;
}

// Where a walk stands: the folder it is in, and who vouches for the next
// step (the folder's owner, or that of a link just followed).
struct Walk {
    int dir = -1;
    struct stat dir_st = {};
    long by = 0;
    bool by_link = false;
    bool guarded = false;  // something on the way is another account's
    mode_t renamed = 0;    // S_IWGRP, S_IWOTH: who may rename in a folder passed
    gid_t renamed_group = 0;
    std::size_t seen = 0;  // how much of the caller's path the walk came through
};

static void walk_end(Walk &w)
{
    if (w.dir >= 0)
        close(w.dir);
    w.dir = -1;
}

static bool trusted_id(uid_t owner) { return owner == 0 || owner == geteuid(); }

// Moves the walk into the folder fd, whose status is st.
static void enter(Walk &w, int fd, const struct stat &st)
{
    walk_end(w);
    w.dir = fd;
    w.dir_st = st;
    w.by = st.st_uid;
    w.by_link = false;
    w.guarded = w.guarded || !trusted_id(st.st_uid);
    // Those who may rename files in a folder chose what lies at each of its
    // names, and so all below it. An ACL may let any account write it (its
    // group bits then show only the most any of them gets); two such
    // folders of different groups let the members of both.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
        mode_t bits = st.st_mode & (S_IWGRP | S_IWOTH);
        if (has_acl(fd) || (w.renamed != 0 && w.renamed_group != st.st_gid))
            bits |= S_IWOTH;
        w.renamed |= bits;
        w.renamed_group = st.st_gid;
    }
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

static bool on_proc(int fd)
{
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Whether /proc is there to reopen a descriptor through.
static bool on_proc_mounted()
{
    struct stat st;
    return stat("/proc/self/fd", &st) == 0;
}

// What the walk knows of a step into the file fd, whose status is st. The
// kernel is asked only what the verdict may need.
static StepFacts facts_of(const Walk &w, StepPlace place, int fd, const struct stat &st)
{
    StepFacts f = {static_cast<long>(geteuid()), w.by, w.by_link, w.guarded, w.dir_st.st_mode,
                   static_cast<long>(w.dir_st.st_gid), place, false, false, false};
    // Below a folder that others may rename files in, each step is judged
    // as if it lay in that folder.
    if (w.renamed != 0) {
        f.folder_mode = (f.folder_mode & ~S_ISVTX) | w.renamed;
        f.folder_group = static_cast<long>(w.renamed_group);
        if (place == STEP_THROUGH && fd >= 0 && S_ISDIR(st.st_mode))
            f.acl = has_acl(fd);
    }
    if (place == STEP_THROUGH || fd < 0)
        return f;
    if (S_ISLNK(st.st_mode)) {
        f.proc = on_proc(fd);
    } else if (S_ISREG(st.st_mode)) {
        bool others = !trusted(f, w.by);
        if (others || (w.dir_st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            f.acl = has_acl(fd);
        if (others)
            f.lender_may = lender_may(fd, st, static_cast<uid_t>(w.by), place == STEP_READ ? R_OK : W_OK, f.acl);
    }
    return f;
}

// Says why the walk of path ends: verdict, err (0 for murvo's own
// refusal), the path as far as the walk came, and who vouched for the step.
static bool ended(WalkWhy &why, Verdict verdict, int err, const char *path, const Walk &w)
{
    why.verdict = verdict;
    why.err = err;
    why.owner = w.dir_st.st_ino != 0 ? w.by : -1;
    std::size_t n = w.seen < sizeof why.at ? w.seen : 0;
    std::memcpy(why.at, path, n);
    why.at[n] = '\0';
    return false;
}

// Walks path to its last part, following every link by hand. On success
// w.dir is the folder the file lies in, name its name there, and fd (with
// st) the file itself as an O_PATH descriptor, or -1 where nothing is
// there; f and v are the facts and the verdict of that last step.
static bool walk_path(const char *path, StepPlace place, Walk &w, char (&name)[PATH_ROOM], int &fd,
                      struct stat &st, StepFacts &f, StepVerdict &v, WalkWhy &why)
{
    char todo[PATH_ROOM], link[PATH_ROOM];
    fd = -1;
    std::size_t total = std::strlen(path);
    if (!copy_path(todo, path))
        return ended(why, STEP_TOO_LONG, ENAMETOOLONG, path, w);
    if (todo[0] == '\0')
        return ended(why, STEP_NOT_A_FILE, ENOENT, path, w);
    if (!start_at(w, todo[0] == '/' ? "/" : "."))
        return ended(why, STEP_ALLOWED, errno, path, w);
    // todo from mine on is the rest of the caller's own path; before it,
    // what links said.
    std::size_t at = 0, mine = 0;
    for (int links = 0;;) {
        while (todo[at] == '/')
            at++;
        std::size_t n = std::strcspn(todo + at, "/");
        std::size_t after = at + n;
        while (todo[after] == '/')
            after++;
        bool last = todo[after] == '\0';
        if (at >= mine)
            w.seen = total - std::strlen(todo + at) + n;
        if (n >= sizeof name)
            return ended(why, STEP_TOO_LONG, ENAMETOOLONG, path, w);
        // A name that ends in a folder ("x/", ".", "..", "/") is no file.
        if (n == 0 || (last && (todo[at + n] == '/' || (n <= 2 && std::strncmp(todo + at, "..", n) == 0))))
            return ended(why, STEP_NOT_A_FILE, EISDIR, path, w);
        std::memcpy(name, todo + at, n);
        name[n] = '\0';
        at = after;
        if (std::strcmp(name, ".") == 0)
            continue;

        fd = openat(w.dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return (last && errno == ENOENT) || ended(why, STEP_ALLOWED, errno, path, w);
        if (fstat(fd, &st) != 0)
            break;
        f = facts_of(w, last ? place : STEP_THROUGH, fd, st);
        v = judge_step(f, st);
        if (v.verdict != STEP_ALLOWED && v.verdict != STEP_LENT) {
            close(fd);
            fd = -1;
            return ended(why, v.verdict, 0, path, w);
        }
        if (S_ISLNK(st.st_mode) && v.kernel_follows)
            return true;
        if (S_ISLNK(st.st_mode)) {
            ssize_t len = readlinkat(fd, "", link, sizeof link);
            if (len <= 0)
                break;
            std::size_t rest = std::strlen(todo + at);
            // A link that names itself would only go round.
            bool self = static_cast<std::size_t>(len) == n && std::memcmp(link, name, n) == 0;
            close(fd);
            fd = -1;
            if (++links > MAX_LINKS || self)
                return ended(why, STEP_TOO_MANY_LINKS, ELOOP, path, w);
            if (static_cast<std::size_t>(len) + 1 + rest >= sizeof todo)
                return ended(why, STEP_TOO_LONG, ENAMETOOLONG, path, w);
            // What the link says, then what was left of the path.
            std::memmove(todo + len + 1, todo + at, rest + 1);
            std::memcpy(todo, link, static_cast<std::size_t>(len));
            todo[len] = rest > 0 ? '/' : '\0';
            mine = (at >= mine ? 0 : mine - at) + static_cast<std::size_t>(len) + 1;
            at = 0;
            if (!trusted_id(st.st_uid)) {
                w.by = st.st_uid;
                w.by_link = true;
                w.guarded = true;
            }
            if (todo[0] == '/') {
                // The root, vouched for by the link (or the folder).
                struct stat root;
                Walk was = w;
                w.dir = -1; // was still holds the folder
                if (!start_at(w, "/") || fstat(w.dir, &root) != 0) {
                    walk_end(was);
                    return ended(why, STEP_ALLOWED, errno, path, w);
                }
                StepVerdict rv = judge_step(facts_of(was, STEP_THROUGH, -1, root), root);
                walk_end(was);
                if (rv.verdict != STEP_ALLOWED)
                    return ended(why, rv.verdict, 0, path, was);
                w.guarded = w.guarded || was.guarded;
            }
            continue;
        }
        if (last)
            return true;
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            break;
        }
        enter(w, fd, st);
        fd = -1;
    }
    int err = errno;
    if (fd >= 0)
        close(fd);
    fd = -1;
    return ended(why, STEP_ALLOWED, err, path, w);
}

// Opens the file the walk found, through its O_PATH descriptor found: by
// /proc/self/fd, which reaches that very file with no name looked up.
// Where /proc is missing, by its name in the walk's folder, never
// following a link and, past another's folder, never waiting. A link of
// /proc's own at the end is followed by the kernel.
static int reopen(const Walk &w, const char *name, int found, bool proc_link, int flags)
{
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", found);
    int fd = proc_link ? openat(w.dir, name, flags) : open(self, flags);
    if (fd < 0 && errno == ENOENT && !proc_link && !on_proc_mounted())
        fd = openat(w.dir, name, flags | O_NOFOLLOW | (w.guarded ? O_NONBLOCK : 0));
    return fd;
}

// Opens the last part of a walk, found as st, judges what was opened as
// the walk judged what it found, and makes sure it is the same file.
static int open_found(const Walk &w, const char *name, int found, const struct stat &st, const StepFacts &f,
                      bool write, const char *path, WalkWhy &why)
{
    bool proc_link = S_ISLNK(st.st_mode);
    int flags = (write ? O_WRONLY | O_NONBLOCK : O_RDONLY) | O_NOCTTY | O_CLOEXEC;
    int fd = reopen(w, name, found, proc_link, flags);
    // A FIFO's reader may come later: wait for it, as a plain open does.
    if (fd < 0 && errno == ENXIO && write && (S_ISFIFO(st.st_mode) || proc_link))
        fd = reopen(w, name, found, proc_link, flags & ~O_NONBLOCK);
    struct stat now;
    if (fd < 0 || fstat(fd, &now) != 0) {
        ended(why, STEP_ALLOWED, errno, path, w);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    Verdict v = judge_step(f, now).verdict;
    if (v == STEP_ALLOWED || v == STEP_LENT)
        v = !proc_link && (now.st_dev != st.st_dev || now.st_ino != st.st_ino) ? STEP_CHANGED : v;
    if (v != STEP_ALLOWED && v != STEP_LENT) {
        ended(why, v, 0, path, w);
        close(fd);
        return -1;
    }
    // Writes to a regular file never wait; to anything else they may.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

static void clear(WalkWhy &why)
{
    why.verdict = STEP_ALLOWED;
    why.err = 0;
    why.at[0] = '\0';
    why.owner = -1;
}

WalkEnd open_to_write(const char *path, Target &t)
{
    Walk w;
    struct stat st;
    StepFacts f;
    StepVerdict v;
    int found;
    t.fd = -1;
    t.dir = no_folder();
    t.swap_only = false;
    t.by_kernel = false;
    clear(t.why);
    if (!walk_path(path, STEP_WRITE, w, t.name, found, st, f, v, t.why)) {
        walk_end(w);
        return WALK_REFUSED;
    }
    t.dir.fd = w.dir;
    if (found < 0)
        return WALK_MISSING;
    t.fd = open_found(w, t.name, found, st, f, true, path, t.why);
    close(found);
    t.by_kernel = v.kernel_follows;
    // The page may replace the file, but may write over its bytes only
    // where those who vouch for it could: why says so, for a caller that
    // can't replace it.
    t.swap_only = v.in_place != STEP_ALLOWED;
    if (t.fd >= 0 && t.swap_only)
        ended(t.why, v.in_place, 0, path, w);
    if (t.fd >= 0)
        return WALK_OPENED;
    folder_close(t.dir);
    return WALK_REFUSED;
}

std::FILE *open_to_read(const char *path, WalkWhy &why)
{
    Walk w;
    struct stat st;
    StepFacts f;
    StepVerdict v;
    char name[PATH_ROOM];
    int found, fd = -1;
    clear(why);
    if (walk_path(path, STEP_READ, w, name, found, st, f, v, why)) {
        if (found < 0)
            ended(why, STEP_ALLOWED, ENOENT, path, w);
        else
            fd = open_found(w, name, found, st, f, false, path, why);
        if (found >= 0)
            close(found);
    }
    walk_end(w);
    std::FILE *f_in = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (f_in == nullptr && fd >= 0) {
        ended(why, STEP_ALLOWED, errno, path, w);
        close(fd);
    }
    return f_in;
}
