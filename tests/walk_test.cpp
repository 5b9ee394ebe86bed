/*
 * Checks the path walk in two ways. The first test hands made-up facts and file statuses straight
 * to judge_step and compares the verdicts, so owners, FIFOs and block devices are described by
 * numbers and none is created. The second builds real files, folders and symbolic links in a
 * temporary folder and sends names through open_to_write and open_to_read, comparing how the walk
 * ended, the reason, the errno and the path it stopped at. The two share no state: the tables are
 * local to their tests, and the folder is deleted when its test ends.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "walk.h"

namespace {

// Both user and group ids are drawn from these: ROOT, BOARD and OTHER serve as either, GROUP and
// ELSEWHERE as groups. They are only written into structs, so no such account has to exist on the
// machine.
constexpr long ROOT = 0, BOARD = 65534, OTHER = 1000, GROUP = 50, ELSEWHERE = 60;

// Builds the status of an imagined file. The mode carries the file type and the permission bits
// together, as in S_IFREG | 0640. One link is the default, so a row that passes 2 is about a
// second hard link. The return type needs the word struct, because the function stat() hides the
// type's plain name.
struct stat status(mode_t mode, long uid, long gid, nlink_t links = 1)
{
    // Zeroed first, so that a field the rows don't set reads as 0 and not as leftover stack bytes.
    struct stat st = {};
    st.st_mode = mode;
    st.st_uid = static_cast<uid_t>(uid);
    st.st_gid = static_cast<gid_t>(gid);
    st.st_nlink = links;
    return st;
}

// The verdict of one step, from who vouches for it, the folder the file
// lies in and the file's status, as root runs murvo.
TEST(Walk, EachStepTakesItsVerdict)
{
    // Many rows come in pairs that differ in one thing, so that a failure points at one rule.
    // Permission classes decide several: in a folder GROUP may write, a file of mode 0604 and
    // group GROUP is refused, since members are held to the group bits, 0, and never reach the
    // others' 4. With mode 0644 and group ELSEWHERE the same members count as others and may read.
    // Under 01777 the sticky bit stops strangers renaming, so even a 0600 file of root's passes.
    const struct {
        const char *what;
        // Filled by position, so a field added or moved in StepFacts shifts these values, and
        // neighbouring flags can change places without a compile error. The rows give two ids, a
        // flag for having come through the board's link, one for the board's folder, the folder's
        // mode and group, what is wanted of the step, whether the board may do that itself,
        // whether there is an ACL, and whether the folder is under /proc.
        StepFacts f;
        struct stat st;
        // Two answers for one step, as a file can be replaced by a new one or written where it is.
        // They part in both directions: root's 0666 file that the board may not write is STEP_LENT
        // but STEP_LENDER_MAY_NOT in place, and a 0644 file in a folder its group may write is
        // allowed, but STEP_RENAMERS_MAY_NOT in place.
        Verdict verdict, in_place;
        // True in a single row, root's link under /proc at the end of the path. The same link past
        // the board's folder, and a link of root's elsewhere, are allowed too but must leave this
        // false.
        bool kernel_follows;
    } cases[] = {
        {"root's file in root's folder",
         {ROOT, ROOT, false, false, S_IFDIR | 0755, ROOT, STEP_READ, false, false, false},
         status(S_IFREG | 0600, ROOT, ROOT), STEP_ALLOWED, STEP_ALLOWED, false},
        {"root's file in the board's folder, the board may write it",
         {ROOT, BOARD, false, true, S_IFDIR | 0755, BOARD, STEP_WRITE, true, false, false},
         status(S_IFREG | 0644, ROOT, ROOT), STEP_LENT, STEP_ALLOWED, false},
        {"root's file in the board's folder, the board may not write it: replaced only",
         {ROOT, BOARD, false, true, S_IFDIR | 0755, BOARD, STEP_WRITE, false, false, false},
         status(S_IFREG | 0666, ROOT, ROOT), STEP_LENT, STEP_LENDER_MAY_NOT, false},
        {"root's file in the board's folder, the board may not read it",
         {ROOT, BOARD, false, true, S_IFDIR | 0755, BOARD, STEP_READ, false, false, false},
         status(S_IFREG | 0644, ROOT, ROOT), STEP_LENDER_MAY_NOT, STEP_ALLOWED, false},
        {"root's file with a second hard link, in the board's folder",
         {ROOT, BOARD, false, true, S_IFDIR | 0755, BOARD, STEP_WRITE, true, false, false},
         status(S_IFREG | 0666, ROOT, ROOT, 2), STEP_OTHERS_FILE, STEP_ALLOWED, false},
        {"root's file through the board's link",
         {ROOT, BOARD, true, true, S_IFDIR | 0755, BOARD, STEP_WRITE, true, false, false},
         status(S_IFREG | 0644, ROOT, ROOT), STEP_OTHERS_FILE, STEP_ALLOWED, false},
        {"root's folder out of the board's",
         {ROOT, BOARD, false, true, S_IFDIR | 0755, BOARD, STEP_THROUGH, false, false, false},
         status(S_IFDIR | 0755, ROOT, ROOT), STEP_OTHERS_FILE, STEP_ALLOWED, false},
        {"a third account's link in the board's folder",
         {ROOT, BOARD, false, true, S_IFDIR | 0755, BOARD, STEP_WRITE, false, false, false},
         status(S_IFLNK | 0777, OTHER, OTHER), STEP_OTHERS_FILE, STEP_ALLOWED, false},
        {"the board's own file in its folder",
         {ROOT, BOARD, false, true, S_IFDIR | 0755, BOARD, STEP_WRITE, false, false, false},
         status(S_IFREG | 0600, BOARD, BOARD), STEP_ALLOWED, STEP_ALLOWED, false},
        {"a second hard link in root's folder its group may write",
         {ROOT, ROOT, false, false, S_IFDIR | 0770, BOARD, STEP_WRITE, false, false, false},
         status(S_IFREG | 0600, ROOT, ROOT, 2), STEP_SHARED_LINKS, STEP_ALLOWED, false},
        {"a second hard link to a link in /tmp",
         {ROOT, ROOT, false, false, S_IFDIR | 01777, ROOT, STEP_THROUGH, false, false, false},
         status(S_IFLNK | 0777, ROOT, ROOT, 2), STEP_SHARED_LINKS, STEP_ALLOWED, false},
        {"the board's FIFO in /tmp",
         {ROOT, ROOT, false, false, S_IFDIR | 01777, ROOT, STEP_WRITE, false, false, false},
         status(S_IFIFO | 0666, BOARD, BOARD), STEP_SHARED_NOT_OURS, STEP_ALLOWED, false},
        {"root's FIFO in /tmp",
         {ROOT, ROOT, false, false, S_IFDIR | 01777, ROOT, STEP_WRITE, false, false, false},
         status(S_IFIFO | 0600, ROOT, ROOT), STEP_ALLOWED, STEP_ALLOWED, false},
        {"the board's FIFO past the board's link",
         {ROOT, BOARD, true, true, S_IFDIR | 0755, ROOT, STEP_WRITE, false, false, false},
         status(S_IFIFO | 0666, BOARD, BOARD), STEP_NOT_REGULAR, STEP_ALLOWED, false},
        {"a block device, written",
         {ROOT, ROOT, false, false, S_IFDIR | 0755, ROOT, STEP_WRITE, false, false, false},
         status(S_IFBLK | 0660, ROOT, ROOT), STEP_NEVER_WRITTEN, STEP_ALLOWED, false},
        {"a folder, written",
         {ROOT, ROOT, false, false, S_IFDIR | 0755, ROOT, STEP_WRITE, false, false, false},
         status(S_IFDIR | 0755, ROOT, ROOT), STEP_NEVER_WRITTEN, STEP_ALLOWED, false},
        {"a block device, read",
         {ROOT, ROOT, false, false, S_IFDIR | 0755, ROOT, STEP_READ, false, false, false},
         status(S_IFBLK | 0660, ROOT, ROOT), STEP_ALLOWED, STEP_ALLOWED, false},
        {"root's private file where the folder's group may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 02775, GROUP, STEP_READ, false, false, false},
         status(S_IFREG | 0600, ROOT, ROOT), STEP_RENAMERS_MAY_NOT, STEP_ALLOWED, false},
        {"a file the folder's group may read, where it may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 02775, GROUP, STEP_READ, false, false, false},
         status(S_IFREG | 0640, ROOT, GROUP), STEP_ALLOWED, STEP_ALLOWED, false},
        {"a file all but its group may read, where the group may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 02775, GROUP, STEP_READ, false, false, false},
         status(S_IFREG | 0604, ROOT, GROUP), STEP_RENAMERS_MAY_NOT, STEP_ALLOWED, false},
        {"a file of another group that all may read, where the group may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 0775, GROUP, STEP_READ, false, false, false},
         status(S_IFREG | 0644, ROOT, ELSEWHERE), STEP_ALLOWED, STEP_ALLOWED, false},
        {"a file only another group may read, where the group may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 0775, GROUP, STEP_READ, false, false, false},
         status(S_IFREG | 0640, ROOT, ELSEWHERE), STEP_RENAMERS_MAY_NOT, STEP_ALLOWED, false},
        {"a file only the folder's group may read, where all may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 0777, GROUP, STEP_READ, false, false, false},
         status(S_IFREG | 0640, ROOT, GROUP), STEP_RENAMERS_MAY_NOT, STEP_ALLOWED, false},
        {"a file all may read, where all may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 0777, GROUP, STEP_READ, false, false, false},
         status(S_IFREG | 0644, ROOT, GROUP), STEP_ALLOWED, STEP_ALLOWED, false},
        {"a file with an ACL, where all may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 0777, GROUP, STEP_READ, false, true, false},
         status(S_IFREG | 0666, ROOT, GROUP), STEP_RENAMERS_MAY_NOT, STEP_ALLOWED, false},
        {"a file the folder's group may only read, written where it may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 02775, GROUP, STEP_WRITE, false, false, false},
         status(S_IFREG | 0644, ROOT, GROUP), STEP_ALLOWED, STEP_RENAMERS_MAY_NOT, false},
        {"a file the folder's group may write, written where it may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 02775, GROUP, STEP_WRITE, false, false, false},
         status(S_IFREG | 0660, ROOT, GROUP), STEP_ALLOWED, STEP_ALLOWED, false},
        {"a folder only its owner may go through, where all may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 0777, GROUP, STEP_THROUGH, false, false, false},
         status(S_IFDIR | 0700, ROOT, ROOT), STEP_RENAMERS_MAY_NOT, STEP_ALLOWED, false},
        {"a folder the folder's group may go through, where it may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 02775, GROUP, STEP_THROUGH, false, false, false},
         status(S_IFDIR | 02750, ROOT, GROUP), STEP_ALLOWED, STEP_ALLOWED, false},
        {"a folder with an ACL, where all may rename",
         {ROOT, ROOT, false, false, S_IFDIR | 0777, GROUP, STEP_THROUGH, false, true, false},
         status(S_IFDIR | 0755, ROOT, GROUP), STEP_RENAMERS_MAY_NOT, STEP_ALLOWED, false},
        {"root's private file in /tmp, where none may rename another's",
         {ROOT, ROOT, false, false, S_IFDIR | 01777, ROOT, STEP_READ, false, false, false},
         status(S_IFREG | 0600, ROOT, ROOT), STEP_ALLOWED, STEP_ALLOWED, false},
        {"root's link under /proc at the end",
         {ROOT, ROOT, false, false, S_IFDIR | 0500, ROOT, STEP_WRITE, false, false, true},
         status(S_IFLNK | 0700, ROOT, ROOT), STEP_ALLOWED, STEP_ALLOWED, true},
        {"root's link under /proc, past the board's folder",
         {ROOT, ROOT, false, true, S_IFDIR | 0500, ROOT, STEP_WRITE, false, false, true},
         status(S_IFLNK | 0700, ROOT, ROOT), STEP_ALLOWED, STEP_ALLOWED, false},
        {"root's link elsewhere at the end",
         {ROOT, ROOT, false, false, S_IFDIR | 0755, ROOT, STEP_WRITE, false, false, false},
         status(S_IFLNK | 0777, ROOT, ROOT), STEP_ALLOWED, STEP_ALLOWED, false},
    };
    for (const auto &c : cases) {
        // The checks below don't stop the loop, so several rows can fail in one run; the trace
        // says which row each failure belongs to.
        SCOPED_TRACE(c.what);
        StepVerdict v = judge_step(c.f, c.st);
        EXPECT_EQ(v.verdict, c.verdict);
        EXPECT_EQ(v.in_place, c.in_place);
        EXPECT_EQ(v.kernel_follows, c.kernel_follows);
    }
}

// A folder of its own for a walk, removed afterwards.
struct WalkFolder {
    // Set once by the constructor; at() and the destructor build on it.
    std::string path;
    WalkFolder()
    {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen letters over
        // the six X's.
        char name[] = "/tmp/murvo-walk-XXXXXX";
        path = mkdtemp(name);
    }
    // Runs also when an ASSERT leaves the test early, since that is a plain return. rm removes
    // symbolic links themselves and doesn't follow them, so looping links do no harm here.
    ~WalkFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string at(const std::string &name) const { return path + "/" + name; }
};

// Where a walk ends and why, on the names the walk itself refuses.
TEST(Walk, SaysWhyItEnds)
{
    WalkFolder d;
    std::FILE *f = std::fopen(d.at("t.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(mkdir(d.at("sub").c_str(), 0755), 0);
    // The link targets are relative, so each is looked up from the folder the link lies in. This
    // one names itself and can never be resolved.
    ASSERT_EQ(symlink("self", d.at("self").c_str()), 0);
    // Leads through t.txt, a regular file, as if it were a folder.
    ASSERT_EQ(symlink("t.txt/x", d.at("into-file").c_str()), 0);
    // l1 -> l2 -> ... -> l40 -> t.txt: 40 links; l0 -> l1 is one more.
    for (int i = 0; i <= 40; i++) {
        // The loop makes 41 links, l0 to l40. Opening l1 follows l1 to l40, which is 40 links and
        // still allowed; l0 follows 41 and must be refused.
        std::string to = i == 40 ? "t.txt" : "l" + std::to_string(i + 1);
        ASSERT_EQ(symlink(to.c_str(), d.at("l" + std::to_string(i)).c_str()), 0);
    }
    // The test made everything in the folder, so this is the owner a refusal must report, even for
    // sub/none, which doesn't exist.
    const long me = static_cast<long>(geteuid());
    const struct {
        const char *name;
        WalkEnd end;
        // STEP_ALLOWED beside WALK_REFUSED means that no rule of the walk objected and the reason
        // is in err, such as ENOTDIR for a file used as a folder.
        Verdict verdict;
        // A missing last name, none.txt, ends as WALK_MISSING with err 0, while a missing folder
        // on the way, sub/none, is a refusal with ENOENT.
        int err;
        // Compared for refusals alone, so the other rows leave it empty. Where links were followed
        // it is the link as named in the path: l0 and not the link where the count ran out,
        // into-file and not t.txt.
        const char *at; // after the folder's path
    } cases[] = {
        {"t.txt", WALK_OPENED, STEP_ALLOWED, 0, ""},
        {"l1", WALK_OPENED, STEP_ALLOWED, 0, ""},
        {"l0", WALK_REFUSED, STEP_TOO_MANY_LINKS, ELOOP, "/l0"},
        {"self", WALK_REFUSED, STEP_TOO_MANY_LINKS, ELOOP, "/self"},
        {"t.txt/", WALK_REFUSED, STEP_NOT_A_FILE, EISDIR, "/t.txt"},
        {"sub/..", WALK_REFUSED, STEP_NOT_A_FILE, EISDIR, "/sub/.."},
        {"sub/.", WALK_REFUSED, STEP_NOT_A_FILE, EISDIR, "/sub/."},
        {"t.txt/x", WALK_REFUSED, STEP_ALLOWED, ENOTDIR, "/t.txt"},
        {"into-file", WALK_REFUSED, STEP_ALLOWED, ENOTDIR, "/into-file"},
        {"sub/none/x", WALK_REFUSED, STEP_ALLOWED, ENOENT, "/sub/none"},
        {"none.txt", WALK_MISSING, STEP_ALLOWED, 0, ""},
    };
    for (const auto &c : cases) {
        std::string path = d.at(c.name);
        SCOPED_TRACE(c.name);
        // A new one for each name, so no reason or descriptor is carried over from the row before.
        Target t;
        WalkEnd end = open_to_write(path.c_str(), t);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(t.why.verdict, c.verdict);
        EXPECT_EQ(t.why.err, c.err);
        if (end == WALK_REFUSED) {
            EXPECT_EQ(std::string(t.why.at), d.path + c.at);
            EXPECT_EQ(t.why.owner, me);
        }
        // The descriptor is negative when nothing was opened, but the folder below is given back
        // after every walk, whatever its end.
        if (t.fd >= 0)
            close(t.fd);
        folder_close(t.dir);
    }
    WalkWhy why;
    // For reading, a missing file is an error: the same name that ended above as WALK_MISSING with
    // err 0 gives ENOENT here, with its path.
    EXPECT_EQ(open_to_read(d.at("none.txt").c_str(), why), nullptr);
    EXPECT_EQ(why.err, ENOENT);
    EXPECT_EQ(std::string(why.at), d.at("none.txt"));
    // A name of exactly PATH_ROOM bytes is already too long. The same why is used again, so the
    // call has to replace the verdict left by the one before.
    std::string long_name(PATH_ROOM, 'x');
    EXPECT_EQ(open_to_read(long_name.c_str(), why), nullptr);
    EXPECT_EQ(why.verdict, STEP_TOO_LONG);
}

} // namespace
