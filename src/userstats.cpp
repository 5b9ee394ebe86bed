#include "userstats.h"

#include <cstring>

std::uint16_t read_u16le(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t read_u32le(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Each control byte shown as '?', byte for byte, so that no name can move
// the cursor, recolour the page or end it on a caller's screen; a table
// makes that one load a byte.
struct Shown {
    char byte[256];
    constexpr Shown() : byte()
    {
        for (int i = 0; i < 256; i++)
            byte[i] = static_cast<char>((i >= 0x01 && i <= 0x1f) || i == 0x7f ? '?' : i);
    }
};
static constexpr Shown shown;

// Cuts a long or unterminated name to what the area holds with its NUL.
static void copy_name(char *to, const char *name)
{
    std::memset(to, 0, NAME_AREA);
    for (std::size_t i = 0; i < NAME_AREA - 1 && name[i] != '\0'; i++)
        to[i] = shown.byte[static_cast<unsigned char>(name[i])];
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
    copy_name(slot[place].name, name);
    slot[place].value = value;
}

// The list is ordered highest first, so a value that does not beat the last
// place beats none; on a big board nearly every offer ends here.
void topten_insert(RankTables &lists, Category c, std::uint16_t value, const char *name)
{
    TopTenEntry *slot = lists.list[c].slot;
    if (value > slot[TOPTEN_SLOTS - 1].value)
        take_place(slot, value, name);
}

void add_user_record(const UserRecord &rec, Board &board)
{
    Totals &totals = board.totals;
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
    const TopTenList *list = board.lists.list;
    bool enters = (logons > list[LOGONS].slot[TOPTEN_SLOTS - 1].value) |
                  (msgs_left > list[MSGS_LEFT].slot[TOPTEN_SLOTS - 1].value) |
                  (uploads > list[UPLOADS].slot[TOPTEN_SLOTS - 1].value) |
                  (downloads > list[DOWNLOADS].slot[TOPTEN_SLOTS - 1].value);
    if (!enters || rec[OFF_STATUS] == STATUS_UNRANKED)
        return;
    const char *name = reinterpret_cast<const char *>(rec + OFF_NAME);
    topten_insert(board.lists, LOGONS, logons, name);
    topten_insert(board.lists, MSGS_LEFT, msgs_left, name);
    topten_insert(board.lists, UPLOADS, uploads, name);
    topten_insert(board.lists, DOWNLOADS, downloads, name);
}

// The scan takes a block at a time, from its last record to its first. Of
// a block's records, only its ten best for a list can stand in that list
// when the block ends, ties going to the earlier record: any other is
// pushed out by those ten. So a record can take a place only where its
// count beats place 10 as the block began, and is no lower than the tenth
// best count of the records after it in the block. On a big board nearly
// every record is neither, and costs four loads, the sums and one test.
// The others are kept aside as candidates; when the block ends, the lists
// take from them the block's ten best in file order, and the names are
// copied once, for the places held then.

// The four counts stand side by side in the order of the lists: one
// 8-byte load takes them all.
static_assert(OFF_MSGS_LEFT == OFF_LOGONS + 2 && OFF_UPLOADS == OFF_LOGONS + 4 &&
                  OFF_DOWNLOADS == OFF_LOGONS + 6 && OFF_LOGONS + 10 <= USER_RECORD_SIZE,
              "the counts side by side");
static_assert(LOGONS == 0 && MSGS_LEFT == 1 && UPLOADS == 2 && DOWNLOADS == 3,
              "the lists in the order of the counts");

// g++ and clang++ make this, and read_u32le, one load on a little-endian
// machine.
static std::uint64_t read_u64le(const unsigned char *p)
{
    return read_u32le(p) | static_cast<std::uint64_t>(read_u32le(p + 4)) << 32;
}

// A record's four counts as one word: the count of list c in bits 16c up.
using Counts = std::uint64_t;

static std::uint16_t count_of(Counts counts, int c)
{
    return static_cast<std::uint16_t>(counts >> 16 * c);
}

// The counts spread over two words, each in a 32-bit slot of its own: the
// logons and uploads in one, the messages left and downloads in the other.
// A number below 65,536 added to a slot carries into its bit 16 and never
// further, so one addition tests two counts, and a block's sums fit.
struct Spread {
    std::uint64_t even, odd;
};
constexpr std::uint64_t SLOT_COUNT = 0x0000ffff0000ffffULL;
constexpr std::uint64_t SLOT_CARRY = 0x0001000000010000ULL;

static Spread spread(Counts counts)
{
    return {counts & SLOT_COUNT, counts >> 16 & SLOT_COUNT};
}

// What to add so that the count of list c carries where it is at least
// least[c], from 1 to 65,536; at 65,536 it never does.
static Spread carry_at(const std::uint32_t least[CATEGORY_COUNT])
{
    return {(0x10000 - least[LOGONS]) | static_cast<std::uint64_t>(0x10000 - least[UPLOADS]) << 32,
            (0x10000 - least[MSGS_LEFT]) | static_cast<std::uint64_t>(0x10000 - least[DOWNLOADS]) << 32};
}

static bool reaches(Spread counts, Spread add)
{
    return (((counts.even + add.even) | (counts.odd + add.odd)) & SLOT_CARRY) != 0;
}

// Many whole records per read, read straight into the block: the cost of
// the pass is then the cost of reading the file. It begins on a page, so
// that each read fills whole pages of it.
alignas(4096) static UserRecord block[READ_BLOCK_RECORDS];

// The candidates of the block, the last first: their counts, and where
// each stands in it.
static Counts candidate_counts[READ_BLOCK_RECORDS];
static std::uint16_t candidate_record[READ_BLOCK_RECORDS];

// What a block's records so far, from its end, have left for the records
// before them.
struct BlockBest {
    std::uint16_t above[CATEGORY_COUNT];             // place 10 as the block began
    std::uint16_t best[CATEGORY_COUNT][TOPTEN_SLOTS]; // highest first, with repeats; above[c] where none
    std::uint32_t least[CATEGORY_COUNT];             // what a count must reach to take a place
    std::size_t candidates;
};

static void start_block(BlockBest &b, const RankTables &lists)
{
    for (int c = 0; c < CATEGORY_COUNT; c++) {
        b.above[c] = lists.list[c].slot[TOPTEN_SLOTS - 1].value;
        for (std::uint16_t &v : b.best[c])
            v = b.above[c];
        b.least[c] = b.above[c] + 1u;
    }
    b.candidates = 0;
}

// Keeps record i of the block, which reaches some list's least, as a
// candidate, and returns what the records before it must then reach. Not
// inlined, so that the pass over all the others keeps its registers.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static Spread take_candidate(std::size_t i, BlockBest &b)
{
    Counts counts = read_u64le(block[i] + OFF_LOGONS);
    candidate_counts[b.candidates] = counts;
    candidate_record[b.candidates] = static_cast<std::uint16_t>(i);
    b.candidates++;
    for (int c = 0; c < CATEGORY_COUNT; c++) {
        std::uint16_t v = count_of(counts, c);
        std::uint16_t *best = b.best[c];
        if (v <= best[TOPTEN_SLOTS - 1])
            continue;
        std::size_t p = TOPTEN_SLOTS - 1;
        for (; p > 0 && best[p - 1] < v; p--)
            best[p] = best[p - 1];
        best[p] = v;
        // A count equal to the tenth best may still take a place: the
        // earlier record wins a tie.
        b.least[c] = best[TOPTEN_SLOTS - 1] > b.above[c] ? best[TOPTEN_SLOTS - 1] : b.above[c] + 1u;
    }
    return carry_at(b.least);
}

// A place while a block is ranked: its value, and a record of the block
// or, from OLD_PLACE up, the place that held it before the block.
struct BlockPlace {
    std::uint16_t value;
    std::uint32_t from;
};
constexpr std::uint32_t OLD_PLACE = READ_BLOCK_RECORDS;

// The plain rule on the block's places: the first place strictly below.
static void offer(BlockPlace *place, std::uint16_t value, std::uint32_t from)
{
    if (value <= place[TOPTEN_SLOTS - 1].value)
        return;
    std::size_t p = TOPTEN_SLOTS - 1;
    for (; p > 0 && place[p - 1].value < value; p--)
        place[p] = place[p - 1];
    place[p] = {value, from};
}

// Gives the lists what the block's candidates take.
static void rank_candidates(const BlockBest &b, RankTables &lists)
{
    // In file order, each list takes every candidate above the block's
    // tenth best count, and of those equal to it, as many as the ten hold,
    // the earliest.
    std::uint16_t tenth[CATEGORY_COUNT];
    unsigned ties[CATEGORY_COUNT];
    std::uint32_t least[CATEGORY_COUNT];
    BlockPlace place[CATEGORY_COUNT][TOPTEN_SLOTS];
    for (int c = 0; c < CATEGORY_COUNT; c++) {
        tenth[c] = b.best[c][TOPTEN_SLOTS - 1];
        ties[c] = 0;
        if (tenth[c] > b.above[c])
            for (std::uint16_t v : b.best[c])
                ties[c] += v == tenth[c];
        least[c] = tenth[c] + (ties[c] > 0 ? 0u : 1u);
        for (std::size_t p = 0; p < TOPTEN_SLOTS; p++)
            place[c][p] = {lists.list[c].slot[p].value, static_cast<std::uint32_t>(OLD_PLACE + p)};
    }
    Spread add = carry_at(least);
    for (std::size_t j = b.candidates; j-- > 0;) {
        if (!reaches(spread(candidate_counts[j]), add))
            continue;
        for (int c = 0; c < CATEGORY_COUNT; c++) {
            std::uint16_t v = count_of(candidate_counts[j], c);
            if (v < least[c])
                continue;
            if (v == tenth[c] && --ties[c] == 0)
                least[c] = tenth[c] + 1u;
            offer(place[c], v, candidate_record[j]);
        }
        add = carry_at(least);
    }

    // The names, once, for the places now held by the block's records.
    for (int c = 0; c < CATEGORY_COUNT; c++) {
        TopTenList before = lists.list[c];
        for (std::size_t p = 0; p < TOPTEN_SLOTS; p++) {
            TopTenEntry &e = lists.list[c].slot[p];
            if (place[c][p].from >= OLD_PLACE) {
                e = before.slot[place[c][p].from - OLD_PLACE];
            } else {
                copy_name(e.name, reinterpret_cast<const char *>(block[place[c][p].from] + OFF_NAME));
                e.value = place[c][p].value;
            }
        }
    }
}

// The sums of one block: the counts two a word, in the slots of Spread,
// and the two message counts.
struct BlockSums {
    std::uint64_t even, odd, msgs_read, msgs_dumped;
};

// Adds record i of the block to the sums and, where it reaches, to the
// candidates. Always inlined: a call a record would cost more than the
// record.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
static inline void scan_record(std::size_t i, BlockSums &s, Spread &reach, BlockBest &b)
{
    const unsigned char *rec = block[i];
    // The second load starts two bytes on, so that its counts fall into
    // their slots as read.
    Spread w = {read_u64le(rec + OFF_LOGONS) & SLOT_COUNT, read_u64le(rec + OFF_MSGS_LEFT) & SLOT_COUNT};
    s.even += w.even;
    s.odd += w.odd;
    s.msgs_read += read_u32le(rec + OFF_MSGS_READ);
    s.msgs_dumped += read_u32le(rec + OFF_MSGS_DUMPED);
    if (reaches(w, reach) && rec[OFF_STATUS] != STATUS_UNRANKED)
        reach = take_candidate(i, b);
}

// Asks the cache now for what the loop reads some turns later; a hint, of
// no effect on what the scan finds.
static void prefetch(const unsigned char *p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}
constexpr std::size_t PREFETCH_RECORDS = 16;

// Adds the first records of the block to the sums and ranks them.
static void scan_block(std::size_t records, Totals &sum, RankTables &lists)
{
    BlockBest b;
    start_block(b, lists);
    Spread reach = carry_at(b.least);
    BlockSums s = {0, 0, 0, 0};

    // From the block's last record to its first: the read has just written
    // the end of the block, which is still in the cache, and the rest is
    // asked for a few records ahead. Two records a turn, so that the loop's
    // own work is a small part of it.
    std::size_t i = records;
#if defined(__GNUC__)
#pragma GCC unroll 2
#endif
    for (; i > PREFETCH_RECORDS; i--) {
        prefetch(block[i - 1 - PREFETCH_RECORDS] + OFF_LOGONS);
        scan_record(i - 1, s, reach, b);
    }
    for (; i > 0; i--)
        scan_record(i - 1, s, reach, b);

    sum.users += records;
    sum.msgs_read += s.msgs_read;
    sum.msgs_dumped += s.msgs_dumped;
    sum.category[LOGONS] += s.even & 0xffffffff;
    sum.category[UPLOADS] += s.even >> 32;
    sum.category[MSGS_LEFT] += s.odd & 0xffffffff;
    sum.category[DOWNLOADS] += s.odd >> 32;
    if (b.candidates > 0)
        rank_candidates(b, lists);
}

// A name is printable text where a run of bytes from the space up, but
// for 0x7F and 0xFF, starts the name area and a NUL ends it within it: a
// text file has no NUL, and zeros or a picture's bytes seldom make one.
// Once some record's name is found, no more are looked at.
static void note_shape(std::size_t bytes, Board &board)
{
    board.part_record = bytes % USER_RECORD_SIZE;
    for (std::size_t i = 0; !board.has_name && i < bytes / USER_RECORD_SIZE; i++) {
        const unsigned char *name = block[i] + OFF_NAME;
        std::size_t n = 0;
        while (n < NAME_AREA && name[n] >= 0x20 && name[n] != 0x7F && name[n] != 0xFF)
            n++;
        board.has_name = n > 0 && n < NAME_AREA && name[n] == '\0';
    }
}

void scan_userfile(std::FILE *f, std::FILE *old, int copy, Board &board)
{
    (void)old;
    (void)copy;
    // With stdio's buffer off, each block is one read() straight into it.
    std::setvbuf(f, nullptr, _IONBF, 0);
    Totals sum = board.totals;
    for (;;) {
        std::size_t n = std::fread(block, 1, sizeof block, f);
        scan_block(n / USER_RECORD_SIZE, sum, board.lists);
        note_shape(n, board);
        // A short read is the end of the file or an error; bytes past the
        // last whole record are a part-record and are ignored.
        if (n < sizeof block)
            break;
    }
    board.totals = sum;
}
