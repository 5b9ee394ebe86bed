// Feeds any bytes as a user file through the real scan and the real page
// writer, then checks the totals and every place against the plain rule and
// what must hold of the page whatever the bytes were. The fuzz build reads
// a few records per block, so that small inputs cross the block's edges.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "bulletin.h"
#include "bulletinfile.h"
#include "plainrank.h"
#include "textout.h"
#include "userstats.h"

static void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The user file as a stream, the way main hands it to the scan. Read-only,
// so the bytes are never written.
static std::FILE *stream_of(const std::uint8_t *data, std::size_t size)
{
    static char none[1];
    void *bytes = size > 0 ? const_cast<std::uint8_t *>(data) : static_cast<void *>(none);
    std::FILE *f = fmemopen(bytes, size, "rb");
    require(f != nullptr, "fmemopen");
    return f;
}

// A code a board would obey in a file it shows: two at signs, an at sign
// before X and two hex digits, a bar before a letter, a digit or '[', or a
// dollar before a letter and two digits.
static bool holds_code(const char *name, const char *nul)
{
    auto hex = [](char c) { return c != '\0' && std::strchr("0123456789ABCDEFabcdef", c) != nullptr; };
    auto alnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    const char *at = static_cast<const char *>(std::memchr(name, '@', nul - name));
    if (at != nullptr && std::memchr(at + 1, '@', nul - at - 1) != nullptr)
        return true;
    for (const char *c = name; c < nul; c++) {
        if (*c == '@' && nul - c > 3 && (c[1] == 'X' || c[1] == 'x') && hex(c[2]) && hex(c[3]))
            return true;
        if (*c == '|' && nul - c > 1 && (alnum(c[1]) || c[1] == '['))
            return true;
        if (*c == '$' && nul - c > 3 && alnum(c[1]) && !(c[1] >= '0' && c[1] <= '9') && c[2] >= '0' &&
            c[2] <= '9' && c[3] >= '0' && c[3] <= '9')
            return true;
    }
    return false;
}

static void check_lists(const RankTables &lists)
{
    for (const TopTenList &list : lists.list) {
        for (std::size_t p = 0; p < TOPTEN_SLOTS; p++) {
            const TopTenEntry &e = list.slot[p];
            const char *nul = static_cast<const char *>(std::memchr(e.name, '\0', NAME_AREA));
            require(nul != nullptr, "name terminated within its area");
            require(e.value != 0 || is_free(e), "no zero value ranked");
            if (p > 0) {
                require(e.value <= list.slot[p - 1].value, "list in non-increasing order");
                require(!is_free(list.slot[p - 1]) || is_free(e), "free slots only at the bottom");
            }
            for (const char *c = e.name; c < nul; c++) {
                unsigned char ch = static_cast<unsigned char>(*c);
                require(ch >= 0x20 && ch != 0x7f, "no control byte in a stored name");
            }
            require(!holds_code(e.name, nul), "no code a board obeys in a stored name");
        }
    }
}

// Well-formed UTF-8: no stray continuation byte, no overlong or surrogate
// form, nothing past U+10FFFF.
static bool valid_utf8(const unsigned char *s, std::size_t n)
{
    for (std::size_t i = 0; i < n;) {
        unsigned char c = s[i];
        std::size_t len = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                                                                : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > n)
            return false;
        unsigned long u = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t k = 1; k < len; k++) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            u = u << 6 | (s[i + k] & 0x3F);
        }
        static const unsigned long least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (u < least[len] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

static std::size_t count_lfs(const char *s, std::size_t n)
{
    std::size_t lfs = 0;
    for (std::size_t i = 0; i < n; i++)
        lfs += s[i] == '\n';
    return lfs;
}

static bool starts(const char *s, const char *end, const char *with)
{
    std::size_t n = std::strlen(with);
    return static_cast<std::size_t>(end - s) >= n && std::memcmp(s, with, n) == 0;
}

// Inside the HTML page's <pre>: only our own marks, the five entities and
// text without a control byte.
static void check_html_pre(const char *s, const char *end)
{
    static const char *const marks[] = {"<span class=\"p1\">", "<span class=\"p2\">",
                                        "<span class=\"p3\">", "</span>", "&amp;", "&lt;",
                                        "&gt;", "&quot;", "&#39;"};
    while (s < end) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c == '<' || c == '&') {
            std::size_t n = 0;
            for (const char *m : marks)
                if (starts(s, end, m))
                    n = std::strlen(m);
            require(n > 0, "no < or & in the page's text but our marks");
            s += n;
            continue;
        }
        require(c >= 0x20 ? c != 0x7F : c == '\r' || c == '\n', "no control byte in the page's text");
        s++;
    }
}

