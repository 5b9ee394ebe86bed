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

// A name as a list shows it: its first 29 bytes, each control byte '?',
// then each '@' before a later '@' or before X and two hex digits, each '|'
// before an ASCII letter, a digit or '[', and each '$' before a letter and
// two digits, '?' too.
inline void plain_shown_name(char (&to)[NAME_AREA], const char *name)
{
    std::memset(to, 0, NAME_AREA);
    std::size_t n = 0;
    for (; n < NAME_AREA - 1 && name[n] != '\0'; n++) {
        bool control = (name[n] >= 1 && name[n] <= 31) || name[n] == 127;
        to[n] = control ? '?' : name[n];
    }
    char kept[NAME_AREA];
    std::memcpy(kept, to, NAME_AREA);
    auto in = [](char c, const char *set) { return c != '\0' && std::strchr(set, c) != nullptr; };
    const char *hex = "0123456789ABCDEFabcdef", *digits = "0123456789";
    const char *alnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (std::size_t i = 0; i < n; i++) {
        if (kept[i] == '@' && std::strchr(kept + i + 1, '@') != nullptr)
            to[i] = '?';
        if (kept[i] == '@' && i + 3 <= n && in(kept[i + 1], "Xx") && in(kept[i + 2], hex) && in(kept[i + 3], hex))
            to[i] = '?';
        if (kept[i] == '|' && (in(kept[i + 1], alnum) || kept[i + 1] == '['))
            to[i] = '?';
        if (kept[i] == '$' && i + 3 <= n && in(kept[i + 1], alnum + 10) && in(kept[i + 2], digits) &&
            in(kept[i + 3], digits))
            to[i] = '?';
    }
}

inline void plain_insert(TopTenList &list, std::uint16_t value, const char *name)
{
    for (std::size_t place = 0; place < TOPTEN_SLOTS; place++) {
        if (list.slot[place].value < value) {
            for (std::size_t p = TOPTEN_SLOTS - 1; p > place; p--)
                list.slot[p] = list.slot[p - 1];
            TopTenEntry &e = list.slot[place];
            plain_shown_name(e.name, name);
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
