// The user file: its record format, the single pass over it, the totals
// and the four top-ten lists.
#ifndef MURVO_USERSTATS_H
#define MURVO_USERSTATS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One record as it stands in the file: byte-packed, numbers little-endian
// and often at odd offsets, so fields are read by offset, never by cast.
constexpr std::size_t USER_RECORD_SIZE = 239;
using UserRecord = unsigned char[USER_RECORD_SIZE];

constexpr std::size_t OFF_NAME = 0;
constexpr std::size_t OFF_STATUS = 142;      // 1 byte
constexpr std::size_t OFF_LOGONS = 155;      // 2 bytes
constexpr std::size_t OFF_MSGS_LEFT = 157;   // 2 bytes
constexpr std::size_t OFF_UPLOADS = 159;     // 2 bytes
constexpr std::size_t OFF_DOWNLOADS = 161;   // 2 bytes
constexpr std::size_t OFF_MSGS_READ = 195;   // 4 bytes
constexpr std::size_t OFF_MSGS_DUMPED = 199; // 4 bytes
static_assert(OFF_MSGS_DUMPED + 4 <= USER_RECORD_SIZE, "record layout");

// A user of this status counts in every total but stands in no list.
constexpr unsigned STATUS_UNRANKED = 2;

constexpr std::size_t NAME_AREA = 30;
constexpr std::size_t TOPTEN_SLOTS = 10;
static_assert(OFF_NAME + NAME_AREA - 1 <= USER_RECORD_SIZE, "name within record");

// The ranked counts, in the order of the lists and of the bulletin.
enum Category { LOGONS = 0, MSGS_LEFT = 1, UPLOADS = 2, DOWNLOADS = 3 };
constexpr int CATEGORY_COUNT = 4;

// A slot with an empty name and the value 0 is free.
struct TopTenEntry {
    char name[NAME_AREA]; // always NUL-terminated
    std::uint16_t value;
};

inline bool is_free(const TopTenEntry &e) { return e.value == 0 && e.name[0] == '\0'; }

struct TopTenList {
    TopTenEntry slot[TOPTEN_SLOTS]; // place 1 first
};

struct RankTables {
    TopTenList list[CATEGORY_COUNT]; // indexed by Category
};

// Sums over every whole record, whatever its status. 64 bits, so that a
// large board's sums are shown true instead of wrapped.
struct Totals {
    std::uint64_t users;
    std::uint64_t msgs_read;
    std::uint64_t msgs_dumped;
    std::uint64_t category[CATEGORY_COUNT];
};

// What the scan finds in a user file and the bulletin shows: the sums and
// the four lists. All zero at start; a run keeps its one in static storage.
struct Board {
    Totals totals;
    RankTables lists;
    bool copy_failed; // the copy of what was read could not be written
};

std::uint16_t read_u16le(const unsigned char *p);
std::uint32_t read_u32le(const unsigned char *p);

// Offers a count to the list of category c. The name is taken up to its NUL
// but never more than NAME_AREA - 1 bytes, so it needs no NUL of its own;
// each control byte in it (0x01 to 0x1F, 0x7F) is stored as '?'.
void topten_insert(RankTables &lists, Category c, std::uint16_t value, const char *name);

// The scan reads this many whole records at a time: 4,096 of them, 239
// pages, so that every read starts on a page of the file and fills whole
// pages of the buffer. A build may ask for fewer, so that tests and the
// fuzzer reach the block's edges with small files.
#ifndef MURVO_READ_BLOCK_RECORDS
#define MURVO_READ_BLOCK_RECORDS 4096
#endif
constexpr std::size_t READ_BLOCK_RECORDS = MURVO_READ_BLOCK_RECORDS;
static_assert(READ_BLOCK_RECORDS >= 1, "at least one record per read");
// A record's place in its block fits 16 bits, and a block's sum of one
// count 32 bits.
static_assert(READ_BLOCK_RECORDS <= 65536, "at most 65,536 records per read");

// Reads f from its position to its end, a block of records at a time
// straight into static storage: it turns f's buffer off, so it must come
// before any other read of f. A regular file is read only to the size it
// had when the scan began, and the whole records of a hole in it are
// counted as users whose every count is 0, unread. A trailing part-record
// is ignored; on a read error the scan stops, and the caller learns of it
// from ferror(f).
//
// With old, an older copy of the user file, the two are read in step,
// record n of each, and the lists and the totals count what each user did
// since it (null counts all time): where record n of old has the same name
// up to its NUL, each count less old's, unless it went down; a new user,
// or another name at that place, keeps today's counts. The number of users
// stays today's. old is read as f is (its buffer turned off, a regular one
// to its size then); a part-record at its end is ignored, and a read error
// shows in ferror(old).
//
// Where copy is a file descriptor (-1 for none), every byte read from f is
// written to it as read, a hole's as a hole where copy is a regular file;
// a failed write sets board.copy_failed and ends the copy, not the scan.
void scan_userfile(std::FILE *f, std::FILE *old, int copy, Board &board);

#endif
