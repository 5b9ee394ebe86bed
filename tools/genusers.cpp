// Makes user files for the example, the tests, the benchmark and the fuzzer.
//
//   genusers example FILE         the small example board
//   genusers random N SEED FILE   N records with random counts
//   genusers older N SEED FILE    an older copy of that file: the same users
//                                 with lower counts, one place in 64 another
//                                 user's
//   genusers rising N FILE        N records whose counts rise steadily
//   genusers worst N FILE         N records that each take a place in every
//                                 list: each count ten times, rising, and
//                                 names of 29 bytes
//   genusers corpus DIR           a handful of small seed inputs
//   genusers hostile FILE         names holding every control byte
//   genusers markup FILE          names that are markup in HTML or JSON, and
//                                 every byte from 0x80 up
//
// Everything it writes depends on its arguments alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../src/userstats.h"
#include "userrecord.h"

namespace {

// The generator fills the first 36 bytes of a record's name field at most.
constexpr std::size_t GEN_NAME_SIZE = 36;

struct User {
    const char *name;
    UserCounts counts;
};

void make_user(UserRecord &rec, const User &u)
{
    std::size_t n = 0;
    while (n < GEN_NAME_SIZE && u.name[n] != '\0')
        n++;
    make_record(rec, u.name, n, u.counts);
}

std::FILE *create(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return f;
}

void finish(std::FILE *f, const std::string &path)
{
    if (std::ferror(f) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

void write_users(const std::string &path, const User *users, std::size_t n)
{
    std::FILE *f = create(path);
    UserRecord rec;
    for (std::size_t i = 0; i < n; i++) {
        make_user(rec, users[i]);
        std::fwrite(rec, 1, sizeof rec, f);
    }
    finish(f, path);
}

// A small board: two users tie on logons, Hal the sysop (status 2) has the
// largest counts and ranks nowhere, only five users ever uploaded, and the
// logon list has more candidates than places.
const User example_users[] = {
    {"Ada Lindqvist", {1, 412, 88, 14, 310, 5120, 40}},
    {"Bram Okonkwo", {1, 377, 120, 0, 95, 4410, 112}},
    {"Cleo Varga", {0, 412, 64, 3, 288, 3980, 9}},
    {"Dmitri Salo", {1, 95, 12, 0, 41, 1002, 0}},
    {"Hal Sysop", {2, 9001, 2500, 700, 40, 65000, 1200}},
    {"Edda Fjell", {1, 256, 256, 27, 12, 2750, 31}},
    {"Farid Nassar", {3, 61, 5, 0, 0, 480, 2}},
    {"Greta Holm", {1, 188, 40, 1, 77, 2210, 17}},
    {"Hugo Brandt", {1, 144, 0, 0, 150, 1630, 5}},
    {"Ines Moreau", {255, 30, 2, 0, 9, 220, 0}},
    {"Jun Takeda", {1, 377, 98, 0, 64, 3900, 44}},
    {"Kofi Mensah", {1, 12, 0, 0, 3, 75, 0}},
    {"Lena Petrova", {1, 7, 1, 8, 2, 40, 1}},
    {"Nora Quist", {0, 2, 0, 0, 0, 11, 0}},
};

// xorshift64*: a fixed, portable sequence for a given seed.
struct Rng {
    std::uint64_t s;
    std::uint32_t next()
    {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return static_cast<std::uint32_t>((s * 2685821657736338717ULL) >> 32);
    }
};

const char *const first_names[] = {"Ada", "Bram", "Cleo", "Dmitri", "Edda", "Farid", "Greta", "Hugo",
                                   "Ines", "Jun", "Kofi", "Lena", "Milo", "Nora", "Oskar", "Pia"};
const char *const last_names[] = {"Lindqvist", "Okonkwo", "Varga", "Salo", "Fjell", "Nassar",
                                  "Holm", "Brandt", "Moreau", "Takeda", "Mensah", "Petrova"};

constexpr std::size_t BATCH = 4096;
UserRecord batch[BATCH];

enum Counts { RANDOM_COUNTS, OLDER_COUNTS, RISING_COUNTS, WORST_COUNTS };

void write_generated(const std::string &path, unsigned long long n, std::uint64_t seed, Counts counts)
{
    std::FILE *f = create(path);
    // One write() a batch of about a megabyte: how a file was written
    // changes how fast the page cache hands it back, and the benchmark
    // reads these files.
    std::setvbuf(f, nullptr, _IONBF, 0);
    Rng rng = {seed * 0x9E3779B97F4A7C15ULL + 1};
    char name[NAME_AREA + 8];
    for (unsigned long long i = 0; i < n;) {
        std::size_t k = 0;
        for (; k < BATCH && i < n; k++, i++) {
            User u;
            // One draw at a time: the order of a call's arguments is the
            // compiler's choice, and the files must not depend on it. The
            // last name is drawn first, as g++ on x86-64 always did.
            const char *last = last_names[rng.next() % 12];
            const char *first = first_names[rng.next() % 16];
            if (counts == WORST_COUNTS) {
                // The number padded with zeros to fill the 29 bytes a place
                // shows, so that every name is copied whole.
                int digits = static_cast<int>(NAME_AREA - 1 - std::strlen(first) - std::strlen(last) - 2);
                std::snprintf(name, sizeof name, "%s %s %0*llu", first, last, digits, i);
            } else {
                std::snprintf(name, sizeof name, "%s %s %llu", first, last, i);
            }
            u.name = name;
            UserCounts &c = u.counts;
            c.status = rng.next() % 8 == 0 ? STATUS_UNRANKED : rng.next() % 4;
            if (counts == RISING_COUNTS) {
                // Every ranked record beats all before it, until the counts
                // run out of 16 bits.
                c.status = 1;
                unsigned v = static_cast<unsigned>(i % 65535 + 1);
                c.logons = c.msgs_left = c.uploads = c.downloads = v;
            } else if (counts == WORST_COUNTS) {
                // Ten of each count, rising: each record goes below the
                // equal ones before it and above all lower ones, so each of
                // them takes a place in every list, until the counts run out
                // of 16 bits at 655,350 records.
                c.status = 1;
                unsigned v = static_cast<unsigned>(i / 10 % 65535 + 1);
                c.logons = c.msgs_left = c.uploads = c.downloads = v;
            } else {
                c.logons = rng.next() & 0xffff;
                c.msgs_left = rng.next() % 4000;
                c.uploads = rng.next() % 8 == 0 ? rng.next() % 300 : 0;
                c.downloads = rng.next() % 2000;
            }
            c.msgs_read = rng.next();
            c.msgs_dumped = rng.next() % 100000;
            if (counts == OLDER_COUNTS) {
                // The same draws, so the same users, a while before.
                c.logons = static_cast<std::uint16_t>(c.logons / 8 * 7);
                c.msgs_left = static_cast<std::uint16_t>(c.msgs_left / 2);
                c.uploads = static_cast<std::uint16_t>(c.uploads / 3);
                c.downloads = static_cast<std::uint16_t>(c.downloads / 4 * 3);
                c.msgs_read -= c.msgs_read / 16;
                c.msgs_dumped /= 2;
                if (i % 64 == 0)
                    std::snprintf(name, sizeof name, "%s %s %llu gone", first, last, i);
            }
            make_user(batch[k], u);
        }
        std::fwrite(batch, sizeof batch[0], k, f);
    }
    finish(f, path);
}

void write_bytes(const std::string &path, const void *p, std::size_t n)
{
    std::FILE *f = create(path);
    std::fwrite(p, 1, n, f);
    finish(f, path);
}

// Seeds for the fuzzer: the example, records cut short, records of all
// 0x00 and all 0xFF, names with no NUL and with bytes that need care.
void write_corpus(const std::string &dir)
{
    write_users(dir + "/example", example_users, sizeof example_users / sizeof example_users[0]);
    write_bytes(dir + "/empty", "", 0);

    static unsigned char buf[USER_RECORD_SIZE * 12];
    for (std::size_t i = 0; i < 3; i++)
        make_user(*reinterpret_cast<UserRecord *>(buf + i * USER_RECORD_SIZE), example_users[i]);
    write_bytes(dir + "/part-record", buf, USER_RECORD_SIZE * 2 + 100);

    std::memset(buf, 0xff, sizeof buf);
    write_bytes(dir + "/all-ff", buf, USER_RECORD_SIZE * 3);
    std::memset(buf, 0, sizeof buf);
    write_bytes(dir + "/all-00", buf, USER_RECORD_SIZE * 3);

    const User odd[] = {
        {"%s%n%x%p", {1, 10, 10, 10, 10, 1, 1}},
        {"line\nbreak\x1b[31mred\x1a\xe9\xff", {1, 9, 9, 9, 9, 1, 1}},
        {"A name far longer than thirty bytes in all", {0, 8, 8, 8, 8, 1, 1}},
        {"exactly twenty-nine bytes ok.", {1, 7, 7, 7, 7, 1, 1}},
    };
    write_users(dir + "/odd-names", odd, 4);

    std::memset(buf, 'X', sizeof buf); // no NUL anywhere
    for (std::size_t i = 0; i < 12; i++) {
        unsigned char *rec = buf + i * USER_RECORD_SIZE;
        rec[OFF_STATUS] = 1;
        put_le(rec + OFF_LOGONS, static_cast<std::uint32_t>(100 - i % 3), 2);
    }
    write_bytes(dir + "/no-nul-ties", buf, sizeof buf);
}

// Users in the order of every list: the last one has 10 of each count, the
// one before it 20, and so on up.
void write_ladder(const std::string &path, const char *const *names, std::size_t n)
{
    User users[TOPTEN_SLOTS];
    for (std::size_t i = 0; i < n && i < TOPTEN_SLOTS; i++) {
        std::uint16_t v = static_cast<std::uint16_t>(10 * (n - i));
        users[i] = {names[i], {1, v, v, v, v, 1, 1}};
    }
    write_users(path, users, n < TOPTEN_SLOTS ? n : TOPTEN_SLOTS);
}

// Every control byte from 0x01 to 0x1F, and 0x7F, in the names at places 1,
// 2 and 5 of every list, with the screen-clearing, reverse-video and
// window-title sequences a caller's terminal would obey.
void write_hostile(const std::string &path)
{
    const char *const names[] = {
        "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f one",
        "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f two",
        "Plain Three",
        "Plain Four",
        "\x1b[2J\x1b]0;owned\x07\x1b[7m\r\n\x1a\x7f five",
    };
    write_ladder(path, names, sizeof names / sizeof names[0]);
}

// Names a web page or a script must not take for markup: a script, HTML's
// five special characters, JSON's quote and backslash, control bytes among
// high ones, and then every byte from 0x80 to 0xFF, 26 to a name. Ten
// users, so that every list shows all of them.
void write_markup(const std::string &path)
{
    static char high[5][27];
    for (unsigned b = 0x80; b <= 0xff; b++)
        high[(b - 0x80) / 26][(b - 0x80) % 26] = static_cast<char>(b);
    const char *const names[] = {
        "<script>alert(1)</script>",
        "Tom & Jerry's \"BBS\"",
        "back\\slash \"quoted\" \\u0022",
        "</pre><b>&amp;&lt;x&gt;</b>",
        "Ren\x82" "e \xb0\xb1\xb2\xdb \x1b[2J\x7f",
        high[0], high[1], high[2], high[3], high[4],
    };
    write_ladder(path, names, sizeof names / sizeof names[0]);
}

[[noreturn]] void usage()
{
    std::fputs("usage: genusers example FILE | random N SEED FILE | older N SEED FILE | rising N FILE | worst N FILE"
               " | corpus DIR | hostile FILE | markup FILE\n",
               stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "example" && argc == 3)
        write_users(argv[2], example_users, sizeof example_users / sizeof example_users[0]);
    else if (mode == "random" && argc == 5)
        write_generated(argv[4], std::strtoull(argv[2], nullptr, 10),
                        std::strtoull(argv[3], nullptr, 10), RANDOM_COUNTS);
    else if (mode == "older" && argc == 5)
        write_generated(argv[4], std::strtoull(argv[2], nullptr, 10),
                        std::strtoull(argv[3], nullptr, 10), OLDER_COUNTS);
    else if (mode == "rising" && argc == 4)
        write_generated(argv[3], std::strtoull(argv[2], nullptr, 10), 0, RISING_COUNTS);
    else if (mode == "worst" && argc == 4)
        write_generated(argv[3], std::strtoull(argv[2], nullptr, 10), 0, WORST_COUNTS);
    else if (mode == "corpus" && argc == 3)
        write_corpus(argv[2]);
    else if (mode == "hostile" && argc == 3)
        write_hostile(argv[2]);
    else if (mode == "markup" && argc == 3)
        write_markup(argv[2]);
    else
        usage();
    return 0;
}
