#include "bulletin.h"

#include <cstdio>
#include <cstring>

void format_timestamp(char (&buf)[TIMESTAMP_SIZE], std::time_t t)
{
    // The weekday comes from our own table rather than from strftime's %a,
    // which follows the locale: the page is English wherever it is made.
    static const char weekday[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::tm zero = {};
    const std::tm *local = std::localtime(&t);
    if (local == nullptr)
        local = &zero;
    std::memcpy(buf, weekday[local->tm_wday % 7], 3);
    buf[3] = ' ';
    if (std::strftime(buf + 4, sizeof buf - 4, "%d.%m.%Y, %H:%M.", local) == 0)
        buf[0] = '\0';
}

void format_iso_time(char (&buf)[ISO_TIME_SIZE], std::time_t t)
{
    // strftime's %z is not the numeric offset everywhere (Windows gives the
    // zone's name), so the offset is the distance between the local and the
    // UTC calendar time of the same moment. The two lie at most a day apart.
    std::tm local = {}, utc = {};
    const std::tm *p = std::localtime(&t);
    if (p != nullptr)
        local = *p;
    p = std::gmtime(&t);
    if (p != nullptr)
        utc = *p;
    long days = local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1)
                                             : local.tm_yday - utc.tm_yday;
    long offset = ((days * 24 + local.tm_hour - utc.tm_hour) * 60 + local.tm_min - utc.tm_min);
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    std::snprintf(buf + n, sizeof buf - n, "%c%02ld:%02ld", sign, offset / 60, offset % 60);
}

// Unicode's table of IBM code page 437, from 0x80 up; below it the page
// holds ASCII only, control bytes having been made '?'.
static const std::uint16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // 0xF8
};

std::uint16_t cp437_char(unsigned char b)
{
    return b < 0x80 ? b : CP437_HIGH[b - 0x80];
}

