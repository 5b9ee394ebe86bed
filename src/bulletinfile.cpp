// The ways a page can take. The way is chosen once, in bulletin_open, from
// what the walk to the file found; no name is looked up again after it.
//
//   TO_STDOUT  no name, "-", or a name for the file standard output has
//              open (/dev/stdout): written as it goes.
//   SWAP       a regular file with one link, or nothing there yet: written
//              to a new file in the same folder, which takes the old file's
//              owner, group, mode, ACL, other attributes and flags, and is
//              renamed over it once it is on disk.
//   IN_PLACE   a regular file with other hard links, one named through
//              /dev/fd/N, one in a folder that only takes names (chattr
//              +a), or a swap that can't be made (the folder takes no new
//              file, an attribute can't be given, the rename is refused
//              for where the file lives):
//              written over the old bytes from the start, then cut and
//              synced, through the file opened at the start; where nothing
//              was there, through a file made in the folder with O_EXCL.
//   STREAM     a terminal, a FIFO, a character device: written once.
//
// A file of another's that lies in a folder of an account other than root
// and the runner is replaced only by a swap, unless that account could
// write it: it could replace it, but not write over its bytes. So is a file
// in a folder others may rename files in, unless they all could write it.
// Such a file is never taken for standard output's, even where it is.
//
// Refused, with nothing touched: the user file, whatever the way; a file
// that can't be told; a block device; and past another account's folder
// or link, anything but a regular file that account could reach.
//
// The kept copy of the user file takes the swap alone, its temporary file
// made before the scan and renamed in only when the whole run succeeded.
#include "bulletinfile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

static char page[PAGE_ROOM];

// The temporary file, for the signal handler to remove. The pointer is set
// while the signals are held back, so a handler finds a whole name or none.
struct Pending {
    const Folder *dir;
    char name[TEMP_NAME_SIZE];
};
static Pending temp;
static Pending *volatile pending = nullptr;
static Pending copy_temp; // the kept copy's, pending from the scan to the end
static Pending *volatile copy_pending = nullptr;

static void remove_pending(int sig)
{
    if (pending != nullptr)
        unlink_in(*pending->dir, pending->name);
    if (copy_pending != nullptr)
        unlink_in(*copy_pending->dir, copy_pending->name);
    std::signal(sig, SIG_DFL);
    std::raise(sig); // the status then tells truly how the run ended
}

// Unlinked before it is forgotten: a signal in between unlinks it again,
// which does no harm.
static void discard_temp()
{
    unlink_in(*temp.dir, temp.name);
    pending = nullptr;
}

// Only a regular file can be harmed by a page written over it; /dev/null
// may be both ends.
static bool is_user_file(const BulletinFile &b, const FileId &id)
{
    return id.regular && same_file(b.users, id);
}

// The system's reason for a failure, at the bulletin's name.
static void failed_with(BulletinFile &b, int err)
{
    b.file.why.verdict = STEP_ALLOWED;
    b.file.why.err = err;
    b.file.why.owner = -1;
}

static void drop(BulletinFile &b)
{
    if (b.file.fd >= 0)
        fd_close(b.file.fd);
    b.file.fd = -1;
    folder_close(b.file.dir);
}

// Standard output, checked to be no user file.
static BulletinOpen to_stdout(BulletinFile &b, const FileId &out)
{
    if (out.state == FILE_UNKNOWN) {
        failed_with(b, errno);
        return BULLETIN_FAILED;
    }
    if (is_user_file(b, out))
        return BULLETIN_USER_FILE;
    b.out = {stdout, false};
    b.way = TO_STDOUT;
    return BULLETIN_OPENED;
}

