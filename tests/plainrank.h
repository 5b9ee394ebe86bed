// The plainest reading of the ranking rule, for checking the real scan
// against: one record at a time, each offer walked from place 1 to the first
// place strictly below it. Shared by the unit tests, the fuzz target and the
// benchmark's reference build, so that there is one copy of the rule.
#ifndef MURVO_PLAINRANK_H
#define MURVO_PLAINRANK_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "userstats.h"

inline std::uint32_t plain_le(const unsigned char *p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v * 256 + p[i];
    return v;
}

inline void plain_insert(TopTenList &list, std::uint16_t value, const char *name)
{
    for (std::size_t place = 0; place < TOPTEN_SLOTS; place++) {
        if (list.slot[place].value < value) {
            for (std::size_t p = TOPTEN_SLOTS - 1; p > place; p--)
                list.slot[p] = list.slot[p - 1];
            TopTenEntry &e = list.slot[place];
            std::memset(e.name, 0, NAME_AREA);
            for (std::size_t i = 0; i < NAME_AREA - 1 && name[i] != '\0'; i++) {
                bool control = (name[i] >= 1 && name[i] <= 31) || name[i] == 127;
                e.name[i] = control ? '?' : name[i];
            }
            e.value = value;
            return;
        }
    }
}

inline void plain_add_record(const unsigned char *rec, Totals &t, RankTables &tables)
{
    const std::uint16_t v[CATEGORY_COUNT] = {
        static_cast<std::uint16_t>(plain_le(rec + OFF_LOGONS, 2)),
        static_cast<std::uint16_t>(plain_le(rec + OFF_MSGS_LEFT, 2)),
        static_cast<std::uint16_t>(plain_le(rec + OFF_UPLOADS, 2)),
        static_cast<std::uint16_t>(plain_le(rec + OFF_DOWNLOADS, 2)),
    };
    t.users++;
    t.msgs_read += plain_le(rec + OFF_MSGS_READ, 4);
    t.msgs_dumped += plain_le(rec + OFF_MSGS_DUMPED, 4);
    for (int c = 0; c < CATEGORY_COUNT; c++)
        t.category[c] += v[c];
    if (rec[OFF_STATUS] == STATUS_UNRANKED)
        return;
    for (int c = 0; c < CATEGORY_COUNT; c++)
        plain_insert(tables.list[c], v[c], reinterpret_cast<const char *>(rec + OFF_NAME));
}

// The record of what a user did since an older copy of the user file: the
// record today, and where old, the record at its place in the copy (null
// where the copy has none), holds the same name up to its NUL, each count
// less old's, unless it went down: then today's count.
inline void plain_period_record(const unsigned char *today, const unsigned char *old, unsigned char *out)
{
    std::memcpy(out, today, USER_RECORD_SIZE);
    if (old == nullptr)
        return;
    for (std::size_t i = 0; i < USER_RECORD_SIZE && (i == 0 || today[i - 1] != '\0'); i++)
        if (today[i] != old[i])
            return;
    const struct {
        std::size_t at;
        int bytes;
    } counts[] = {{OFF_LOGONS, 2}, {OFF_MSGS_LEFT, 2}, {OFF_UPLOADS, 2}, {OFF_DOWNLOADS, 2},
                  {OFF_MSGS_READ, 4}, {OFF_MSGS_DUMPED, 4}};
    for (const auto &c : counts) {
        std::uint32_t now = plain_le(today + c.at, c.bytes), was = plain_le(old + c.at, c.bytes);
        std::uint32_t v = now < was ? now : now - was;
        for (int b = 0; b < c.bytes; b++)
            out[c.at + b] = static_cast<unsigned char>(v >> 8 * b);
    }
}

// The plain walk over a user file and its older copy: every whole record of
// today's, as it was since the copy's record at its place.
inline void plain_add_period(const unsigned char *today, std::size_t today_size, const unsigned char *old,
                             std::size_t old_size, Totals &t, RankTables &tables)
{
    unsigned char rec[USER_RECORD_SIZE];
    for (std::size_t at = 0; at + USER_RECORD_SIZE <= today_size; at += USER_RECORD_SIZE) {
        plain_period_record(today + at, at + USER_RECORD_SIZE <= old_size ? old + at : nullptr, rec);
        plain_add_record(rec, t, tables);
    }
}

// The first difference between two sets of results, or null when they agree.
inline const char *plain_difference(const Totals &a, const RankTables &ra, const Totals &b,
                                    const RankTables &rb)
{
    if (a.users != b.users || a.msgs_read != b.msgs_read || a.msgs_dumped != b.msgs_dumped)
        return "user count or message sums";
    for (int c = 0; c < CATEGORY_COUNT; c++) {
        if (a.category[c] != b.category[c])
            return "a list's total";
        for (std::size_t p = 0; p < TOPTEN_SLOTS; p++) {
            const TopTenEntry &x = ra.list[c].slot[p], &y = rb.list[c].slot[p];
            if (x.value != y.value || std::memcmp(x.name, y.name, NAME_AREA) != 0)
                return "a place in a list";
        }
    }
    return nullptr;
}

#endif