// Outside its strings the JSON document has no control byte but line ends;
// inside them, none at all, and a quote ends a string unless escaped.
static void check_json(const char *s, std::size_t n)
{
    bool in_string = false;
    std::size_t strings = 0;
    for (std::size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (in_string) {
            require(c >= 0x20, "no raw control byte inside a JSON string");
            if (c == '\\') {
                require(i + 1 < n && std::strchr("\"\\/bfnrtu", s[i + 1]) != nullptr, "a JSON escape");
                i++;
            } else if (c == '"') {
                in_string = false;
                // Only a key's colon, a comma or a line end may follow a string.
                require(i + 1 < n && std::strchr(":,\r", s[i + 1]) != nullptr, "a string ends where it should");
            }
        } else if (c == '"') {
            in_string = true;
            strings++;
        } else {
            require(c >= 0x20 || c == '\r' || c == '\n', "no control byte between JSON's values");
        }
    }
    require(!in_string, "every JSON string ends");
    require(n >= 3 && s[0] == '{' && std::memcmp(s + n - 3, "}\r\n", 3) == 0, "one JSON object");
}

static void check_form(const char *page, std::size_t size, const PageForm &form)
{
    for (std::size_t i = 0; i < size; i++)
        if (page[i] == '\n')
            require(i > 0 && page[i - 1] == '\r', "every line end is CR LF");
    const auto *bytes = reinterpret_cast<const unsigned char *>(page);
    bool cp437 = form.kind == FORM_PAGE && !form.utf8;
    require(cp437 || valid_utf8(bytes, size), "valid UTF-8");
    const char *end = page + size;
    switch (form.kind) {
    case FORM_PAGE:
        require(count_lfs(page, size) == 66, "66 line ends");
        break;
    case FORM_HTML: {
        const char *from = std::strstr(page, "<pre>\r\n");
        require(from != nullptr, "a <pre>");
        from += 7;
        const char *to = from;
        while (to < end && !starts(to, end, "</pre>"))
            to++;
        require(to < end, "the <pre> ends");
        require(count_lfs(from, to - from) == 66, "66 lines in the <pre>");
        check_html_pre(from, to);
        break;
    }
    case FORM_JSON:
        check_json(page, size);
        break;
    }
}

// The input as two user files, an older copy and today's: the first two
// bytes give the older copy's length, which the next bytes hold; the rest
// is today's. The scan since the copy against the plain walk over the
// model's records, and the copy of what was read against today's bytes.
static void check_period(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return;
    std::size_t old_size = (data[0] | data[1] << 8) % (size - 1);
    const std::uint8_t *old = data + 2, *today = old + old_size;
    std::size_t today_size = size - 2 - old_size;

    static Board board;
    board = Board{};
    int copy[2];
    require(pipe(copy) == 0, "a pipe");
    std::FILE *in = stream_of(today, today_size), *was = stream_of(old, old_size);
    // The pipe holds a small input whole, so a write never waits; a larger
    // one goes uncopied.
    bool copying = today_size <= 32768;
    scan_userfile(in, was, copying ? copy[1] : -1, board);
    require(!std::ferror(in) && !std::ferror(was), "no read error");
    std::fclose(in);
    std::fclose(was);
    close(copy[1]);
    static std::uint8_t copied[65536];
    std::size_t n = 0;
    for (ssize_t got; n < sizeof copied && (got = read(copy[0], copied + n, sizeof copied - n)) > 0;)
        n += static_cast<std::size_t>(got);
    close(copy[0]);
    require(!copying || (!board.copy_failed && n == today_size && (n == 0 || std::memcmp(copied, today, n) == 0)),
            "the copy is every byte of today's file");

    static RankTables plain;
    plain = RankTables{};
    Totals plain_totals = {};
    plain_add_period(today, today_size, old, old_size, plain_totals, plain);
    const char *differs = plain_difference(board.totals, board.lists, plain_totals, plain);
    require(differs == nullptr, differs ? differs : "");
    check_lists(board.lists);
}