BulletinOpen bulletin_open(BulletinFile &b, const char *path, const FileId &users)
{
    b.users = users;
    b.file.fd = -1;
    b.file.dir = no_folder();
    b.existed = false;
    b.not_made = false;
    std::snprintf(b.file.why.at, sizeof b.file.why.at, "%s", path != nullptr ? path : "-");
    failed_with(b, 0);
    if (users.state == FILE_UNKNOWN) {
        failed_with(b, errno);
        return BULLETIN_FAILED;
    }
    FileId out = b.stdout_closed ? missing_file() : file_id(stdout);
    if (path == nullptr || std::strcmp(path, "-") == 0)
        return to_stdout(b, out);

    b.out = {nullptr, false, page, 0, sizeof page};
    if (*path == '\0') {
        failed_with(b, ENOENT); // as the system says of an empty name
        return BULLETIN_FAILED;
    }
    WalkEnd end = open_to_write(path, b.file);
    if (end == WALK_REFUSED)
        return BULLETIN_FAILED;
    // From here on a failure is the file's own, whatever step the walk was at.
    std::snprintf(b.file.why.at, sizeof b.file.why.at, "%s", path);
    b.way = SWAP;
    if (end == WALK_OPENED) {
        b.existed = true;
        FileId id = fd_id(b.file.fd);
        // A name for the file standard output has open (/dev/stdout, or
        // the file it was sent to) is written through it: a new file
        // there would lose what it holds. Not a file that may only be
        // replaced: that would write over it.
        if (same_file(id, out) && !b.file.swap_only) {
            drop(b);
            return to_stdout(b, out);
        }
        BulletinOpen r = id.state == FILE_UNKNOWN ? BULLETIN_FAILED : is_user_file(b, id) ? BULLETIN_USER_FILE : BULLETIN_OPENED;
        if (r == BULLETIN_FAILED)
            failed_with(b, errno);
        if (r != BULLETIN_OPENED) {
            drop(b);
            return r;
        }
        if (!id.regular)
            b.way = STREAM;
        else if (id.links > 1)
            b.way = IN_PLACE; // a swap would part the links
        else if (b.file.by_kernel)
            b.way = IN_PLACE; // /dev/fd/N: no file can be made where it lies
    }
    // A temporary file in a folder that only takes names could never be
    // removed.
    if (b.way == SWAP && folder_appends_only(b.file.dir))
        b.way = IN_PLACE;
    if (b.way != SWAP && b.file.swap_only) {
        b.file.why.verdict = STEP_LENT;
        drop(b);
        return BULLETIN_FAILED;
    }
    if (b.way != SWAP && b.existed)
        folder_close(b.file.dir);
    return BULLETIN_OPENED;
}

enum SwapEnd { SWAPPED, SWAP_FAILED, SWAP_REFUSED };

// Makes a temporary file in dir whose name the signal handler finds in p
// from the moment it exists: at points to p while it does.
static int make_pending(const Folder &dir, Pending &p, Pending *volatile &at, bool own)
{
    catch_end_signals(remove_pending);
    hold_end_signals();
    int t = create_temp(dir, p.name, own);
    int err = errno;
    if (t >= 0) {
        p.dir = &dir;
        at = &p;
    }
    release_end_signals();
    errno = err;
    return t;
}

static SwapEnd swap_in(BulletinFile &b)
{
    int t = make_pending(b.file.dir, temp, pending, !b.existed);
    if (t < 0) {
        failed_with(b, errno);
        b.not_made = true;
        return SWAP_REFUSED;
    }
    // The page goes in before the attributes: a write takes setuid,
    // setgid and file capabilities away.
    bool ok = fd_write_all(t, b.out.buf, b.out.len);
    if (!ok)
        failed_with(b, errno);
    if (ok && b.existed && !copy_attributes(b.file.fd, t)) {
        failed_with(b, errno);
        fd_close(t);
        discard_temp();
        return SWAP_REFUSED;
    }
    if (ok && !fd_sync(t)) {
        failed_with(b, errno);
        ok = false;
    }
    if (!fd_close(t) && ok) {
        failed_with(b, errno);
        ok = false;
    }
    if (!ok) {
        discard_temp();
        return SWAP_FAILED;
    }
    release_for_rename(b.file.fd);
    RenameEnd r = rename_in(b.file.dir, temp.name, b.file.name);
    if (r != RENAMED)
        failed_with(b, errno);
    if (r == RENAMED) {
        pending = nullptr;
        // The rename is on disk once the folder is; a failure here loses
        // nothing the rename did not already do.
        folder_sync(b.file.dir);
        return SWAPPED;
    }
    discard_temp();
    return r == RENAME_WHERE ? SWAP_REFUSED : SWAP_FAILED;
}

