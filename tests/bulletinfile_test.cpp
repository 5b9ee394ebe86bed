/*
 * Opens, writes and closes bulletins on real names in a scratch folder, then checks which way
 * bulletin_open chose and what became of the file behind the name. The first test is a table: each
 * row makes its own set-up, and one loop takes it through snapshot, open, write, close and
 * comparison. Inode numbers are compared as well as contents, since a replaced file and one
 * written in place read the same. The second test checks only the choice of standard output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bulletinfile.h"
#include "textout.h"

namespace {

// A folder of its own for each case, removed afterwards.
struct CaseFolder {
    std::string path;
    CaseFolder()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char name[] = "/tmp/murvo-bf-XXXXXX";
        path = mkdtemp(name);
    }
    ~CaseFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string at(const char *name) const { return path + "/" + name; }
};

std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Gives 0 when stat finds nothing. stat follows symbolic links, so a link answers with its
// target's number.
ino_t inode(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void put(const std::string &path, const char *text) { std::ofstream(path, std::ios::binary) << text; }

// An id that matches no file, for the rows where no user file is in play.
const FileId no_user_file = missing_file();

// Each set-up of the name b.txt, the way bulletin_open chooses for it, and
// how the file stands after the page is put in place.
TEST(BulletinFile, EachSetUpTakesItsWay)
{
    enum After { NEW_FILE, REPLACED, IN_PLACE_SAME, STREAMED, REFUSED };
    const struct {
        const char *what;
        void (*set_up)(const CaseFolder &);
        BulletinOpen open;
        BulletinWay way;
        After after;
        const char *file; // where the page lands, or is checked untouched
    } cases[] = {
        {"missing", [](const CaseFolder &) {}, BULLETIN_OPENED, SWAP, NEW_FILE, "b.txt"},
        {"regular", [](const CaseFolder &d) { put(d.at("b.txt"), "old"); }, BULLETIN_OPENED, SWAP, REPLACED, "b.txt"},
        {"hard-linked",
         [](const CaseFolder &d) {
             put(d.at("b.txt"), "old");
             // Both names now share one inode. The page is looked for under hard.txt, which would
             // still read "old" if b.txt alone were swapped for a new file.
             link(d.at("b.txt").c_str(), d.at("hard.txt").c_str());
         },
         BULLETIN_OPENED, IN_PLACE, IN_PLACE_SAME, "hard.txt"},
        {"FIFO", [](const CaseFolder &d) { mkfifo(d.at("b.txt").c_str(), 0600); }, BULLETIN_OPENED, STREAM, STREAMED,
         "b.txt"},
        {"folder", [](const CaseFolder &d) { mkdir(d.at("b.txt").c_str(), 0755); }, BULLETIN_FAILED, SWAP, REFUSED,
         "b.txt"},
        {"dangling link", [](const CaseFolder &d) { symlink("t.txt", d.at("b.txt").c_str()); }, BULLETIN_OPENED, SWAP,
         NEW_FILE, "t.txt"},
        {"link",
         [](const CaseFolder &d) {
             put(d.at("t.txt"), "old");
             // The relative target is resolved from the link's own folder, so it means the t.txt
             // just made there.
             symlink("t.txt", d.at("b.txt").c_str());
         },
         BULLETIN_OPENED, SWAP, REPLACED, "t.txt"},
        {"the user file",
         [](const CaseFolder &d) { put(d.at("b.txt"), "users"); }, BULLETIN_USER_FILE, SWAP, REFUSED, "b.txt"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        CaseFolder d;
        k.set_up(d);
        std::string path = d.at("b.txt"), landed = d.at(k.file);
        ino_t was = inode(landed);
        // Reading the FIFO here would block, as nothing has it open for writing yet.
        std::string before = k.after == STREAMED ? "" : contents(landed);
        // The folder row is REFUSED too, so the expected open result picks out the one row whose
        // own file is passed as the user file.
        FileId users = k.after == REFUSED && k.open == BULLETIN_USER_FILE ? path_id(path.c_str()) : no_user_file;

        // A FIFO wants a reader before its page can go.
        int reader = k.after == STREAMED ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        static BulletinFile b;
        ASSERT_EQ(bulletin_open(b, path.c_str(), users), k.open);
        if (k.open != BULLETIN_OPENED) {
            EXPECT_EQ(contents(landed), before);
            EXPECT_EQ(inode(landed), was);
            continue;
        }
        EXPECT_EQ(b.way, k.way);
        text_puts(b.out, "page\n");
        ASSERT_TRUE(bulletin_close(b));
        if (k.after == STREAMED) {
            char got[16] = {};
            // The five bytes of "page\n" arrive as six, the newline having become "\r\n".
            EXPECT_EQ(read(reader, got, sizeof got), 6);
            EXPECT_STREQ(got, "page\r\n");
            close(reader);
            continue;
        }
        EXPECT_EQ(contents(landed), "page\r\n");
        if (k.after == REPLACED) {
            EXPECT_NE(inode(landed), was);
        } else if (k.after == IN_PLACE_SAME) {
            EXPECT_EQ(inode(landed), was);
        }
        // ls prints bare entry names, so the scratch folder's own "murvo-" can't match.
        EXPECT_EQ(std::system(("test -z \"$(ls -A '" + d.path + "' | grep murvo-)\"").c_str()), 0)
            << "a temporary file was left";
    }
}

// Standard output by no name, by "-" and by a name for what it has open.
TEST(BulletinFile, StandardOutputByAnyName)
{
    static BulletinFile b;
    // The cast gives all three entries one type, without which the list's type can't be deduced.
    for (const char *name : {static_cast<const char *>(nullptr), "-", "/dev/stdout"}) {
        SCOPED_TRACE(name != nullptr ? name : "null");
        ASSERT_EQ(bulletin_open(b, name, no_user_file), BULLETIN_OPENED);
        EXPECT_EQ(b.way, TO_STDOUT);
    }
}

} // namespace