// The default page through a stream, as standard output takes it. The
// clock is read once: the forms are checked, not the time zone.
static void check_stream_page(const Board &board, const PageTimes &stamp)
{
    const PageForm form = {FORM_PAGE, true, false};
    char *page = nullptr;
    std::size_t page_size = 0;
    TextOut out = {open_memstream(&page, &page_size), false};
    require(out.file != nullptr, "open_memstream");
    write_bulletin_page(out, board, stamp, form);
    require(text_close(out), "page written");
    check_form(page, page_size, form);
    std::free(page);
}

// A run with every output: one scan, then each form in turn, each checked
// for what must hold of it. Each page must also be the bytes of that form
// written alone after a scan of its own, so that nothing one form writes
// leaks into the next; the form compared so is picked by the input's size,
// each place in the run in turn.
static void check_every_form(const Board &board, const PageTimes &stamp, const std::uint8_t *data,
                             std::size_t size)
{
    static Board again;
    static const PageForm every[] = {{FORM_PAGE, true, false}, {FORM_PAGE, false, false},
                                     {FORM_PAGE, true, true},  {FORM_PAGE, false, true},
                                     {FORM_HTML, true, false}, {FORM_HTML, false, false},
                                     {FORM_JSON, true, false}};
    constexpr std::size_t FORMS = sizeof every / sizeof every[0];
    static char run_page[FORMS][PAGE_ROOM], alone[PAGE_ROOM];
    std::size_t run_len[FORMS];
    for (std::size_t k = 0; k < FORMS; k++) {
        TextOut out = {nullptr, false, run_page[k], 0, PAGE_ROOM};
        write_bulletin_page(out, board, stamp, every[k]);
        require(text_close(out), "a page of the run fits");
        run_len[k] = out.len;
        check_form(run_page[k], run_len[k], every[k]);
    }
    std::size_t k = size % FORMS;
    again = Board{};
    std::FILE *in = stream_of(data, size);
    scan_userfile(in, nullptr, -1, again);
    std::fclose(in);
    TextOut out = {nullptr, false, alone, 0, PAGE_ROOM};
    write_bulletin_page(out, again, stamp, every[k]);
    require(text_close(out), "a page alone fits");
    require(out.len == run_len[k] && std::memcmp(alone, run_page[k], out.len) == 0,
            "each page of a run with every form is that form's page alone");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Board board;
    board = Board{};
    std::FILE *in = stream_of(data, size);
    scan_userfile(in, nullptr, -1, board);
    const Totals &totals = board.totals;
    require(!std::ferror(in), "no read error");
    std::fclose(in);

    static RankTables plain;
    plain = RankTables{};
    Totals plain_totals = {};
    for (std::size_t r = 0; r + USER_RECORD_SIZE <= size; r += USER_RECORD_SIZE)
        plain_add_record(data + r, plain_totals, plain);
    const char *differs = plain_difference(totals, board.lists, plain_totals, plain);
    require(differs == nullptr, differs ? differs : "");

    check_lists(board.lists);

    // The clock is read once: the forms are checked, not the time zone.
    // Every other input's pages are those of a period.
    PageTimes stamp = {};
    stamp.updated = stamp_of(std::time(nullptr));
    stamp.period = size % 2 == 1;
    stamp.since = stamp.updated;
    check_stream_page(board, stamp);
    check_every_form(board, stamp, data, size);
    check_period(data, size);
    return 0;
}
