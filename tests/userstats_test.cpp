#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plainrank.h"
#include "testutil.h"
#include "userstats.h"

namespace {

// The board each test scans into, afresh.
Board board;

class UserStats : public ::testing::Test {
protected:
    void SetUp() override { board = Board{}; }
};

// Scans bytes into a fresh board, as murvo scans a file.
void scan_bytes(const std::string &bytes)
{
    board = Board{};
    std::FILE *f = stream_of(bytes);
    scan_userfile(f, nullptr, -1, board);
    EXPECT_FALSE(std::ferror(f));
    std::fclose(f);
}

std::string name_at(Category c, int place) { return board.lists.list[c].slot[place - 1].name; }
unsigned value_at(Category c, int place) { return board.lists.list[c].slot[place - 1].value; }

TEST(ReadLittleEndian, TakesBytesLowFirstAtAnyOffset)
{
    const unsigned char b[] = {0x00, 0x34, 0x12, 0xff, 0xfe, 0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(read_u16le(b + 1), 0x1234u);
    EXPECT_EQ(read_u16le(b + 3), 0xfeffu);
    EXPECT_EQ(read_u32le(b + 5), 0x12345678u);
    EXPECT_EQ(read_u32le(b + 1), 0xfeff1234u);
}

struct RankCase {
    const char *what;
    std::vector<unsigned> offers;   // the uploads of users u0, u1, ... in file order
    std::vector<int> expected;      // the users on places 1, 2, ... by number
};

TEST_F(UserStats, RankingRule)
{
    const RankCase cases[] = {
        {"ties keep file order", {150, 7, 150, 500, 150}, {3, 0, 2, 4, 1}},
        {"zero never enters", {0, 5, 0, 0}, {1}},
        {"eleven equal counts: the first ten", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"rising counts: the ten highest, highest first",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
        {"full list: equal to place 10 stays out, above it enters",
         {90, 80, 70, 60, 50, 40, 30, 20, 10, 5, 5, 6},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 11}},
        {"compared unsigned", {32768, 65535, 1}, {1, 0, 2}},
        {"a high late value pushes place 10 out",
         {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 100},
         {10, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const RankCase &k : cases) {
        SCOPED_TRACE(k.what);
        std::string bytes;
        for (std::size_t i = 0; i < k.offers.size(); i++)
            bytes += record_bytes("u" + std::to_string(i), {1, 0, 0, static_cast<std::uint16_t>(k.offers[i]), 0, 0, 0});
        scan_bytes(bytes);
        for (std::size_t p = 0; p < TOPTEN_SLOTS; p++) {
            const TopTenEntry &e = board.lists.list[UPLOADS].slot[p];
            if (p < k.expected.size()) {
                EXPECT_EQ(std::string(e.name), "u" + std::to_string(k.expected[p])) << "place " << p + 1;
                EXPECT_EQ(e.value, k.offers[k.expected[p]]) << "place " << p + 1;
            } else {
                EXPECT_EQ(e.name[0], '\0') << "place " << p + 1;
                EXPECT_EQ(e.value, 0) << "place " << p + 1;
            }
        }
        for (Category other : {LOGONS, MSGS_LEFT, DOWNLOADS})
            EXPECT_EQ(value_at(other, 1), 0u) << "lists are independent";
    }
}

TEST_F(UserStats, RecordFieldsReachTheirTotalsAndLists)
{
    scan_bytes(record_bytes("Ada", {1, 11, 22, 33, 44, 55555, 66}));
    const Totals &t = board.totals;
    EXPECT_EQ(t.users, 1u);
    EXPECT_EQ(t.msgs_read, 55555u);
    EXPECT_EQ(t.msgs_dumped, 66u);
    EXPECT_EQ(t.category[LOGONS], 11u);
    EXPECT_EQ(t.category[MSGS_LEFT], 22u);
    EXPECT_EQ(t.category[UPLOADS], 33u);
    EXPECT_EQ(t.category[DOWNLOADS], 44u);
    const unsigned expected[] = {11, 22, 33, 44};
    for (int c = 0; c < CATEGORY_COUNT; c++) {
        EXPECT_EQ(name_at(static_cast<Category>(c), 1), "Ada");
        EXPECT_EQ(value_at(static_cast<Category>(c), 1), expected[c]);
    }
}

TEST_F(UserStats, OnlyStatusTwoStaysOutOfTheLists)
{
    for (unsigned status : {0u, 1u, 2u, 3u, 255u}) {
        SCOPED_TRACE(status);
        scan_bytes(record_bytes("Carol", {status, 500, 5, 5, 5, 9, 9}));
        const Totals &t = board.totals;
        EXPECT_EQ(t.users, 1u);
        EXPECT_EQ(t.category[LOGONS], 500u);
        EXPECT_EQ(t.msgs_read, 9u);
        for (int c = 0; c < CATEGORY_COUNT; c++)
            EXPECT_EQ(value_at(static_cast<Category>(c), 1), status == 2 ? 0u : c == 0 ? 500u : 5u);
    }
}

// 65,538 records of 65,535 pass 2^32 in each of the four list totals, the
// downloads' "total: 4295032830" among them.
TEST_F(UserStats, TotalsDoNotWrapAt32Bits)
{
    const std::uint64_t n = 65538;
    std::string bytes;
    bytes.reserve(n * USER_RECORD_SIZE);
    for (std::uint64_t i = 0; i < n; i++)
        bytes += record_bytes("Big", {2, 65535, 65535, 65535, 65535, 0xffffffff, 0xffffffff});
    scan_bytes(bytes);
    const Totals &t = board.totals;
    EXPECT_EQ(t.users, n);
    EXPECT_EQ(t.msgs_read, n * 0xffffffff);
    EXPECT_EQ(t.msgs_dumped, n * 0xffffffff);
    for (int c = 0; c < CATEGORY_COUNT; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ(t.category[c], 4295032830u);
    }
}

TEST_F(UserStats, NamesAreCutTo29BytesWithControlBytesMasked)
{
    const std::string x29(29, 'x');
    const struct {
        const char *what;
        std::string name;
        std::string stored;
    } cases[] = {
        {"short", "Ada", "Ada"},
        {"29 bytes fit", x29, x29},
        {"30 bytes", x29 + "y", x29},
        {"no NUL in the whole record", std::string(USER_RECORD_SIZE, 'Z'), std::string(29, 'Z')},
        {"control bytes shown as ?", "a\x01\x09\n\r\x1a\x1b[2J\x1f\x7f z", "a??????[2J?? z"},
        {"bytes from 0x80 up kept", "M\xfcller \x80\xc9\xff", "M\xfcller \x80\xc9\xff"},
        {"a control byte past 29 bytes is cut, not shown", x29 + "\x1b", x29},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        // Each user takes place 1 in turn, so the earlier ones sit below it.
        std::string bytes;
        for (std::uint16_t v = 1; v <= 3; v++)
            bytes += record_bytes(k.name, {1, v, v, v, v, 0, 0});
        scan_bytes(bytes);
        for (int p = 1; p <= 3; p++) {
            const TopTenEntry &e = board.lists.list[LOGONS].slot[p - 1];
            EXPECT_EQ(std::string(e.name), k.stored);
            EXPECT_EQ(e.value, 4 - p);
            EXPECT_EQ(e.name[NAME_AREA - 1], '\0');
        }
        EXPECT_EQ(value_at(LOGONS, 4), 0u);
    }
}

TEST_F(UserStats, ManyRecordsRankAsThePlainWalkDoes)
{
    static RankTables plain;
    plain = RankTables{};
    Totals plain_totals = {};
    std::string bytes;
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int i = 0; i < 20000; i++) {
        // Small ranges make many ties; a slow climb keeps lists changing late.
        std::uint16_t v[4];
        for (auto &x : v)
            x = static_cast<std::uint16_t>(next() % 40 + i / 500);
        unsigned status = next() % 5;
        std::string rec = record_bytes("user" + std::to_string(i), {status, v[0], v[1], v[2], v[3], next(), next()});
        plain_add_record(reinterpret_cast<const unsigned char *>(rec.data()), plain_totals, plain);
        bytes += rec;
    }
    scan_bytes(bytes);
    const char *differs = plain_difference(board.totals, board.lists, plain_totals, plain);
    EXPECT_EQ(differs, nullptr) << differs;
    EXPECT_NE(value_at(LOGONS, 10), 0u) << "the lists are full";
}

// The counts of record i of a generated file.
using CountsOf = UserCounts (*)(std::size_t i);

UserCounts counts(unsigned status, std::size_t logons, std::size_t msgs_left, std::size_t uploads,
                  std::size_t downloads)
{
    return {status,
            static_cast<std::uint16_t>(logons),
            static_cast<std::uint16_t>(msgs_left),
            static_cast<std::uint16_t>(uploads),
            static_cast<std::uint16_t>(downloads),
            static_cast<std::uint32_t>(logons * 2654435761u),
            static_cast<std::uint32_t>(downloads)};
}

// Records made by a rule, the scan of them against the plain walk, at the
// edges of the scan's block: the lists change at the last record before an
// edge and at the first after it, and a block holds more than ten records
// that beat place 10 of a list.
TEST_F(UserStats, BlockEdgesRankAsThePlainWalkDoes)
{
    const std::size_t B = READ_BLOCK_RECORDS;
    // Logons rise, so the last record takes place 1; uploads fall; the
    // downloads are all equal, so the first ten keep their places; the
    // messages left scatter, with ties.
    const CountsOf mixed = [](std::size_t i) {
        return counts(1, i + 1, i * 7919 % 1000, READ_BLOCK_RECORDS + 5 - i, 5);
    };
    // Twelve equal counts on top, six before an edge and six after it: the
    // first ten of them take the places, the last two equal place 10.
    const CountsOf tied_at_edge = [](std::size_t i) {
        std::size_t v = i + 6 >= READ_BLOCK_RECORDS && i < READ_BLOCK_RECORDS + 6 ? 500 : i * 31 % 400 + 1;
        return counts(1, v, v, v, v);
    };
    // Far more than ten equal counts in a block, in every list: the first
    // ten of them take the places, wherever the block's walk begins.
    const CountsOf equal = [](std::size_t i) { return counts(1, 7, 3, i % 100 == 0, 9); };
    // Every record of every block beats place 10 of some list, as it stood
    // when the block began, and each list has far more than ten such in a
    // block: logons rise in ten-record steps (the worst case), messages
    // left fall within a block and rise from block to block, uploads are
    // equal within a block, downloads scatter. Every ninth is unranked, and
    // some counts are 0.
    const CountsOf crowded = [](std::size_t i) {
        std::size_t block = i / READ_BLOCK_RECORDS, at = i % READ_BLOCK_RECORDS;
        return counts(i % 9 == 4 ? STATUS_UNRANKED : i % 4, i / 10 + 1,
                      block * 5000 + READ_BLOCK_RECORDS - at, i % 13 == 0 ? 0 : block + 1,
                      i * 40503 % 65536);
    };
    const struct {
        const char *what;
        std::size_t records;
        CountsOf counts;
        std::size_t part; // bytes of a cut record after the whole ones
    } cases[] = {
        {"one record short of a block", B - 1, mixed, 0},
        {"exactly a block", B, mixed, 0},
        {"one record past a block", B + 1, mixed, 0},
        {"ties across a block's edge", B + 40, tied_at_edge, 0},
        {"ties within a block", B + 1, equal, 0},
        {"more than ten candidates in one block, for each list", 3 * B, crowded, 0},
        {"a part-record after a whole block", B, mixed, USER_RECORD_SIZE - 1},
        {"a part-record after one past a block", B + 1, crowded, 200},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::string bytes;
        static RankTables plain;
        plain = RankTables{};
        Totals plain_totals = {};
        for (std::size_t i = 0; i < k.records; i++) {
            // Names unlike in their first 29 bytes, some of them longer and
            // holding control bytes.
            std::string name = std::to_string(i) + (i % 3 ? " user" : " \x1b[2J\x7f a name longer than its place");
            std::string rec = record_bytes(name, k.counts(i));
            plain_add_record(reinterpret_cast<const unsigned char *>(rec.data()), plain_totals, plain);
            bytes += rec;
        }
        // The part-record would take every place 1, were it counted.
        bytes += record_bytes("part", {1, 65535, 65535, 65535, 65535, 7, 7}).substr(0, k.part);

        scan_bytes(bytes);
        const Totals &t = board.totals;
        EXPECT_EQ(t.users, k.records);
        const char *differs = plain_difference(t, board.lists, plain_totals, plain);
        EXPECT_EQ(differs, nullptr) << differs;
        for (int c = 0; c < CATEGORY_COUNT; c++)
            EXPECT_NE(value_at(static_cast<Category>(c), 10), 0u) << "list " << c << " is full";
    }
}

TEST_F(UserStats, ScanCountsWholeRecordsOnly)
{
    const std::string one = record_bytes("Ada", {1, 3, 0, 0, 0, 1, 0});
    const std::size_t B = READ_BLOCK_RECORDS;
    const struct {
        std::size_t records;
        std::size_t extra;
    } cases[] = {{0, 0},     {0, 238},         {1, 0},     {2, 1},         {3, 238},
                 {B - 1, 0}, {B, 0},           {B, 1},     {B, 238},       {B + 1, 0},
                 {2 * B, 0}, {2 * B + 1, 117}, {3 * B, 5}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.records << " records + " << k.extra << " bytes");
        board = Board{};
        std::string bytes;
        for (std::size_t i = 0; i < k.records; i++)
            bytes += one;
        bytes += std::string(k.extra, '\x07');
        scan_bytes(bytes);
        const Totals &t = board.totals;
        EXPECT_EQ(t.users, k.records);
        EXPECT_EQ(t.msgs_read, k.records);
        EXPECT_EQ(t.category[LOGONS], 3 * k.records);
        EXPECT_EQ(value_at(LOGONS, 1), k.records ? 3u : 0u);
        EXPECT_EQ(value_at(MSGS_LEFT, 1), 0u);
    }
}

// Scans a user file and an older copy of it into a fresh board, the copy
// of what was read going to a temporary file; returns the copy's bytes.
std::string scan_since(const std::string &today, const std::string &old)
{
    board = Board{};
    std::FILE *f = stream_of(today), *was = stream_of(old), *copy = std::tmpfile();
    scan_userfile(f, was, fileno(copy), board);
    EXPECT_FALSE(std::ferror(f));
    EXPECT_FALSE(std::ferror(was));
    EXPECT_FALSE(board.copy_failed);
    std::fclose(f);
    std::fclose(was);
    std::string bytes(static_cast<std::size_t>(lseek(fileno(copy), 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fileno(copy), &bytes[0], bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    std::fclose(copy);
    return bytes;
}

// A file of its own under /tmp, removed when the test ends.
struct TempFile {
    char path[32] = "/tmp/murvo-scan-XXXXXX";
    TempFile() { close(mkstemp(path)); }
    ~TempFile() { unlink(path); }
};

// Writes bytes to path, leaving a hole wherever a whole 4 KiB page of them
// is zero, the end included.
void write_sparse(const char *path, const std::string &bytes)
{
    int fd = open(path, O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    const std::size_t PAGE = 4096;
    for (std::size_t at = 0; at < bytes.size(); at += PAGE) {
        std::string page = bytes.substr(at, PAGE);
        if (page.find_first_not_of('\0') != std::string::npos) {
            ASSERT_EQ(pwrite(fd, page.data(), page.size(), static_cast<off_t>(at)), static_cast<ssize_t>(page.size()));
        }
    }
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    close(fd);
}

std::string file_bytes(const char *path)
{
    std::string bytes;
    std::FILE *f = std::fopen(path, "rb");
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// A hole is counted, not read, and gives the page the same records written
// out would: holes that begin at a block's edge, inside a record, that
// span a whole block, and one at the end holding a part-record. The copy
// of what was read holds every byte, the holes' zeros too.
TEST_F(UserStats, HolesCountAsTheZeroRecordsTheyHold)
{
    const std::size_t B = READ_BLOCK_RECORDS;
    // Runs of zero records: [first, last).
    const std::size_t zero_runs[][2] = {{1000, 1500}, {B, B + 300}, {2 * B - 200, 3 * B + 100}, {4 * B, 4 * B + 90}};
    const std::size_t records = 4 * B + 90;
    // An older copy of the same users beside them, every third of them
    // with half the counts and the others another user's.
    std::string bytes, old;
    for (std::size_t i = 0; i < records; i++) {
        bool zero = false;
        for (const auto &run : zero_runs)
            zero |= i >= run[0] && i < run[1];
        std::size_t v = i * 7919 % 5000 + 1;
        std::string name = zero ? "" : "user " + std::to_string(i);
        bytes += zero ? std::string(USER_RECORD_SIZE, '\0')
                      : record_bytes(name, counts(i % 9 == 4 ? STATUS_UNRANKED : 1, v, i % 300, i / 7, v / 3));
        old += record_bytes(i % 3 ? name + "'" : name, counts(1, v / 2, i % 150, i / 14, v / 6));
    }
    bytes += std::string(100, '\0'); // a part-record in the last hole

    TempFile sparse, copy;
    write_sparse(sparse.path, bytes);
    struct stat st;
    ASSERT_EQ(stat(sparse.path, &st), 0);
    ASSERT_LT(static_cast<std::size_t>(st.st_blocks) * 512, bytes.size() - B * USER_RECORD_SIZE)
        << "the file system keeps holes";

    scan_bytes(bytes);
    const Board dense = board;
    // The copy of what was read: every byte, its holes as holes, also where
    // the file ends in a hole's whole records.
    for (std::size_t cut : {std::size_t{0}, std::size_t{100}}) {
        SCOPED_TRACE(testing::Message() << cut << " bytes cut off the end");
        const std::string read = bytes.substr(0, bytes.size() - cut);
        ASSERT_EQ(truncate(sparse.path, static_cast<off_t>(read.size())), 0);
        board = Board{};
        std::FILE *f = std::fopen(sparse.path, "rb");
        int to = open(copy.path, O_WRONLY | O_TRUNC);
        scan_userfile(f, nullptr, to, board);
        EXPECT_FALSE(std::ferror(f));
        std::fclose(f);
        close(to);
        EXPECT_EQ(board.totals.users, records);
        const char *differs = plain_difference(board.totals, board.lists, dense.totals, dense.lists);
        EXPECT_EQ(differs, nullptr) << differs;
        EXPECT_FALSE(board.copy_failed);
        EXPECT_TRUE(file_bytes(copy.path) == read) << "the copy holds every byte read";
        ASSERT_EQ(stat(copy.path, &st), 0);
        EXPECT_LT(static_cast<std::size_t>(st.st_blocks) * 512, read.size() - B * USER_RECORD_SIZE)
            << "the copy keeps the holes";
    }
    ASSERT_EQ(truncate(sparse.path, static_cast<off_t>(bytes.size())), 0);

    // Since an older copy, which stays in step past each hole: a regular
    // file, and a stream of no file, read past the hole's records.
    scan_since(bytes, old);
    const Board dense_since = board;
    for (bool regular : {true, false}) {
        SCOPED_TRACE(regular ? "the older copy a regular file" : "the older copy no file");
        board = Board{};
        std::FILE *f = std::fopen(sparse.path, "rb");
        std::FILE *was = regular ? stream_of(old) : fmemopen(&old[0], old.size(), "rb");
        scan_userfile(f, was, -1, board);
        EXPECT_FALSE(std::ferror(was));
        std::fclose(f);
        std::fclose(was);
        const char *differs = plain_difference(board.totals, board.lists, dense_since.totals, dense_since.lists);
        EXPECT_EQ(differs, nullptr) << differs;
        EXPECT_NE(board.totals.category[LOGONS], dense.totals.category[LOGONS]) << "a period's total";
    }
}

// A user file that grows while it is read is read to the size it had when
// the scan began: here the copy of what was read is appended to the file
// itself, a block at a time, as a board would write new users.
TEST_F(UserStats, AFileGrowingWhileReadIsReadToItsSizeAtTheStart)
{
    const std::size_t records = 2 * READ_BLOCK_RECORDS + 500;
    std::string bytes;
    for (std::size_t i = 0; i < records; i++)
        bytes += record_bytes("user " + std::to_string(i), counts(1, i + 1, 1, 1, 1));
    bytes += "part";
    TempFile users;
    write_sparse(users.path, bytes);

    // Without the bound the file would grow for ever: a limit on its size
    // ends that, as a failed write of the copy.
    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    struct rlimit limit = was;
    limit.rlim_cur = 3 * bytes.size();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    void (*xfsz)(int) = signal(SIGXFSZ, SIG_IGN);
    std::FILE *f = std::fopen(users.path, "rb");
    int grow = open(users.path, O_WRONLY | O_APPEND);
    scan_userfile(f, nullptr, grow, board);
    close(grow);
    std::fclose(f);
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, xfsz);

    EXPECT_EQ(board.totals.users, records);
    EXPECT_EQ(board.totals.category[LOGONS], records * (records + 1) / 2);
    EXPECT_FALSE(board.copy_failed);
    EXPECT_TRUE(file_bytes(users.path) == bytes + bytes) << "every byte read was copied, once";
}

struct PeriodUser {
    std::string name;
    UserCounts counts;
};

std::string users_bytes(const std::vector<PeriodUser> &users, std::size_t part)
{
    std::string bytes;
    for (const PeriodUser &u : users)
        bytes += record_bytes(u.name, u.counts);
    return bytes + std::string(part, '\x05');
}

// What each user did since an older copy: the lists rank it, the totals
// but the number of users sum it, and the copy of what was read is today's
// file as it is.
TEST_F(UserStats, ThePeriodSinceAnOlderCopy)
{
    const struct {
        const char *what;
        std::vector<PeriodUser> today, old;
        std::size_t today_part, old_part;
        std::vector<std::string> logons; // "name value" on places 1, 2, ...
        std::uint64_t logons_total, read_total;
    } cases[] = {
        {"the same user with higher counts", {{"Ada", {1, 50, 0, 0, 0, 900, 0}}}, {{"Ada", {1, 20, 0, 0, 0, 100, 0}}},
         0, 0, {"Ada 30"}, 30, 800},
        {"a count reset: today's", {{"Ada", {1, 7, 0, 0, 0, 5, 0}}}, {{"Ada", {1, 300, 0, 0, 0, 4000000000u, 0}}},
         0, 0, {"Ada 7"}, 7, 5},
        {"no change: 0, never ranked", {{"Ada", {1, 20, 0, 0, 0, 1, 0}}}, {{"Ada", {1, 20, 0, 0, 0, 1, 0}}},
         0, 0, {}, 0, 0},
        {"a new user at the end: today's", {{"Ada", {1, 50, 0, 0, 0, 0, 0}}, {"Bo", {1, 40, 0, 0, 0, 9, 0}}},
         {{"Ada", {1, 45, 0, 0, 0, 0, 0}}}, 0, 0, {"Bo 40", "Ada 5"}, 45, 9},
        {"a place given to another user: today's",
         {{"Ada", {1, 50, 0, 0, 0, 0, 0}}, {"Cy", {1, 12, 0, 0, 0, 3, 0}}},
         {{"Ada", {1, 45, 0, 0, 0, 0, 0}}, {"Bo", {1, 10, 0, 0, 0, 2, 0}}}, 0, 0, {"Cy 12", "Ada 5"}, 17, 3},
        {"a name alike up to the NUL is the same user", {{std::string("Ada\0x", 5), {1, 9, 0, 0, 0, 0, 0}}},
         {{std::string("Ada\0y", 5), {1, 4, 0, 0, 0, 0, 0}}}, 0, 0, {"Ada 5"}, 5, 0},
        {"a name longer by a byte is another user", {{"Adam", {1, 9, 0, 0, 0, 0, 0}}},
         {{"Ada", {1, 4, 0, 0, 0, 0, 0}}}, 0, 0, {"Adam 9"}, 9, 0},
        {"a user deleted from the end: an old copy longer than the new",
         {{"Ada", {1, 50, 0, 0, 0, 0, 0}}}, {{"Ada", {1, 45, 0, 0, 0, 0, 0}}, {"Bo", {1, 99, 0, 0, 0, 7, 0}}},
         0, 0, {"Ada 5"}, 5, 0},
        {"a status-2 user: in the totals, in no list",
         {{"Hal", {2, 900, 0, 0, 0, 50, 0}}, {"Ada", {1, 50, 0, 0, 0, 0, 0}}},
         {{"Hal", {2, 100, 0, 0, 0, 10, 0}}, {"Ada", {1, 45, 0, 0, 0, 0, 0}}}, 0, 0, {"Ada 5"}, 805, 40},
        {"ties across the two files in file order, and by the period's counts",
         {{"Ada", {1, 150, 0, 0, 0, 0, 0}}, {"Bo", {1, 100, 0, 0, 0, 0, 0}}, {"Cy", {1, 300, 0, 0, 0, 0, 0}}},
         {{"Ada", {1, 50, 0, 0, 0, 0, 0}}, {"Bo", {1, 100, 0, 0, 0, 0, 0}}, {"Cy", {1, 200, 0, 0, 0, 0, 0}}},
         0, 0, {"Ada 100", "Cy 100"}, 200, 0},
        {"an empty old copy: today's", {{"Ada", {1, 50, 0, 0, 0, 6, 0}}, {"Bo", {1, 60, 0, 0, 0, 0, 0}}}, {},
         0, 0, {"Bo 60", "Ada 50"}, 110, 6},
        {"part-records at the end of both, the old one beside a whole record",
         {{"Ada", {1, 50, 0, 0, 0, 0, 0}}, {"Bo", {1, 60, 0, 0, 0, 0, 0}}}, {{"Ada", {1, 45, 0, 0, 0, 0, 0}}},
         200, USER_RECORD_SIZE - 1, {"Bo 60", "Ada 5"}, 65, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const std::string today = users_bytes(k.today, k.today_part), old = users_bytes(k.old, k.old_part);
        EXPECT_TRUE(scan_since(today, old) == today) << "the copy is today's file";
        const Totals &t = board.totals;
        EXPECT_EQ(t.users, k.today.size());
        EXPECT_EQ(t.category[LOGONS], k.logons_total);
        EXPECT_EQ(t.msgs_read, k.read_total);
        for (std::size_t p = 0; p < TOPTEN_SLOTS; p++) {
            const TopTenEntry &e = board.lists.list[LOGONS].slot[p];
            std::string place = is_free(e) ? "" : e.name + (" " + std::to_string(e.value));
            EXPECT_EQ(place, p < k.logons.size() ? k.logons[p] : "") << "place " << p + 1;
        }
    }
}

// Many users over the scan's block edges, with an older copy that is
// shorter, longer, or holds another user at some places: the scan against
// the plain walk over the model's records.
TEST_F(UserStats, ThePeriodRanksAsTheModelDoes)
{
    const std::size_t B = READ_BLOCK_RECORDS;
    std::uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    std::string today, old;
    for (std::size_t i = 0; i < 2 * B + 37; i++) {
        std::uint16_t v[4], was[4];
        for (int c = 0; c < 4; c++) {
            was[c] = static_cast<std::uint16_t>(next() % 3000);
            v[c] = static_cast<std::uint16_t>(next() % 8 == 0 ? next() % 100 : was[c] + next() % 60);
        }
        std::string name = "user " + std::to_string(i);
        today += record_bytes(name, {next() % 5, v[0], v[1], v[2], v[3], next() * 7, next()});
        old += record_bytes(i % 11 == 3 ? name + "!" : name, {1, was[0], was[1], was[2], was[3], next() * 5, next()});
    }
    const auto *t = reinterpret_cast<const unsigned char *>(today.data());
    for (std::size_t old_records : {std::size_t{0}, B - 1, B, B + 1, 2 * B + 37}) {
        for (std::size_t extra : {std::size_t{0}, std::size_t{100}}) {
            SCOPED_TRACE(testing::Message() << old_records << " old records and " << extra << " bytes");
            std::string was = old.substr(0, old_records * USER_RECORD_SIZE) + std::string(extra, '\x01');
            if (old_records == 2 * B + 37)
                was += was; // longer than today's
            scan_since(today, was);
            static RankTables plain;
            plain = RankTables{};
            Totals plain_totals = {};
            plain_add_period(t, today.size(), reinterpret_cast<const unsigned char *>(was.data()), was.size(),
                             plain_totals, plain);
            const char *differs = plain_difference(board.totals, board.lists, plain_totals, plain);
            EXPECT_EQ(differs, nullptr) << differs;
            EXPECT_NE(value_at(LOGONS, 10), 0u);
        }
    }
}

} // namespace
