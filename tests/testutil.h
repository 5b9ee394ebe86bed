// Small helpers shared by the unit tests.
#ifndef MURVO_TESTUTIL_H
#define MURVO_TESTUTIL_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "../tools/userrecord.h"
#include "textout.h"
#include "userstats.h"

// The record bytes of a user; the name is copied as it is, NUL or not.
inline std::string record_bytes(const std::string &name, const UserCounts &c)
{
    UserRecord rec;
    make_record(rec, name.data(), name.size(), c);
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
