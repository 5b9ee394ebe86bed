#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "testutil.h"
#include "textout.h"

namespace {

TEST(TextOut, EveryLfBecomesCrLfAndNothingElseChanges)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\n", "\r\n"},
        {"a\nb\n\n", "a\r\nb\r\n\r\n"},
        {"\r\n", "\r\r\n"},
        {std::string("\x1b[0m\x1a\x80\xff\0z", 8), std::string("\x1b[0m\x1a\x80\xff\0z", 8)},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.in);
        EXPECT_EQ(captured([&](TextOut &o) { text_write(o, k.in.data(), k.in.size()); }), k.out);
    }
    EXPECT_EQ(captured([](TextOut &o) { text_printf(o, "%s|%5u\n", "x\ny", 42u); }),
              "x\r\ny|   42\r\n");
}

TEST(TextOut, OversizedFormatCountsAsFailure)
{
    TextOut out = {std::tmpfile(), false};
    text_printf(out, "%300s", "");
    EXPECT_TRUE(out.failed);
    EXPECT_FALSE(text_close(out));
}

// The page is made in memory before it goes to a file: what doesn't fit
// there fails, and nothing past the room is written.
TEST(TextOut, MemoryHoldsWhatFitsAndFailsPastIt)
{
    char room[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    TextOut out = {nullptr, false, room, 0, 6};
    text_puts(out, "ab\nc");
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(std::string(room, out.len), "ab\r\nc");
    text_puts(out, "de");
    EXPECT_TRUE(out.failed);
    EXPECT_FALSE(text_close(out));
    EXPECT_EQ(std::string(room, 8), "ab\r\nc###");
}

TEST(TextOut, CloseReportsAFullDevice)
{
    TextOut out = {std::fopen("/dev/full", "wb"), false};
    if (out.file == nullptr)
        GTEST_SKIP() << "no /dev/full here";
    text_puts(out, "a short line\n");
    EXPECT_FALSE(text_close(out));
}

// The last bytes can be written and the close still fail; that is a
// failure too. The stream's descriptor is closed under it, so its own close
// finds nothing to close.
TEST(TextOut, CloseReportsAFailedClose)
{
    TextOut out = {std::tmpfile(), false};
    ASSERT_NE(out.file, nullptr);
    text_puts(out, "the whole page\n");
    ASSERT_EQ(std::fflush(out.file), 0);
    ASSERT_EQ(close(fileno(out.file)), 0);
    EXPECT_FALSE(text_close(out));
}

} // namespace
