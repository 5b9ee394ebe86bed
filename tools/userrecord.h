// One user record built from its fields, for the generator and the unit
// tests alike.
#ifndef MURVO_USERRECORD_H
#define MURVO_USERRECORD_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../src/userstats.h"

// A user's status and counts, in the order they stand in the record.
struct UserCounts {
    unsigned status;
    std::uint16_t logons, msgs_left, uploads, downloads;
    std::uint32_t msgs_read, msgs_dumped;
};

// Puts v at p, little-endian, in the given number of bytes.
inline void put_le(unsigned char *p, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Fills rec: the first n bytes of name as they are, NUL or not, and zeros
// after them; then the status and counts at their offsets, over the name
// where it runs that far.
inline void make_record(UserRecord &rec, const char *name, std::size_t n, const UserCounts &c)
{
    std::memset(rec, 0, sizeof rec);
    std::memcpy(rec + OFF_NAME, name, n < sizeof rec - OFF_NAME ? n : sizeof rec - OFF_NAME);
    rec[OFF_STATUS] = static_cast<unsigned char>(c.status);
    put_le(rec + OFF_LOGONS, c.logons, 2);
    put_le(rec + OFF_MSGS_LEFT, c.msgs_left, 2);
    put_le(rec + OFF_UPLOADS, c.uploads, 2);
    put_le(rec + OFF_DOWNLOADS, c.downloads, 2);
    put_le(rec + OFF_MSGS_READ, c.msgs_read, 4);
    put_le(rec + OFF_MSGS_DUMPED, c.msgs_dumped, 4);
}

#endif
