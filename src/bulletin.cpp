#include "bulletin.h"

#include <cstring>

// A board may run on a 32-bit machine past January 2038; where the C library
// offers a 64-bit clock, the build must use it.
#if defined(_WIN64) || (defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34))
static_assert(sizeof(std::time_t) >= 8, "a 32-bit time_t: build with _TIME_BITS=64");
#endif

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

static void write_topten_list(TextOut &out, Category c, bool colours)
{
    static const char *const colour[3] = {"0;1", "0;32", "0;32"};
    const TopTenEntry *slot = rank_tables.list[c].slot;

    for (unsigned p = 1; p <= TOPTEN_SLOTS; p++) {
        const TopTenEntry &e = slot[p - 1];
        if (colours && p <= 3)
            text_printf(out, " %2u. \033[%sm%-30s\033[0m%7u\n", p, colour[p - 1], e.name,
                        static_cast<unsigned>(e.value));
        else
            text_printf(out, " %2u. %-30s%7u\n", p, e.name, static_cast<unsigned>(e.value));
    }
}

void write_bulletin_page(TextOut &out, const Totals &totals, const char *timestamp, bool colours)
{
    static const char *const label[CATEGORY_COUNT] = {"logons", "messages left", "uploads",
                                                      "downloads"};

    text_printf(out, "\n     TopTen-lists, created with %s", PROGRAM_ID);
    text_printf(out, "\n     Last updated %s", timestamp);
    text_printf(out, "\n\n     Total users on system:          %llu",
                static_cast<unsigned long long>(totals.users));
    text_printf(out, "\n     Total messages read by users:   %llu",
                static_cast<unsigned long long>(totals.msgs_read));
    text_printf(out, "\n     Total messages dumped by users: %llu\n",
                static_cast<unsigned long long>(totals.msgs_dumped));
    for (int c = 0; c < CATEGORY_COUNT; c++) {
        text_printf(out, "\n\n     Most %-17s(total: %7llu)\n\n", label[c],
                    static_cast<unsigned long long>(totals.category[c]));
        write_topten_list(out, static_cast<Category>(c), colours);
    }
    text_printf(out, "\n     %s, %s\n\n", PROGRAM_ID, CREDIT_TEXT);
}

void write_bulletin(TextOut &out, const Totals &totals, bool colours)
{
    char stamp[TIMESTAMP_SIZE];
    format_timestamp(stamp, std::time(nullptr));
    write_bulletin_page(out, totals, stamp, colours);
}
