#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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
        {"one file", {7, 2, true, true, false}, {7, 2, true, true, false}, true},
        {"file 2 on two devices", {7, 2, true, true, false}, {8, 2, true, true, false}, false},
        {"two files on one device", {7, 2, true, true, false}, {7, 3, true, true, false}, false},
        {"one side unknown", {7, 2, true, true, false}, {7, 2, false, false, false}, false},
        {"both unknown", {0, 0, false, false, true}, {0, 0, false, false, true}, false},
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
    EXPECT_TRUE(by_stream.known && by_stream.regular);
    EXPECT_TRUE(same_file(by_stream, by_name));
    std::fclose(f);
    unlink(path);
    FileId gone = path_id(path);
    EXPECT_TRUE(gone.missing);
    EXPECT_FALSE(gone.known);
    FileId null = path_id("/dev/null");
    EXPECT_TRUE(null.known);
    EXPECT_FALSE(null.regular);
}

} // namespace
