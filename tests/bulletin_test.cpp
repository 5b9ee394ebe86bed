/*
 * Checks, byte by byte, the text that the bulletin code writes: the page in the board's bytes, in
 * UTF-8 and in HTML, the JSON document, the two time formats and the coding of names. Most page
 * tests fill one shared board, through topten_insert or a scan of records, and hand totals and
 * options to page(), which captures the output as a string. The tests then count exact lines in
 * that string or compare it with a whole expected page. Since the board and the process's time
 * zone outlive a test, a test that needs a known state of either must set it itself.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "bulletin.h"
#include "testutil.h"

namespace {

// A stamp holds one moment in two texts: the pages print the first, the JSON document the second.
// Both are fixed strings, so the page tests don't depend on the clock or the time zone.
const Stamp STAMP = {"Mon 05.09.1994, 14:07.", "1994-09-05T14:07:00+00:00"};
const PageTimes ALL_TIME = {STAMP, false, {}, false, {}};

// The lists the pages show; each test fills them afresh.
Board board;

// The page of these totals and the board's lists.
std::string page(const Totals &t, PageForm form = {FORM_PAGE, true, false}, const PageTimes &times = ALL_TIME)
{
    // The totals come from the argument and only the lists from the shared board, so a test can
    // show sums that no set of ranked users would add up to, such as a total of 2^64 - 1 over
    // empty lists.
    const Board shown = {t, board.lists, false, 0, true};
    return captured([&](TextOut &o) { write_bulletin_page(o, shown, times, form); });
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
    // Lines are split at LF alone, so the CR stays at the end of each line and is compared with
    // it. A failed ASSERT leaves only this helper; the test that called it goes on.
    std::istringstream g(got), w(want);
    std::string gl, wl;
    for (int line = 1; std::getline(w, wl); line++) {
        bool more = static_cast<bool>(std::getline(g, gl));
        ASSERT_TRUE(more) << "output ends before line " << line << ": " << visible(wl);
        ASSERT_EQ(visible(gl), visible(wl)) << "first difference in line " << line;
    }
    // The loop ends with the last expected line, so it can't see output that follows it, nor a
    // missing last LF, which getline does not report. Equal sizes rule out both.
    ASSERT_EQ(got.size(), want.size()) << "output goes on past the expected end";
}

std::size_t count(const std::string &s, const std::string &what)
{
    // The search goes on one byte after the start of a match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        n++;
    return n;
}

TEST(Bulletin, ExamplePageIsTheGoldenOne)
{
    board = Board{};
    std::FILE *f = std::fopen(EXAMPLE_FILE, "rb");
    ASSERT_NE(f, nullptr) << EXAMPLE_FILE;
    scan_userfile(f, nullptr, -1, board);
    const Totals t = board.totals;
    std::fclose(f);

    // The golden page is read raw, and through istreambuf_iterator, which skips no white space, so
    // that its CRs, empty lines and padding take part in the comparison.
    std::ifstream golden(GOLDEN_DIR "/example.bulletin", std::ios::binary);
    ASSERT_TRUE(golden) << GOLDEN_DIR "/example.bulletin";
    std::string want((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    expect_same_page(page(t), want);
}

TEST(Bulletin, EmptyBoardShowsZerosAndFreeSlotsWithTheirColours)
{
    board = Board{};
    std::string p = page(Totals{});
    const std::string blank30(30, ' ');
    // Equal counts of CR LF and of LF alone prove that no line ends in a bare LF. The 66 is the
    // page's fixed length, which names and options must not change.
    EXPECT_EQ(count(p, "\r\n"), 66u);
    EXPECT_EQ(count(p, "\n"), 66u);
    EXPECT_EQ(count(p, "     Most logons           (total:       0)\r\n"), 1u);
    EXPECT_EQ(count(p, "     Total users on system:          0\r\n"), 1u);
    // Four matches mean one per list. Places 1 and 3 have a colour of their own and place 4 has
    // none; the colour codes enclose the 30 columns of the name but not the count.
    EXPECT_EQ(count(p, "  1. \033[0;1m" + blank30 + "\033[0m      0\r\n"), 4u);
    EXPECT_EQ(count(p, "  3. \033[0;32m" + blank30 + "\033[0m      0\r\n"), 4u);
    EXPECT_EQ(count(p, "  4. " + blank30 + "      0\r\n"), 4u);
    EXPECT_EQ(count(p, " 10. " + blank30 + "      0\r\n"), 4u);
    EXPECT_EQ(p.substr(p.size() - 4), "\r\n\r\n");
    EXPECT_EQ(p.substr(0, 2), "\r\n");
}

TEST(Bulletin, LargeTotalsAreWrittenWhole)
{
    board = Board{};
    Totals t = {};
    t.users = 5;
    // The ull makes the product 64 bits wide: 3 * 4294967295 = 12884901885. In 32 bits it would
    // wrap to 4294967293, and the test would ask for the wrong number.
    t.msgs_read = 3ull * 0xffffffff;
    t.msgs_dumped = 4294967296ull;
    t.category[LOGONS] = 12345678;
    // The largest 64-bit value has 20 digits, far more than the heading's column holds. The
    // closing bracket must move right; no digit may be cut.
    t.category[DOWNLOADS] = 18446744073709551615ull;
    std::string p = page(t);
    EXPECT_EQ(count(p, "     Total messages read by users:   12884901885\r\n"), 1u);
    EXPECT_EQ(count(p, "     Total messages dumped by users: 4294967296\r\n"), 1u);
    EXPECT_EQ(count(p, "     Most logons           (total: 12345678)\r\n"), 1u);
    EXPECT_EQ(count(p, "     Most downloads        (total: 18446744073709551615)\r\n"), 1u);
}

TEST(Bulletin, ControlBytesInANameCanNotBreakThePage)
{
    board = Board{};
    // The LF, CR, 0x1A and ESC are each stored as '?', while 0xE9 lies above the control bytes and
    // is kept. That leaves 16 characters, so 14 spaces fill the 30 columns. The count 65535 is the
    // largest a slot can hold.
    topten_insert(board.lists, MSGS_LEFT, 65535, "two\nlines\r\x1a\x1b[2J\xe9");
    std::string p = page(Totals{});
    EXPECT_EQ(count(p, "\n"), 66u);
    EXPECT_EQ(count(p, "\r\n"), 66u);
    // The page has escape sequences of its own for the colours, so the test looks for the one from
    // the name and not for ESC alone.
    EXPECT_EQ(count(p, "\x1b[2J"), 0u);
    EXPECT_EQ(count(p, "  1. \033[0;1mtwo?lines???[2J\xe9" + std::string(14, ' ') + "\033[0m  65535\r\n"),
              1u);
}

TEST(Bulletin, TimestampIsLocalTime)
{
    // tzset makes the C library take up the new TZ at once; localtime_r need not look at the
    // variable again by itself. The setting stays for the rest of the process, so the other tests
    // that format times set their own.
    setenv("TZ", "UTC", 1);
    tzset();
    const struct {
        std::time_t t;
        const char *text;
    } cases[] = {
        // Every weekday once, Sunday to Saturday.
        {778687620, "Sun 04.09.1994, 14:07."},
        {778774020, "Mon 05.09.1994, 14:07."},
        {778860420, "Tue 06.09.1994, 14:07."},
        {778946820, "Wed 07.09.1994, 14:07."},
        {779033220, "Thu 08.09.1994, 14:07."},
        {779119620, "Fri 09.09.1994, 14:07."},
        {779206020, "Sat 10.09.1994, 14:07."},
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
    // POSIX counts these offsets westward, so the minus sign means east: 14:07 UTC becomes 16:07.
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
    // strftime's %a follows the locale and needs only tm_wday, so the other fields may stay zero.
    // The probe shows whether German names are really in force; without that, an English weekday
    // below would prove nothing.
    char probe[16];
    std::tm monday = {};
    monday.tm_wday = 1;
    std::strftime(probe, sizeof probe, "%a", &monday);
    setenv("TZ", "UTC", 1);
    tzset();
    char buf[TIMESTAMP_SIZE];
    format_timestamp(buf, 778774020);
    // The locale goes back to "C" before the checks, because a failed ASSERT leaves the test at
    // once and later tests would run in German.
    std::setlocale(LC_ALL, "C");
    ASSERT_STREQ(probe, "Mo") << "the locale is in force";
    EXPECT_STREQ(buf, "Mon 05.09.1994, 14:07.");
}

TEST(Bulletin, IsoTimeCarriesTheOffsetOfTheLocalZone)
{
    // Zones as POSIX TZ strings, so that no zone files are needed.
    const struct {
        // The sign in a POSIX zone is the reverse of the one in the ISO text: "NST3:30" lies west
        // and gives -03:30, so 14:07 UTC is shown as 10:37. The half-hour zones show that the
        // minutes of the offset are kept.
        const char *tz;
        std::time_t t;
        const char *text;
    } cases[] = {
        {"UTC", 778774020, "1994-09-05T14:07:00+00:00"},
        {"UTC-2", 778774020, "1994-09-05T16:07:00+02:00"},
        {"IST-5:30", 778774020, "1994-09-05T19:37:00+05:30"},
        {"NST3:30", 778774020, "1994-09-05T10:37:00-03:30"},
        // Across the end of a year, both ways.
        {"LINT-14", 1798761060, "2027-01-01T13:51:00+14:00"},
        {"EST5", 0, "1969-12-31T19:00:00-05:00"},
        {"UTC", static_cast<std::time_t>(4102444800LL), "2100-01-01T00:00:00+00:00"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.tz);
        setenv("TZ", k.tz, 1);
        tzset();
        char buf[ISO_TIME_SIZE];
        format_iso_time(buf, k.t);
        EXPECT_STREQ(buf, k.text);
    }
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST(Bulletin, Cp437TableHoldsUnicodesCharacters)
{
    // A letter of ASCII maps to itself; the rest are samples from the upper half. 0xE1 must give
    // the German sharp s and 0xE6 the micro sign, not the Greek beta and mu that look like them.
    const struct {
        unsigned char byte;
        std::uint16_t unicode;
    } cases[] = {{'A', 0x41},    {0x80, 0x00C7}, {0x82, 0x00E9}, {0x9E, 0x20A7}, {0xB0, 0x2591},
                 {0xC9, 0x2554}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xFF, 0x00A0}};
    for (const auto &k : cases)
        EXPECT_EQ(cp437_char(k.byte), k.unicode) << std::hex << unsigned(k.byte);
}

// Each coding of one name, padded to a width counted in characters.
TEST(Bulletin, NamesAreEncodedAndPaddedByCharacters)
{
    const struct {
        // Some names are split after \x82 because a hex escape takes in every hex digit that
        // follows: "\x82e" would be read as one number, not as a byte and the letter e.
        const char *name;
        NameCoding coding;
        // Columns count characters of the name, not bytes written: the name of 8 characters gets
        // two spaces for 10 columns in either coding, though it takes 13 bytes in UTF-8. An escape
        // such as &lt; counts as one column. With 0 nothing is padded.
        std::size_t columns;
        const char *text;
    } cases[] = {
        {"Ren\x82" "e \xb0\xdb", NAME_CP437, 10, "Ren\x82" "e \xb0\xdb  "},
        {"Ren\x82" "e \xb0\xdb", NAME_UTF8, 10, "Ren\xc3\xa9" "e \xe2\x96\x91\xe2\x96\x88  "},
        {"Ren\x82" "e \xb0\xdb", NAME_HTML, 10, "Ren\xc3\xa9" "e \xe2\x96\x91\xe2\x96\x88  "},
        {"Ren\x82" "e \xb0\xdb", NAME_JSON, 0, "Ren\xc3\xa9" "e \xe2\x96\x91\xe2\x96\x88"},
        {"<script>alert('x')</script>", NAME_HTML, 30,
         "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;   "},
        {"Tom & \"Jerry\"", NAME_HTML, 0, "Tom &amp; &quot;Jerry&quot;"},
        {"&amp;", NAME_HTML, 6, "&amp;amp; "},
        {"<script>alert('x')</script>", NAME_JSON, 0, "<script>alert('x')</script>"},
        {"back\\slash \"q\" \\u0022", NAME_JSON, 0, "back\\\\slash \\\"q\\\" \\\\u0022"},
        // Stored names hold no control byte, but the escape stands anyway.
        {"\x1b[2J\n\x01", NAME_JSON, 0, "\\u001b[2J\\u000a\\u0001"},
        {"<&>", NAME_UTF8, 4, "<&> "},
        // Each coding leaves the bytes that only another one escapes.
        {"<&>\"'\\", NAME_CP437, 0, "<&>\"'\\"},
        {"\"'\\", NAME_UTF8, 0, "\"'\\"},
        {"back\\slash", NAME_HTML, 0, "back\\slash"},
        // The stored name's limit of 29 bytes, every one a three-byte
        // character, then one space.
        {"\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"
         "\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb",
         NAME_UTF8, 30,
         "\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96"
         "\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2"
         "\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88"
         "\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88 "},
        {"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"", NAME_HTML, 30,
         "&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;"
         "&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot; "},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The buffer must hold the longest coding: 29 double quotes take 29 * 6 = 174 bytes in
        // HTML, and the padding and the NUL come on top.
        char buf[NAME_TEXT_SIZE];
        std::size_t n = encode_name(buf, k.name, k.coding, k.columns);
        EXPECT_EQ(std::string(buf, n), k.text);
        // The returned length leaves out the NUL, and the text holds no NUL before its end.
        EXPECT_EQ(n, std::strlen(buf));
    }
}

// The HTML page's <pre> with its marks taken out and its entities resolved.
std::string pre_text(const std::string &html)
{
    // The line break after the opening tag belongs to the markup: HTML drops the first one in a
    // <pre>, and the page's own first line is empty and has to survive. Hence the 7 bytes skipped
    // below, five for the tag and two for CR LF.
    std::size_t from = html.find("<pre>\r\n"), to = html.find("</pre>");
    if (from == std::string::npos || to == std::string::npos)
        return "no <pre>";
    std::string inside = html.substr(from + 7, to - from - 7), text;
    static const char *const entity[][2] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
    for (std::size_t i = 0; i < inside.size();) {
        // A '<' of a name arrives here as &lt;, so a bare one can only start a mark.
        if (inside[i] == '<') {
            i = inside.find('>', i) + 1;
            continue;
        }
        // An entity is resolved once and then passed over, so its result is not read again:
        // "&amp;lt;" gives the text "&lt;", not "<". A name that itself contains entities comes
        // back as it was only this way.
        bool done = false;
        for (const auto &e : entity) {
            if (inside.compare(i, std::strlen(e[0]), e[0]) == 0) {
                text += e[1];
                i += std::strlen(e[0]);
                done = true;
                break;
            }
        }
        if (!done)
            text += inside[i++];
    }
    return text;
}

// The third name holds a closing </pre> and ready-made entities. If it were written unescaped,
// pre_text would stop inside it and the page comparison would fail.
const char *const MARKUP_NAMES[] = {"<script>alert(1)</script>", "Tom & Jerry's \"BBS\"",
                                    "</pre><b>&amp;&lt;x&gt;</b>", "Ren\x82" "e \xb0\xb1\xb2\xdb",
                                    "back\\slash \"q\""};

void rank_markup_names()
{
    board = Board{};
    // The count falls with each insertion, so there are no ties and all four lists keep the order
    // of the array. Name n in category c gets 100 - 4n - c: the fourth name has 88 logons (100 -
    // 12 - 0), the last one 81 downloads.
    std::uint16_t v = 100;
    for (const char *name : MARKUP_NAMES)
        for (int c = 0; c < CATEGORY_COUNT; c++)
            topten_insert(board.lists, static_cast<Category>(c), v--, name);
}

TEST(Bulletin, HtmlPageHoldsThePlainUtf8PageInItsPre)
{
    rank_markup_names();
    const PageForm plain_utf8 = {FORM_PAGE, false, true};
    for (bool colours : {true, false}) {
        SCOPED_TRACE(colours ? "with colours" : "plain");
        std::string html = page(Totals{}, {FORM_HTML, colours, false});
        // rfind with position 0 can only match at the very start, so this asks whether the page
        // begins with these lines.
        EXPECT_EQ(html.rfind("<!DOCTYPE html>\r\n<html lang=\"en\">\r\n", 0), 0u);
        EXPECT_EQ(count(html, "<meta charset=\"utf-8\">"), 1u);
        EXPECT_EQ(count(html, "<title>TopTen-lists</title>"), 1u);
        expect_same_page(pre_text(html), page(Totals{}, plain_utf8));
        EXPECT_EQ(count(html, "<script"), 0u);
        EXPECT_EQ(count(html, "<b>"), 0u);
        EXPECT_EQ(count(html, "<pre>"), 1u);
        EXPECT_EQ(count(html, "</pre>"), 1u);
        EXPECT_EQ(count(html, "\n"), count(html, "\r\n"));
        EXPECT_EQ(count(html, "\033"), 0u);
        EXPECT_EQ(count(html, "<span class=\"p1\">&lt;script&gt;"), colours ? 4u : 0u);
        EXPECT_EQ(count(html, "<span class=\"p2\">"), colours ? 4u : 0u);
        EXPECT_EQ(count(html, "<span class=\"p3\">"), colours ? 4u : 0u);
        // Three coloured places in four lists make 12 spans; the plain form has none.
        EXPECT_EQ(count(html, "</span>"), colours ? 12u : 0u);
        EXPECT_EQ(html.substr(html.size() - 9), "</html>\r\n");
    }
    // --utf8 changes nothing in the HTML form.
    EXPECT_EQ(page(Totals{}, {FORM_HTML, true, true}), page(Totals{}, {FORM_HTML, true, false}));
}

TEST(Bulletin, Utf8PageKeepsItsColoursAndColumns)
{
    rank_markup_names();
    std::string p = page(Totals{}, {FORM_PAGE, true, true});
    EXPECT_EQ(count(p, "\r\n"), 66u);
    // The name has 10 characters in 17 bytes, and the 20 spaces show that the padding goes by
    // characters. It is found once, since 88 occurs only in the list of logons.
    EXPECT_EQ(count(p, "  4. Ren\xc3\xa9" "e \xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x96\x88" +
                           std::string(20, ' ') + "     88\r\n"),
              1u);
    EXPECT_EQ(count(p, "  1. \033[0;1m<script>alert(1)</script>     \033[0m    100\r\n"), 1u);
    // Without --utf8 the page keeps the board's bytes.
    std::string cp = page(Totals{}, {FORM_PAGE, true, false});
    EXPECT_EQ(count(cp, "  4. Ren\x82" "e \xb0\xb1\xb2\xdb" + std::string(20, ' ') + "     88\r\n"), 1u);
}

TEST(Bulletin, JsonHoldsOnlyThePlacesSomeoneHolds)
{
    board = Board{};
    std::string empty = page(Totals{}, {FORM_JSON, true, false});
    EXPECT_EQ(count(empty, "\"places\": []"), 4u);
    EXPECT_EQ(count(empty, "\"updated\": \"1994-09-05T14:07:00+00:00\",\r\n"), 1u);

    rank_markup_names();
    Totals t = {};
    t.users = 5;
    t.msgs_read = 18446744073709551615ull;
    std::string j = page(t, {FORM_JSON, true, false});
    EXPECT_EQ(j.rfind("{\r\n  \"version\": 1,\r\n  \"program\": \"MURVO v", 0), 0u);
    EXPECT_EQ(count(j, "  \"messages_read\": 18446744073709551615,\r\n"), 1u);
    // Five names in four lists make 20 places. The five free slots of each list are left out, so
    // no place 6 appears.
    EXPECT_EQ(count(j, "\"place\": "), 20u);
    EXPECT_EQ(count(j, "\"place\": 6"), 0u);
    EXPECT_EQ(count(j, "\"name\": \"back\\\\slash \\\"q\\\"\",\r\n"), 4u);
    EXPECT_EQ(count(j, "\"name\": \"Tom & Jerry's \\\"BBS\\\"\",\r\n"), 4u);
    EXPECT_EQ(count(j, "\n"), count(j, "\r\n"));
    // The same document whatever the page's options.
    EXPECT_EQ(j, page(t, {FORM_JSON, false, true}));
    EXPECT_EQ(j.substr(j.size() - 8), "  ]\r\n}\r\n");
}

// A user whose name is empty still holds a place: the document shows it as
// the page does, and only a place nobody holds is left out.
TEST(Bulletin, JsonShowsARankedUserWithAnEmptyName)
{
    board = Board{};
    // A slot is free only if its name is empty and its value is 0, so the nameless user with 7
    // still holds place 1. The remaining counts are 0 and rank nobody, which is why just two
    // places appear in the whole document.
    std::FILE *f = stream_of(record_bytes("", {1, 7, 0, 0, 0, 0, 0}) +
                             record_bytes("Ada", {1, 3, 0, 0, 0, 0, 0}));
    scan_userfile(f, nullptr, -1, board);
    const Totals t = board.totals;
    std::fclose(f);
    std::string j = page(t, {FORM_JSON, true, false});
    EXPECT_EQ(count(j, "        {\r\n          \"place\": 1,\r\n          \"name\": \"\",\r\n"
                       "          \"count\": 7\r\n        },\r\n"),
              1u);
    EXPECT_EQ(count(j, "\"place\": 2,\r\n          \"name\": \"Ada\",\r\n          \"count\": 3\r\n"), 1u);
    EXPECT_EQ(count(j, "\"place\": "), 2u);
    EXPECT_EQ(count(page(t), "  1. \033[0;1m" + std::string(30, ' ') + "\033[0m      7\r\n"), 1u);
}

// 65537 users with 65535 logons and one with 2: a list's total past 2^32,
// whole in the document as in the page's heading.
TEST(Bulletin, JsonListTotalPastTwoTo32IsWrittenWhole)
{
    board = Board{};
    Totals t = {};
    // 65537 * 65535 is 2^32 - 1, and the 2 more make 4294967297. A sum kept in 32 bits would show
    // 1.
    t.category[LOGONS] = 65537ull * 65535 + 2;
    t.category[DOWNLOADS] = 18446744073709551615ull;
    std::string j = page(t, {FORM_JSON, true, false});
    EXPECT_EQ(count(j, "      \"list\": \"logons\",\r\n      \"total\": 4294967297,\r\n"), 1u);
    EXPECT_EQ(count(j, "      \"list\": \"downloads\",\r\n      \"total\": 18446744073709551615,\r\n"), 1u);
    EXPECT_EQ(count(page(t), "     Most logons           (total: 4294967297)\r\n"), 1u);
}

const Stamp SINCE = {"Mon 14.12.2026, 04:30.", "2026-12-14T04:30:00+01:00"};
const Stamp USER_FILE = {"Sun 20.12.2026, 23:59.", "2026-12-20T23:59:07+01:00"};

// A period's page is the page of all time with the since-line on the empty
// line after the stamp, in every form that shows the page: 66 lines still.
TEST(Bulletin, PeriodPageSaysSinceWhenOnTheLineAfterTheStamp)
{
    rank_markup_names();
    const PageTimes period = {STAMP, true, SINCE, true, USER_FILE};
    const std::string stamp = "     Last updated Mon 05.09.1994, 14:07.\r\n";
    const PageForm forms[] = {{FORM_PAGE, true, false}, {FORM_PAGE, false, false}, {FORM_PAGE, true, true},
                              {FORM_PAGE, false, true}, {FORM_HTML, true, false},  {FORM_HTML, false, false}};
    for (const PageForm &form : forms) {
        SCOPED_TRACE(std::to_string(form.kind) + (form.colours ? " colours" : " plain") + (form.utf8 ? " utf8" : ""));
        std::string want = page(Totals{}, form);
        // The search takes in the empty line after the stamp, so the test stops here if that line
        // is missing.
        std::size_t at = want.find(stamp + "\r\n");
        ASSERT_NE(at, std::string::npos);
        // The text goes in after the stamp's CR LF and brings none of its own: it uses the line
        // end of the empty line, and the page stays at 66 lines. The rest must be equal, so the
        // user file's time, though set in the period, must not show on a page.
        want.insert(at + stamp.size(), "     Since Mon 14.12.2026, 04:30.");
        expect_same_page(page(Totals{}, form, period), want);
    }
    EXPECT_EQ(count(page(Totals{}, {FORM_PAGE, true, false}, period), "\r\n"), 66u);
}

// Every document starts with its version and carries the user file's time,
// null where it has none; a period's carries its since as well, and none
// other does.
TEST(Bulletin, JsonCarriesTheVersionAndTheTimesOfTheFilesRead)
{
    board = Board{};
    const std::string head = std::string("{\r\n  \"version\": 1,\r\n  \"program\": \"") + PROGRAM_ID +
                             "\",\r\n  \"updated\": \"1994-09-05T14:07:00+00:00\",\r\n";
    const struct {
        const char *name;
        // Two cases fill in a time whose flag is false. It must not reach the document: the flag
        // decides, not the text beside it.
        PageTimes times;
        std::string keys;
    } cases[] = {
        {"no file time", {STAMP, false, {}, false, {}}, "  \"user_file_modified\": null,\r\n"},
        {"the user file's time", {STAMP, false, SINCE, true, USER_FILE},
         "  \"user_file_modified\": \"2026-12-20T23:59:07+01:00\",\r\n"},
        {"a period", {STAMP, true, SINCE, true, USER_FILE},
         "  \"user_file_modified\": \"2026-12-20T23:59:07+01:00\",\r\n"
         "  \"since\": \"2026-12-14T04:30:00+01:00\",\r\n"},
        {"a period of standard input", {STAMP, true, SINCE, false, USER_FILE},
         "  \"user_file_modified\": null,\r\n  \"since\": \"2026-12-14T04:30:00+01:00\",\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string j = page(Totals{}, {FORM_JSON, true, false}, c.times);
        // Only the keys before "users" are compared, in their exact order. If that key were
        // missing, find would return npos, substr would take the whole document and the comparison
        // would fail.
        EXPECT_EQ(visible(j.substr(0, j.find("  \"users\": "))), visible(head + c.keys));
    }
}

} // namespace
