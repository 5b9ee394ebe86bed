#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform.h"

namespace {

// Two fresh file systems both number their first file alike: the device
// tells them apart.
TEST(Platform, SameFileTakesTheDeviceAndTheFileNumber)
{
    const struct {
        const char *what;
        FileId a, b;
        bool same;
    } cases[] = {
        {"one file", known_file(7, 2, true, 1), known_file(7, 2, true, 1), true},
        {"file 2 on two devices", known_file(7, 2, true, 1), known_file(8, 2, true, 1), false},
        {"two files on one device", known_file(7, 2, true, 1), known_file(7, 3, true, 1), false},
        {"one side unknown", known_file(0, 0, true, 1), unknown_file(), false},
        {"one side missing", known_file(0, 0, true, 1), missing_file(), false},
        {"both unknown", unknown_file(), unknown_file(), false},
        {"both missing", missing_file(), missing_file(), false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(same_file(k.a, k.b), k.same);
        EXPECT_EQ(same_file(k.b, k.a), k.same);
    }
}

TEST(Platform, AnOpenStreamAndItsNameAreOneFile)
{
    char path[] = "/tmp/murvo-id-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::FILE *f = fdopen(fd, "wb");
    ASSERT_NE(f, nullptr);
    FileId by_stream = file_id(f), by_name = path_id(path);
    EXPECT_TRUE(by_stream.state == FILE_KNOWN && by_stream.regular && by_stream.links == 1);
    EXPECT_TRUE(same_file(by_stream, by_name));
    std::fclose(f);
    unlink(path);
    FileId gone = path_id(path);
    EXPECT_EQ(gone.state, FILE_MISSING);
    FileId null = path_id("/dev/null");
    EXPECT_EQ(null.state, FILE_KNOWN);
    EXPECT_FALSE(null.regular);
}

// A name right under the root lies in the root: its folder is "/", not the
// working folder, where the same name is another file to be made.
TEST(Platform, ANameUnderTheRootIsNotTheSameNameHere)
{
    const char *const name = "murvo-nothing-here.txt";
    char root_name[64] = "/";
    std::strcat(root_name, name);
    ASSERT_EQ(path_id(root_name).state, FILE_MISSING);
    char was[4096], dir[] = "/tmp/murvo-place-XXXXXX";
    ASSERT_NE(getcwd(was, sizeof was), nullptr);
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    Place root = place_of(root_name), here = place_of(name);
    EXPECT_FALSE(same_place(root, here));
    EXPECT_TRUE(same_place(root, place_of(root_name)));
    EXPECT_TRUE(same_place(here, place_of((std::string("./") + name).c_str())));
    EXPECT_EQ(chdir(was), 0);
    rmdir(dir);
}

// The account file's own names: root's, none for a uid no line has, none
// where the name has no room.
TEST(Platform, AnAccountIsNamedFromTheAccountFile)
{
    const struct {
        const char *what;
        long uid;
        std::size_t room;
        const char *name; // null: none
    } cases[] = {
        {"root", 0, 64, "root"},
        {"root, just room for it", 0, 5, "root"},
        {"root, no room for its NUL", 0, 4, nullptr},
        {"no such uid", 2147480001L, 64, nullptr},
        {"no uid at all", -1, 64, nullptr},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        char name[64] = "unchanged";
        bool found = account_name(k.uid, name, k.room);
        EXPECT_EQ(found, k.name != nullptr);
        if (k.name != nullptr) {
            EXPECT_STREQ(name, k.name);
        }
    }
}

// A hole that runs to the end of a file ends where the file ends now: a
// user file cut short while it is read holds no users past its new end.
TEST(Platform, AHoleToTheEndStopsWhereTheFileNowEnds)
{
    char path[] = "/tmp/murvo-span-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string data(4096, 'x');
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    const long long start = 239000, at = 8192;
    ASSERT_EQ(ftruncate(fd, start), 0);
    std::FILE *f = fdopen(fd, "rb");
    ASSERT_NE(f, nullptr);
    const struct {
        const char *what;
        long long now, data;
    } cases[] = {
        {"as it was", start, start},
        {"cut short past where the scan stands", 100000, 100000},
        {"cut short before it", 5000, at},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(ftruncate(fd, k.now), 0);
        DataSpan s = data_span(f, at, start);
        EXPECT_EQ(s.data, k.data);
    }
    std::fclose(f);
    unlink(path);
}

} // namespace