// Every code point of the table is below 0x10000: two or three bytes.
static std::size_t put_utf8(char *to, std::uint16_t u)
{
    if (u < 0x80) {
        to[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        to[0] = static_cast<char>(0xC0 | u >> 6);
        to[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    to[0] = static_cast<char>(0xE0 | u >> 12);
    to[1] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
    to[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

// A byte of HTML text: the entity for one that would be markup in text or
// in an attribute's value, else its character in UTF-8.
static std::size_t put_html(char *to, unsigned char c)
{
    const char *entity;
    switch (c) {
    case '&': entity = "&amp;"; break;
    case '<': entity = "&lt;"; break;
    case '>': entity = "&gt;"; break;
    case '"': entity = "&quot;"; break;
    case '\'': entity = "&#39;"; break;
    default: return put_utf8(to, cp437_char(c));
    }
    std::size_t len = std::strlen(entity);
    std::memcpy(to, entity, len);
    return len;
}

// A byte of a JSON string: the escape for one that JSON won't take raw
// there (the quote, the backslash and the control bytes), else its
// character in UTF-8.
static std::size_t put_json(char *to, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    if (c == '"' || c == '\\') {
        to[0] = '\\';
        to[1] = static_cast<char>(c);
        return 2;
    }
    if (c >= 0x20)
        return put_utf8(to, cp437_char(c));
    std::memcpy(to, "\\u00", 4);
    to[4] = hex[c >> 4];
    to[5] = hex[c & 0xF];
    return 6;
}

std::size_t encode_name(char (&buf)[NAME_TEXT_SIZE], const char *name, NameCoding coding,
                        std::size_t columns)
{
    std::size_t n = 0, chars = 0;
    for (; chars < NAME_AREA - 1 && name[chars] != '\0'; chars++) {
        unsigned char c = static_cast<unsigned char>(name[chars]);
        switch (coding) {
        case NAME_CP437: buf[n++] = static_cast<char>(c); break;
        case NAME_UTF8: n += put_utf8(buf + n, cp437_char(c)); break;
        case NAME_HTML: n += put_html(buf + n, c); break;
        case NAME_JSON: n += put_json(buf + n, c); break;
        }
    }
    for (; chars < columns && n < NAME_TEXT_SIZE - 1; chars++)
        buf[n++] = ' ';
    buf[n] = '\0';
    return n;
}

static const char *const LIST_NAME[CATEGORY_COUNT] = {"logons", "messages left", "uploads",
                                                      "downloads"};


// How the page's places are written, chosen once for its form: the coding
// of the names, and the text around the names of places 1 to 3, empty
// where the page has no colours.
constexpr unsigned MARKED_PLACES = 3;
struct PlaceLook {
    NameCoding coding;
    const char *open[MARKED_PLACES];
    const char *close;
};

static PlaceLook place_look(const PageForm &form)
{
    bool html = form.kind == FORM_HTML;
    NameCoding coding = html ? NAME_HTML : form.utf8 ? NAME_UTF8 : NAME_CP437;
    if (!form.colours)
        return {coding, {"", "", ""}, ""};
    if (html)
        return {coding, {"<span class=\"p1\">", "<span class=\"p2\">", "<span class=\"p3\">"}, "</span>"};
    return {coding, {"\033[0;1m", "\033[0;32m", "\033[0;32m"}, "\033[0m"};
}

// One line a place, in one write: the longest, an HTML line of 29 escaped
// characters, is some 210 bytes.
static void write_place(TextOut &out, unsigned p, const TopTenEntry &e, const PlaceLook &look)
{
    char name[NAME_TEXT_SIZE];
    encode_name(name, e.name, look.coding, NAME_COLUMNS);
    bool marked = p <= MARKED_PLACES;
    text_printf(out, " %2u. %s%s%s%7u\n", p, marked ? look.open[p - 1] : "", name, marked ? look.close : "",
                static_cast<unsigned>(e.value));
}

// The 66 lines of the page. Its fixed texts hold nothing that HTML would
// read as markup, so the HTML form takes them as they are. A period's page
// says when it began on the line after the stamp, which is empty on a page
// of all time: the two times name the period together, and every other
// line stays where it was.
static void write_lines(TextOut &out, const Board &board, const PageTimes &times, const PlaceLook &look)
{
    const Totals &totals = board.totals;
    text_printf(out, "\n     TopTen-lists, created with %s", PROGRAM_ID);
    text_printf(out, "\n     Last updated %s\n", times.updated.page);
    if (times.period)
        text_printf(out, "     Since %s", times.since.page);
    text_printf(out, "\n     Total users on system:          %llu",
                static_cast<unsigned long long>(totals.users));
    text_printf(out, "\n     Total messages read by users:   %llu",
                static_cast<unsigned long long>(totals.msgs_read));
    text_printf(out, "\n     Total messages dumped by users: %llu\n",
                static_cast<unsigned long long>(totals.msgs_dumped));
    for (int c = 0; c < CATEGORY_COUNT; c++) {
        text_printf(out, "\n\n     Most %-17s(total: %7llu)\n\n", LIST_NAME[c],
                    static_cast<unsigned long long>(totals.category[c]));
        for (unsigned p = 1; p <= TOPTEN_SLOTS; p++)
            write_place(out, p, board.lists.list[c].slot[p - 1], look);
    }
    text_printf(out, "\n     %s, %s\n\n", PROGRAM_ID, CREDIT_TEXT);
}

// A terminal's look: light grey on black, place 1 bold and bright, places
// 2 and 3 green. Nothing is loaded from elsewhere, and nothing runs.
static const char HTML_HEAD[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>TopTen-lists</title>\n"
    "<style>\n"
    "body { margin: 0; background: #000; color: #aaa; }\n"
    "pre { margin: 0; padding: 1em; font-family: monospace; font-size: min(16px, 3.4vw); }\n"
    ".p1 { color: #fff; font-weight: bold; }\n"
    ".p2, .p3 { color: #0a0; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    // A parser drops the line end right after <pre>: the page's own first
    // line end then stays.
    "<pre>\n";
static const char HTML_TAIL[] = "</pre>\n</body>\n</html>\n";

// One object, pretty-printed with two spaces a level, one key a line, as
// jq prints it.
// The version counts changes of the layout that a reader must know of; a
// key added alone leaves it as it is.
constexpr int JSON_VERSION = 1;

static void write_json(TextOut &out, const Board &board, const PageTimes &times)
{
    const Totals &totals = board.totals;
    text_printf(out, "{\n  \"version\": %d,\n  \"program\": \"%s\",\n", JSON_VERSION, PROGRAM_ID);
    text_printf(out, "  \"updated\": \"%s\",\n", times.updated.iso);
    if (times.user_file_dated)
        text_printf(out, "  \"user_file_modified\": \"%s\",\n", times.user_file.iso);
    else
        text_puts(out, "  \"user_file_modified\": null,\n");
    if (times.period)
        text_printf(out, "  \"since\": \"%s\",\n", times.since.iso);
    text_printf(out, "  \"users\": %llu,\n", static_cast<unsigned long long>(totals.users));
    text_printf(out, "  \"messages_read\": %llu,\n", static_cast<unsigned long long>(totals.msgs_read));
    text_printf(out, "  \"messages_dumped\": %llu,\n",
                static_cast<unsigned long long>(totals.msgs_dumped));
    text_puts(out, "  \"lists\": [\n");
    for (int c = 0; c < CATEGORY_COUNT; c++) {
        text_printf(out, "    {\n      \"list\": \"%s\",\n      \"total\": %llu,\n      \"places\": [",
                    LIST_NAME[c], static_cast<unsigned long long>(totals.category[c]));
        const char *before = "\n";
        for (unsigned p = 1; p <= TOPTEN_SLOTS; p++) {
            const TopTenEntry &e = board.lists.list[c].slot[p - 1];
            if (is_free(e))
                continue;
            char name[NAME_TEXT_SIZE];
            std::size_t n = encode_name(name, e.name, NAME_JSON, 0);
            text_printf(out, "%s        {\n          \"place\": %u,\n          \"name\": \"", before, p);
            text_write(out, name, n);
            text_printf(out, "\",\n          \"count\": %u\n        }", static_cast<unsigned>(e.value));
            before = ",\n";
        }
        text_puts(out, *before == ',' ? "\n      ]\n    }" : "]\n    }");
        text_puts(out, c + 1 < CATEGORY_COUNT ? ",\n" : "\n");
    }
    text_puts(out, "  ]\n}\n");
}

void write_bulletin_page(TextOut &out, const Board &board, const PageTimes &times, const PageForm &form)
{
    switch (form.kind) {
    case FORM_PAGE:
        write_lines(out, board, times, place_look(form));
        break;
    case FORM_HTML:
        text_puts(out, HTML_HEAD);
        write_lines(out, board, times, place_look(form));
        text_puts(out, HTML_TAIL);
        break;
    case FORM_JSON:
        write_json(out, board, times);
        break;
    }
}

Stamp stamp_of(std::time_t t)
{
    Stamp stamp;
    format_timestamp(stamp.page, t);
    format_iso_time(stamp.iso, t);
    return stamp;
}
