#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "bulletin.h"
#include "testutil.h"

namespace {

const char *const STAMP = "Mon 05.09.1994, 14:07.";

std::string page(const Totals &t)
{
    return captured([&](TextOut &o) { write_bulletin_page(o, t, STAMP, true); });
}

// CR and ESC made visible, so that a failing comparison can be read.
std::string visible(const std::string &s)
{
    std::string v;
    for (char ch : s) {
        if (ch == '\r')
            v += "\\r";
        else if (ch == '\033')
            v += "\\033";
        else
            v += ch;
    }
    return v;
}

// Compares line by line and names the first line that differs.
void expect_same_page(const std::string &got, const std::string &want)
{
    std::istringstream g(got), w(want);
    std::string gl, wl;
    for (int line = 1; std::getline(w, wl); line++) {
        bool more = static_cast<bool>(std::getline(g, gl));
        ASSERT_TRUE(more) << "output ends before line " << line << ": " << visible(wl);
        ASSERT_EQ(visible(gl), visible(wl)) << "first difference in line " << line;
    }
    ASSERT_EQ(got.size(), want.size()) << "output goes on past the expected end";
}

std::size_t count(const std::string &s, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        n++;
    return n;
}

TEST(Bulletin, ExamplePageIsTheGoldenOne)
{
    rank_tables = RankTables{};
    std::FILE *f = std::fopen(EXAMPLE_FILE, "rb");
    ASSERT_NE(f, nullptr) << EXAMPLE_FILE;
    Totals t = {};
    scan_userfile(f, t);
    std::fclose(f);

    std::ifstream golden(GOLDEN_DIR "/example.bulletin", std::ios::binary);
    ASSERT_TRUE(golden) << GOLDEN_DIR "/example.bulletin";
    std::string want((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    expect_same_page(page(t), want);
}

TEST(Bulletin, EmptyBoardShowsZerosAndFreeSlotsWithTheirColours)
{
    rank_tables = RankTables{};
    std::string p = page(Totals{});
    const std::string blank30(30, ' ');
    EXPECT_EQ(count(p, "\r\n"), 66u);
    EXPECT_EQ(count(p, "\n"), 66u);
    EXPECT_EQ(count(p, "     Most logons           (total:       0)\r\n"), 1u);
    EXPECT_EQ(count(p, "     Total users on system:          0\r\n"), 1u);
    EXPECT_EQ(count(p, "  1. \033[0;1m" + blank30 + "\033[0m      0\r\n"), 4u);
    EXPECT_EQ(count(p, "  3. \033[0;32m" + blank30 + "\033[0m      0\r\n"), 4u);
    EXPECT_EQ(count(p, "  4. " + blank30 + "      0\r\n"), 4u);
    EXPECT_EQ(count(p, " 10. " + blank30 + "      0\r\n"), 4u);
    EXPECT_EQ(p.substr(p.size() - 4), "\r\n\r\n");
    EXPECT_EQ(p.substr(0, 2), "\r\n");
}

TEST(Bulletin, LargeTotalsAreWrittenWhole)
{
    rank_tables = RankTables{};
    Totals t = {};
    t.users = 5;
    t.msgs_read = 3ull * 0xffffffff;
    t.msgs_dumped = 4294967296ull;
    t.category[LOGONS] = 12345678;
    t.category[DOWNLOADS] = 18446744073709551615ull;
    std::string p = page(t);
    EXPECT_EQ(count(p, "     Total messages read by users:   12884901885\r\n"), 1u);
    EXPECT_EQ(count(p, "     Total messages dumped by users: 4294967296\r\n"), 1u);
    EXPECT_EQ(count(p, "     Most logons           (total: 12345678)\r\n"), 1u);
    EXPECT_EQ(count(p, "     Most downloads        (total: 18446744073709551615)\r\n"), 1u);
}

TEST(Bulletin, ControlBytesInANameCanNotBreakThePage)
{
    rank_tables = RankTables{};
    topten_insert(MSGS_LEFT, 65535, "two\nlines\r\x1a\x1b[2J\xe9");
    std::string p = page(Totals{});
    EXPECT_EQ(count(p, "\n"), 66u);
    EXPECT_EQ(count(p, "\r\n"), 66u);
    EXPECT_EQ(count(p, "\x1b[2J"), 0u);
    EXPECT_EQ(count(p, "  1. \033[0;1mtwo?lines???[2J\xe9" + std::string(14, ' ') + "\033[0m  65535\r\n"),
              1u);
}

TEST(Bulletin, TimestampIsLocalTime)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const struct {
        std::time_t t;
        const char *text;
    } cases[] = {
        {778774020, "Mon 05.09.1994, 14:07."},
        {0, "Thu 01.01.1970, 00:00."},
        {1798761060, "Thu 31.12.2026, 23:51."},
        // Past the end of a 32-bit clock, as on an old 32-bit board.
        {static_cast<std::time_t>(2147483648LL), "Tue 19.01.2038, 03:14."},
        {static_cast<std::time_t>(4102444800LL), "Fri 01.01.2100, 00:00."},
    };
    for (const auto &k : cases) {
        char buf[TIMESTAMP_SIZE];
        format_timestamp(buf, k.t);
        EXPECT_STREQ(buf, k.text);
    }
    setenv("TZ", "UTC-2", 1); // two hours east of UTC
    tzset();
    char buf[TIMESTAMP_SIZE];
    format_timestamp(buf, 778774020);
    EXPECT_STREQ(buf, "Mon 05.09.1994, 16:07.");
}

// Whatever locale the process runs in, the weekday stays English.
TEST(Bulletin, TimestampIsEnglishInAGermanLocale)
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE.UTF-8 locale here (make it with localedef)";
    char probe[16];
    std::tm monday = {};
    monday.tm_wday = 1;
    std::strftime(probe, sizeof probe, "%a", &monday);
    setenv("TZ", "UTC", 1);
    tzset();
    char buf[TIMESTAMP_SIZE];
    format_timestamp(buf, 778774020);
    std::setlocale(LC_ALL, "C");
    ASSERT_STREQ(probe, "Mo") << "the locale is in force";
    EXPECT_STREQ(buf, "Mon 05.09.1994, 14:07.");
}

} // namespace