// After a refused swap: the file opened at the start, which Windows had to
// let go for the rename, or where nothing was there a file made now in the
// same folder.
static bool open_in_place(BulletinFile &b)
{
    b.file.fd = open_in(b.file.dir, b.file.name, !b.existed);
    b.not_made = b.file.fd < 0;
    if (b.not_made) {
        failed_with(b, errno);
        return false;
    }
    FileId id = fd_id(b.file.fd);
    if (id.state == FILE_KNOWN && id.regular && !is_user_file(b, id))
        return true;
    if (id.state == FILE_KNOWN)
        b.file.why.verdict = STEP_CHANGED;
    else
        failed_with(b, errno);
    return false;
}

bool bulletin_close(BulletinFile &b)
{
    if (b.way == TO_STDOUT) {
        b.stdout_closed = true;
        if (text_close(b.out))
            return true;
        failed_with(b, errno);
        return false;
    }
    bool ok = !b.out.failed;
    if (!ok)
        failed_with(b, EFBIG); // the page outgrew its room
    if (ok && b.way == SWAP) {
        SwapEnd e = swap_in(b);
        if (e != SWAP_REFUSED || b.file.swap_only) {
            drop(b);
            return e == SWAPPED;
        }
        b.way = IN_PLACE;
        b.not_made = false;
    }
    if (ok && b.file.fd < 0 && !open_in_place(b)) {
        drop(b);
        return false;
    }
    folder_close(b.file.dir);
    if (ok && b.way == STREAM)
        ok = fd_write_all(b.file.fd, b.out.buf, b.out.len);
    else if (ok)
        ok = fd_rewrite(b.file.fd, b.out.buf, b.out.len) && fd_sync(b.file.fd);
    if (!ok && !b.out.failed)
        failed_with(b, errno);
    if ((b.file.fd < 0 || !fd_close(b.file.fd)) && ok) {
        failed_with(b, errno);
        ok = false;
    }
    b.file.fd = -1;
    return ok;
}

// Lets the copy's file and folder go, and says r.
static BulletinOpen drop_copy(KeptCopy &c, BulletinOpen r)
{
    if (c.file.fd >= 0)
        fd_close(c.file.fd);
    c.file.fd = -1;
    folder_close(c.file.dir);
    return r;
}

BulletinOpen copy_open(KeptCopy &c, const char *path, const FileId &users)
{
    c.temp = -1;
    c.file.fd = -1;
    c.file.dir = no_folder();
    c.file.why = {STEP_ALLOWED, 0, {}, -1};
    WalkEnd end = *path == '\0' || users.state == FILE_UNKNOWN ? WALK_REFUSED : open_to_write(path, c.file);
    if (end == WALK_REFUSED)
        return BULLETIN_FAILED;
    if (end == WALK_OPENED) {
        FileId id = fd_id(c.file.fd);
        if (id.state == FILE_KNOWN && id.regular && same_file(users, id))
            return drop_copy(c, BULLETIN_USER_FILE);
        if (id.state != FILE_KNOWN || !id.regular || id.links > 1)
            return drop_copy(c, BULLETIN_FAILED);
    }
    c.temp = make_pending(c.file.dir, copy_temp, copy_pending, false);
    c.file.why = {STEP_ALLOWED, errno, {}, -1};
    std::snprintf(c.file.why.at, sizeof c.file.why.at, "%s", path);
    return c.temp >= 0 ? BULLETIN_OPENED : drop_copy(c, BULLETIN_FAILED);
}

bool copy_close(KeptCopy &c, bool keep)
{
    c.file.why.err = 0;
    bool ok = keep && c.temp >= 0 && fd_sync(c.temp);
    ok = (c.temp < 0 || fd_close(c.temp)) && ok;
    c.temp = -1;
    if (ok) {
        release_for_rename(c.file.fd);
        ok = rename_in(c.file.dir, copy_temp.name, c.file.name) == RENAMED;
    }
    if (!ok && keep)
        c.file.why.err = errno;
    if (ok) {
        copy_pending = nullptr;
        folder_sync(c.file.dir);
    } else if (copy_pending != nullptr) {
        unlink_in(*copy_temp.dir, copy_temp.name);
        copy_pending = nullptr;
    }
    drop_copy(c, BULLETIN_OPENED);
    return ok;
}
