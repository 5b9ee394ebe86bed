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

// Puts the entry at the first place whose value is below it, moving the
// places under it one down and dropping place 10. Not inlined: few records
// ever take a place, and the pass over all the others stays fast.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static void take_place(TopTenEntry *slot, std::uint16_t value, const char *name)
{
    std::size_t place = 0;
    while (slot[place].value >= value) // strictly less wins: ties keep file order
        place++;

    std::memmove(&slot[place + 1], &slot[place], (TOPTEN_SLOTS - 1 - place) * sizeof slot[0]);

    // Cut a long or unterminated name to what the area holds with its NUL.
    // A control byte is shown as '?', byte for byte, so that no name can
    // move the cursor, recolour the page or end it on a caller's screen;
    // a table makes that one load a byte.
    struct Shown {
        char byte[256];
        constexpr Shown() : byte()
        {
            for (int i = 0; i < 256; i++)
                byte[i] = static_cast<char>((i >= 0x01 && i <= 0x1f) || i == 0x7f ? '?' : i);
        }
    };
    static constexpr Shown shown;
    char *to = slot[place].name;
    std::memset(to, 0, NAME_AREA);
    for (std::size_t i = 0; i < NAME_AREA - 1 && name[i] != '\0'; i++)
        to[i] = shown.byte[static_cast<unsigned char>(name[i])];
    slot[place].value = value;
}

// The list is ordered highest first, so a value that does not beat the last
// place beats none; on a big board nearly every offer ends here.
void topten_insert(Category c, std::uint16_t value, const char *name)
{
    TopTenEntry *slot = rank_tables.list[c].slot;
    if (value > slot[TOPTEN_SLOTS - 1].value)
        take_place(slot, value, name);
}

void add_user_record(const UserRecord &rec, Totals &totals)
{
    std::uint16_t logons = read_u16le(rec + OFF_LOGONS);
    std::uint16_t msgs_left = read_u16le(rec + OFF_MSGS_LEFT);
    std::uint16_t uploads = read_u16le(rec + OFF_UPLOADS);
    std::uint16_t downloads = read_u16le(rec + OFF_DOWNLOADS);

    totals.users++;
    totals.msgs_read += read_u32le(rec + OFF_MSGS_READ);
    totals.msgs_dumped += read_u32le(rec + OFF_MSGS_DUMPED);
    totals.category[LOGONS] += logons;
    totals.category[MSGS_LEFT] += msgs_left;
    totals.category[UPLOADS] += uploads;
    totals.category[DOWNLOADS] += downloads;

    // One test for all four lists: nearly every record on a big board
    // beats no list's last place.
    const TopTenList *list = rank_tables.list;
    bool enters = (logons > list[LOGONS].slot[TOPTEN_SLOTS - 1].value) |
                  (msgs_left > list[MSGS_LEFT].slot[TOPTEN_SLOTS - 1].value) |
                  (uploads > list[UPLOADS].slot[TOPTEN_SLOTS - 1].value) |
                  (downloads > list[DOWNLOADS].slot[TOPTEN_SLOTS - 1].value);
    if (!enters || rec[OFF_STATUS] == STATUS_UNRANKED)
        return;
    const char *name = reinterpret_cast<const char *>(rec + OFF_NAME);
    topten_insert(LOGONS, logons, name);
    topten_insert(MSGS_LEFT, msgs_left, name);
    topten_insert(UPLOADS, uploads, name);
    topten_insert(DOWNLOADS, downloads, name);
}

// Many whole records per read: the cost of the pass is then the cost of
// reading the file.
static UserRecord block[READ_BLOCK_RECORDS];

void scan_userfile(std::FILE *f, Totals &totals)
{
    // Summed in a copy of our own, which nothing the loop writes can alias:
    // the pass then keeps the pace of the read.
    Totals sum = totals;
    for (;;) {
        std::size_t n = std::fread(block, 1, sizeof block, f);
        std::size_t whole = n / USER_RECORD_SIZE;
        for (std::size_t i = 0; i < whole; i++)
            add_user_record(block[i], sum);
        // A short read is the end of the file or an error; bytes past the
        // last whole record are a part-record and are ignored.
        if (n < sizeof block)
            break;
    }
    totals = sum;
}
