#include "userstats.h"

#include <cstring>

RankTables rank_tables;

std::uint16_t read_u16le(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t read_u32le(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void topten_insert(Category c, std::uint16_t value, const char *name)
{
    TopTenEntry *slot = rank_tables.list[c].slot;

    // The list is ordered highest first, so a value that does not beat the
    // last place beats none; most offers on a big board end here.
    if (value <= slot[TOPTEN_SLOTS - 1].value)
        return;

    std::size_t place = 0;
    while (slot[place].value >= value) // strictly less wins: ties keep file order
        place++;

    std::memmove(&slot[place + 1], &slot[place], (TOPTEN_SLOTS - 1 - place) * sizeof slot[0]);

    // Cut a long or unterminated name to what the area holds with its NUL.
    std::size_t len = 0;
    while (len < NAME_AREA - 1 && name[len] != '\0')
        len++;
    std::memset(slot[place].name, 0, NAME_AREA);
    std::memcpy(slot[place].name, name, len);
    slot[place].value = value;
}

void add_user_record(const UserRecord &rec, Totals &totals)
{
    std::uint16_t counts[CATEGORY_COUNT] = {
        read_u16le(rec + OFF_LOGONS),
        read_u16le(rec + OFF_MSGS_LEFT),
        read_u16le(rec + OFF_UPLOADS),
        read_u16le(rec + OFF_DOWNLOADS),
    };

    totals.users++;
    totals.msgs_read += read_u32le(rec + OFF_MSGS_READ);
    totals.msgs_dumped += read_u32le(rec + OFF_MSGS_DUMPED);
    for (int c = 0; c < CATEGORY_COUNT; c++)
        totals.category[c] += counts[c];

    if (rec[OFF_STATUS] == STATUS_UNRANKED)
        return;
    const char *name = reinterpret_cast<const char *>(rec + OFF_NAME);
    for (int c = 0; c < CATEGORY_COUNT; c++)
        topten_insert(static_cast<Category>(c), counts[c], name);
}

// Many whole records per read: the cost of the pass is then the cost of
// reading the file.
constexpr std::size_t RECORDS_PER_BLOCK = 4096;
static UserRecord block[RECORDS_PER_BLOCK];

void scan_userfile(std::FILE *f, Totals &totals)
{
    for (;;) {
        std::size_t n = std::fread(block, 1, sizeof block, f);
        std::size_t whole = n / USER_RECORD_SIZE;
        for (std::size_t i = 0; i < whole; i++)
            add_user_record(block[i], totals);
        // A short read is the end of the file or an error; bytes past the
        // last whole record are a part-record and are ignored.
        if (n < sizeof block)
            return;
    }
}
