// Small helpers shared by the unit tests.
#ifndef MURVO_TESTUTIL_H
#define MURVO_TESTUTIL_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "textout.h"
#include "userstats.h"

struct TestUser {
    std::string name;
    unsigned status;
    std::uint16_t logons, msgs_left, uploads, downloads;
    std::uint32_t msgs_read, msgs_dumped;
};

inline void put_le(unsigned char *p, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The record bytes of u; the name is copied as it is, NUL or not.
inline std::string record_bytes(const TestUser &u)
{
    UserRecord rec = {};
    std::memcpy(rec, u.name.data(), std::min(u.name.size(), sizeof rec));
    rec[OFF_STATUS] = static_cast<unsigned char>(u.status);
    put_le(rec + OFF_LOGONS, u.logons, 2);
    put_le(rec + OFF_MSGS_LEFT, u.msgs_left, 2);
    put_le(rec + OFF_UPLOADS, u.uploads, 2);
    put_le(rec + OFF_DOWNLOADS, u.downloads, 2);
    put_le(rec + OFF_MSGS_READ, u.msgs_read, 4);
    put_le(rec + OFF_MSGS_DUMPED, u.msgs_dumped, 4);
    return std::string(reinterpret_cast<char *>(rec), sizeof rec);
}

// A temporary stream holding bytes, positioned at its start.
inline std::FILE *stream_of(const std::string &bytes)
{
    std::FILE *f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Runs write against a temporary stream and returns every byte it wrote.
template <typename Write> std::string captured(Write write)
{
    TextOut out = {std::tmpfile(), false};
    write(out);
    std::fflush(out.file);
    std::string bytes(static_cast<std::size_t>(std::ftell(out.file)), '\0');
    std::rewind(out.file);
    std::size_t n = std::fread(&bytes[0], 1, bytes.size(), out.file);
    bytes.resize(n);
    std::fclose(out.file);
    return bytes;
}

#endif
