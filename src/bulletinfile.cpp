#include "bulletinfile.h"

#include <csignal>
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

static void remove_pending(int sig)
{
    if (pending != nullptr)
        unlink_in(*pending->dir, pending->name);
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

// By the name as given, following links and creating a missing file, as a
// plain open for writing would; the bytes are only cut once the page is in.
static bool open_by_path(BulletinFile &b)
{
    folder_close(b.dir);
    b.fd = open_by_name(b.path);
    if (b.fd < 0)
        return false;
    FileId id = fd_id(b.fd);
    if (id.failed) {
        bulletin_drop(b);
        return false;
    }
    b.way = id.regular ? IN_PLACE : STREAM;
    return true;
}

bool bulletin_open(BulletinFile &b, const char *path)
{
    b.path = path;
    b.fd = -1;
    b.dir.fd = -1;
    if (path == nullptr || std::strcmp(path, "-") == 0) {
        b.out = {stdout, false};
        b.way = TO_STDOUT;
        return true;
    }
    b.out = {nullptr, false, page, 0, sizeof page};
    if (*path == '\0')
        return false;

    // The name is resolved once; from here on the folder's descriptor and
    // the file's own name stand for it. A link that leads nowhere creates
    // its target, as before.
    LinkKind kind = resolve_link(path, b.target);
    if ((kind != NAME_PLAIN && kind != NAME_LINK) || !folder_open(b.dir, b.target, b.base))
        return open_by_path(b);
    int fd = open_existing(b.dir, b.base);
    if (fd == OPEN_REFUSED) {
        folder_close(b.dir);
        return false;
    }
    if (fd == OPEN_ELSEWHERE)
        return open_by_path(b);
    b.fd = fd >= 0 ? fd : -1;
    b.way = SWAP;
    FileId id = bulletin_file_id(b);
    if (id.failed) {
        bulletin_drop(b);
        return false;
    }
    if (fd >= 0 && !id.regular)
        b.way = STREAM;
    else if (fd >= 0 && id.links > 1)
        b.way = IN_PLACE; // a swap would part the links
    if (b.way != SWAP)
        folder_close(b.dir);
    return true;
}

FileId bulletin_file_id(const BulletinFile &b)
{
    FileId none = {0, 0, false, false, true};
    return b.fd >= 0 ? fd_id(b.fd) : none;
}

void bulletin_drop(BulletinFile &b)
{
    if (b.fd >= 0)
        fd_close(b.fd);
    b.fd = -1;
    folder_close(b.dir);
}

enum SwapEnd { SWAPPED, SWAP_FAILED, SWAP_REFUSED };

static SwapEnd swap_in(BulletinFile &b)
{
    catch_end_signals(remove_pending);
    block_end_signals(true);
    int t = create_temp(b.dir, temp.name, b.fd < 0);
    if (t >= 0) {
        temp.dir = &b.dir;
        pending = &temp;
    }
    block_end_signals(false);
    if (t < 0)
        return SWAP_REFUSED;
    // The page goes in before the attributes: a write takes setuid,
    // setgid and file capabilities away.
    bool ok = fd_write_all(t, b.out.buf, b.out.len);
    if (ok && b.fd >= 0 && !copy_attributes(b.fd, t)) {
        fd_close(t);
        discard_temp();
        return SWAP_REFUSED;
    }
    ok = ok && fd_sync(t);
    ok = fd_close(t) && ok;
    if (!ok) {
        discard_temp();
        return SWAP_FAILED;
    }
    release_for_rename(b.fd);
    int r = rename_in(b.dir, temp.name, b.base);
    if (r == 0) {
        pending = nullptr;
        // The rename is on disk once the folder is; a failure here loses
        // nothing the rename did not already do.
        folder_sync(b.dir);
        return SWAPPED;
    }
    discard_temp();
    return r == RENAME_WHERE ? SWAP_REFUSED : SWAP_FAILED;
}

bool bulletin_close(BulletinFile &b)
{
    if (b.way == TO_STDOUT)
        return text_close(b.out);

    bool ok = !b.out.failed;
    if (ok && b.way == SWAP) {
        SwapEnd e = swap_in(b);
        folder_close(b.dir);
        if (e != SWAP_REFUSED) {
            if (b.fd >= 0)
                fd_close(b.fd);
            return e == SWAPPED;
        }
        if (b.fd < 0 && !open_by_path(b))
            return false;
        if (b.way == SWAP)
            b.way = IN_PLACE;
    }
    folder_close(b.dir);
    if (b.fd < 0)
        return false;
    if (ok && b.way == STREAM)
        ok = fd_write_all(b.fd, b.out.buf, b.out.len);
    else if (ok)
        ok = fd_rewrite(b.fd, b.out.buf, b.out.len) && fd_sync(b.fd);
    return fd_close(b.fd) && ok;
}
