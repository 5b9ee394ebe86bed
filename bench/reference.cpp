// The plainest possible murvo, for the benchmark to check the real one
// against: one record per read, every offer walked from place 1. It shares
// only the page writer, which the fast scan does not touch.
#include <cstdio>
#include <cstring>

#include "bulletin.h"
#include "userstats.h"

static void plain_insert(Category c, std::uint16_t value, const char *name)
{
    TopTenEntry *slot = rank_tables.list[c].slot;
    for (std::size_t place = 0; place < TOPTEN_SLOTS; place++) {
        if (slot[place].value < value) {
            for (std::size_t p = TOPTEN_SLOTS - 1; p > place; p--)
                slot[p] = slot[p - 1];
            std::memset(slot[place].name, 0, NAME_AREA);
            std::size_t len = strnlen(name, NAME_AREA - 1);
            std::memcpy(slot[place].name, name, len);
            slot[place].value = value;
            return;
        }
    }
}

int main(int argc, char **argv)
{
    std::FILE *f = argc == 2 ? std::fopen(argv[1], "rb") : nullptr;
    if (f == nullptr)
        return 2;
    Totals t = {};
    UserRecord rec;
    while (std::fread(rec, 1, sizeof rec, f) == sizeof rec) {
        std::uint16_t v[4] = {read_u16le(rec + OFF_LOGONS), read_u16le(rec + OFF_MSGS_LEFT),
                              read_u16le(rec + OFF_UPLOADS), read_u16le(rec + OFF_DOWNLOADS)};
        t.users++;
        t.msgs_read += read_u32le(rec + OFF_MSGS_READ);
        t.msgs_dumped += read_u32le(rec + OFF_MSGS_DUMPED);
        for (int c = 0; c < CATEGORY_COUNT; c++)
            t.category[c] += v[c];
        if (rec[OFF_STATUS] != STATUS_UNRANKED)
            for (int c = 0; c < CATEGORY_COUNT; c++)
                plain_insert(static_cast<Category>(c), v[c], reinterpret_cast<const char *>(rec));
    }
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad)
        return 2;
    TextOut out = {stdout, false};
    write_bulletin(out, t);
    return text_close(out) ? 0 : 2;
}
