#include "userstats.h"

#include <cstring>

#include "platform.h"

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
// makes that one load a byte. Beside it, what each byte is to the codes
// that boards expand in the files they show.
enum ByteClass : unsigned char { CODE_LETTER = 1, CODE_DIGIT = 2, CODE_HEX = 4, CODE_AFTER_BAR = 8 };
struct Shown {
    char byte[256];
    unsigned char cls[256];
    constexpr Shown() : byte(), cls()
    {
        for (int i = 0; i < 256; i++) {
            byte[i] = static_cast<char>((i >= 0x01 && i <= 0x1f) || i == 0x7f ? '?' : i);
            bool digit = i >= '0' && i <= '9';
            bool letter = (i >= 'A' && i <= 'Z') || (i >= 'a' && i <= 'z');
            bool hex = digit || (i >= 'A' && i <= 'F') || (i >= 'a' && i <= 'f');
            cls[i] = static_cast<unsigned char>((letter ? CODE_LETTER : 0) | (digit ? CODE_DIGIT : 0) |
                                                (hex ? CODE_HEX : 0) |
                                                (letter || digit || i == '[' ? CODE_AFTER_BAR : 0));
        }
    }
    bool is(char c, ByteClass k) const { return (cls[static_cast<unsigned char>(c)] & k) != 0; }
};
static constexpr Shown shown;

// Whether the byte at i of a shown name starts a code: an '@' with another
// '@' after it (an at-code needs two; last_at is the last '@'), an '@'
// before X and two hex digits (a colour), a '|' before a letter, a digit
// or '[' (a colour, a command or a cursor move), or a '$' before a letter
// and two digits (padding, or a character repeated). The name ends in a
// NUL, which is none of these, so no test reads past it.
static bool starts_code(const char *to, std::size_t i, std::size_t last_at)
{
    const char *after = to + i + 1;
    switch (to[i]) {
    case '@':
        return i != last_at || ((after[0] == 'X' || after[0] == 'x') && shown.is(after[1], CODE_HEX) &&
                                shown.is(after[2], CODE_HEX));
    case '|':
        return shown.is(after[0], CODE_AFTER_BAR);
    case '$':
        return shown.is(after[0], CODE_LETTER) && shown.is(after[1], CODE_DIGIT) && shown.is(after[2], CODE_DIGIT);
    default:
        return false;
    }
}

// Cuts a long or unterminated name to what the area holds with its NUL,
// and shows as '?' each byte that starts a code a board would obey, judged
// on the shown name alone, since what is cut off can't act. The name keeps
// its length, so the columns stay.
static void copy_name(char *to, const char *name)
{
    std::memset(to, 0, NAME_AREA);
    std::size_t n = 0, last_at = NAME_AREA;
    for (; n < NAME_AREA - 1 && name[n] != '\0'; n++) {
        to[n] = shown.byte[static_cast<unsigned char>(name[n])];
        if (to[n] == '@')
            last_at = n;
    }
    // Left to right: a '?' put in is no part of any code after it.
    for (std::size_t i = 0; i < n; i++)
        if (starts_code(to, i, last_at))
            to[i] = '?';
}

// Puts the entry at the first place whose value is below it, moving the
// places under it one down and dropping place 10.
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
// place beats none.
void topten_insert(RankTables &lists, Category c, std::uint16_t value, const char *name)
{
    TopTenEntry *slot = lists.list[c].slot;
    if (value > slot[TOPTEN_SLOTS - 1].value)
        take_place(slot, value, name);
}

// The scan takes a block at a time, from its last record to its first. Of
// a block's records, only its ten best for a list can stand in that list
// when the block ends, ties going to the earlier record: any other is
// pushed out by those ten. So a record can take a place only where its
// count beats place 10 as the block began, and is no lower than the tenth
// best count of the records after it in the block. On a big board nearly
// every record is neither, and costs four loads, the sums and one test.
// The others are kept aside as candidates; when the block ends they are
// offered to the lists in file order, as the plain walk would offer them.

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

// Where each candidate of the block stands in it, the last first.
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

// Offers the block's candidates to the lists in file order. Every record
// of the block that can stand in a list when the block ends is among them,
// and the plain rule pushes out again any other, so the lists end as the
// plain walk over every record leaves them; a name is copied where its
// record takes a place.
static void rank_candidates(const BlockBest &b, RankTables &lists)
{
    for (std::size_t j = b.candidates; j-- > 0;) {
        const unsigned char *rec = block[candidate_record[j]];
        const char *name = reinterpret_cast<const char *>(rec + OFF_NAME);
        topten_insert(lists, LOGONS, read_u16le(rec + OFF_LOGONS), name);
        topten_insert(lists, MSGS_LEFT, read_u16le(rec + OFF_MSGS_LEFT), name);
        topten_insert(lists, UPLOADS, read_u16le(rec + OFF_UPLOADS), name);
        topten_insert(lists, DOWNLOADS, read_u16le(rec + OFF_DOWNLOADS), name);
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
// How far ahead the loop asks for a record. A build may ask for less, so
// that the fuzzer's small blocks reach the loop that asks ahead, not only
// the last records of a block, which the loop takes without asking.
#ifndef MURVO_PREFETCH_RECORDS
#define MURVO_PREFETCH_RECORDS 16
#endif
constexpr std::size_t PREFETCH_RECORDS = MURVO_PREFETCH_RECORDS;

// The older copy's records, read in step with the user file's: record n of
// the one beside record n of the other.
alignas(4096) static UserRecord old_block[READ_BLOCK_RECORDS];

// The same user: the same name, up to its NUL. Nearly always the first 32
// bytes of both records are alike and hold the NUL, which a few word
// operations tell; else byte by byte.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
static inline bool same_name(const unsigned char *a, const unsigned char *b)
{
    constexpr std::uint64_t ONES = 0x0101010101010101ULL, TOPS = 0x8080808080808080ULL;
    constexpr std::size_t FIRST_BYTES = 32;
    std::uint64_t differ = 0, nul = 0;
    for (std::size_t i = OFF_NAME; i < OFF_NAME + FIRST_BYTES; i += 8) {
        std::uint64_t x = read_u64le(a + i);
        differ |= x ^ read_u64le(b + i);
        nul |= (x - ONES) & ~x & TOPS;
    }
    if (differ == 0 && nul != 0)
        return true;
    for (std::size_t i = OFF_NAME; i < USER_RECORD_SIZE; i++) {
        if (a[i] != b[i])
            return false;
        if (a[i] == '\0')
            break;
    }
    return true;
}

// Puts the low bytes of v at p, little-endian.
static void put_le(unsigned char *p, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = static_cast<unsigned char>(v >> 8 * i);
}

static_assert(OFF_MSGS_DUMPED == OFF_MSGS_READ + 4 && OFF_MSGS_READ + 8 <= USER_RECORD_SIZE,
              "the message counts side by side");

// A count since the older copy: what was added, or where it went down (reset,
// or wrapped), all of it.
static std::uint32_t since(std::uint32_t now, std::uint32_t was) { return now >= was ? now - was : now; }

// The same for two counts at once, each in a 32-bit slot of Spread's: the
// subtraction from the slot's carry bit up never borrows from the next
// slot, and leaves that bit where the count did not go down.
static std::uint64_t since_slots(std::uint64_t now, std::uint64_t was)
{
    std::uint64_t diff = (now | SLOT_CARRY) - was;
    std::uint64_t up = diff & SLOT_CARRY;
    return now ^ ((now ^ diff) & (up - (up >> 16)));
}

// Record i of the block as what its user did since the older copy's record
// beside it, added as scan_record adds a record; where the name differs
// there, it is another user's, and keeps its counts. The counts are added
// from the registers that made them; only a record that reaches some list
// has them put back into the block, as the period's, for the candidates.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
static inline void scan_period_record(std::size_t i, BlockSums &s, Spread &reach, BlockBest &b)
{
    unsigned char *rec = block[i];
    const unsigned char *was = old_block[i];
    Spread w = {read_u64le(rec + OFF_LOGONS) & SLOT_COUNT, read_u64le(rec + OFF_MSGS_LEFT) & SLOT_COUNT};
    std::uint32_t read = read_u32le(rec + OFF_MSGS_READ), dumped = read_u32le(rec + OFF_MSGS_DUMPED);
    if (same_name(rec, was)) {
        w.even = since_slots(w.even, read_u64le(was + OFF_LOGONS) & SLOT_COUNT);
        w.odd = since_slots(w.odd, read_u64le(was + OFF_MSGS_LEFT) & SLOT_COUNT);
        read = since(read, read_u32le(was + OFF_MSGS_READ));
        dumped = since(dumped, read_u32le(was + OFF_MSGS_DUMPED));
    }
    s.even += w.even;
    s.odd += w.odd;
    s.msgs_read += read;
    s.msgs_dumped += dumped;
    if (reaches(w, reach) && rec[OFF_STATUS] != STATUS_UNRANKED) {
        put_le(rec + OFF_LOGONS, w.even | w.odd << 16, 8);
        reach = take_candidate(i, b);
    }
}

// Adds the first records of the block to the sums and ranks them, the
// first old_records of them as they were since the older copy's.
static void scan_block(std::size_t records, std::size_t old_records, Totals &sum, RankTables &lists)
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
    // One bound, so that every compiler can unroll the loop.
    std::size_t alone = old_records > PREFETCH_RECORDS ? old_records : PREFETCH_RECORDS;
#if defined(__GNUC__)
#pragma GCC unroll 2
#endif
    for (; i > alone; i--) {
        prefetch(block[i - 1 - PREFETCH_RECORDS] + OFF_LOGONS);
        scan_record(i - 1, s, reach, b);
    }
    // Beside the older copy's records, in the same pass: each record once
    // through the cache, its name's line asked for too.
    for (; i > PREFETCH_RECORDS; i--) {
        prefetch(block[i - 1 - PREFETCH_RECORDS] + OFF_LOGONS);
        prefetch(old_block[i - 1 - PREFETCH_RECORDS] + OFF_LOGONS);
        prefetch(block[i - 1 - PREFETCH_RECORDS] + OFF_NAME);
        prefetch(old_block[i - 1 - PREFETCH_RECORDS] + OFF_NAME);
        scan_period_record(i - 1, s, reach, b);
    }
    for (; i > 0; i--) {
        if (i - 1 < old_records)
            scan_period_record(i - 1, s, reach, b);
        else
            scan_record(i - 1, s, reach, b);
    }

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

// A file the scan reads: where it stands and, for a regular file, the size
// it had when the scan began and the data and the hole ahead.
struct Source {
    std::FILE *f;
    bool regular;
    long long at, end;
    DataSpan span;
    bool cut; // the last read stopped where a hole begins, short of its block
};

static Source source_of(std::FILE *f)
{
    // With stdio's buffer off, each block is one read() straight into it.
    std::setvbuf(f, nullptr, _IONBF, 0);
    Source s = {f, false, 0, 0, {0, 0}, false};
    s.regular = regular_extent(f, s.at, s.end);
    s.span = {s.at, s.at}; // asked for at the first block
    return s;
}

// Reads up to n bytes into to, never past the size a regular file had,
// nor more than the whole records that reach into a hole ahead: a block
// read on into a hole would read its zeros, and a file of many small
// islands of data would cost a block each. How many it read.
static std::size_t read_up_to(Source &s, unsigned char *to, std::size_t n)
{
    if (s.regular && static_cast<long long>(n) > s.end - s.at)
        n = s.at < s.end ? static_cast<std::size_t>(s.end - s.at) : 0;
    long long record = static_cast<long long>(USER_RECORD_SIZE);
    long long island = (s.span.hole - s.at + record - 1) / record * record;
    s.cut = s.regular && s.span.hole > s.at && island < static_cast<long long>(n);
    if (s.cut)
        n = static_cast<std::size_t>(island);
    std::size_t got = n > 0 ? std::fread(to, 1, n, s.f) : 0;
    s.cut = s.cut && got == n;
    s.at += static_cast<long long>(got);
    return got;
}

// Moves past the whole records of a hole at s's position, unread: how many.
static long long skip_hole(Source &s)
{
    if (!s.regular)
        return 0;
    if (s.at >= s.span.hole)
        s.span = data_span(s.f, s.at, s.end);
    long long records = (s.span.data - s.at) / static_cast<long long>(USER_RECORD_SIZE);
    if (records <= 0 || !seek_to(s.f, s.at + records * static_cast<long long>(USER_RECORD_SIZE)))
        return 0;
    s.at += records * static_cast<long long>(USER_RECORD_SIZE);
    return records;
}

// What was read goes on to the copy, if any, until a write fails.
static void copy_out(Board &board, int copy, const unsigned char *p, std::size_t n)
{
    if (copy >= 0 && n > 0 && !board.copy_failed &&
        !fd_write_all(copy, reinterpret_cast<const char *>(p), n))
        board.copy_failed = true;
}

static void copy_zeros(Board &board, int copy, long long n)
{
    if (copy >= 0 && !board.copy_failed && !fd_write_zeros(copy, n))
        board.copy_failed = true;
}

// Moves the older copy on by as many records, in step with a hole skipped
// in the user file; false where it ends.
static bool skip_records(Source &s, long long records)
{
    long long bytes = records * static_cast<long long>(USER_RECORD_SIZE);
    if (s.regular) {
        s.at += bytes;
        return s.at < s.end && seek_to(s.f, s.at);
    }
    for (; bytes > 0; bytes -= static_cast<long long>(sizeof old_block)) {
        std::size_t n = bytes < static_cast<long long>(sizeof old_block) ? static_cast<std::size_t>(bytes) : sizeof old_block;
        if (read_up_to(s, old_block[0], n) < n)
            return false;
    }
    return true;
}

void scan_userfile(std::FILE *f, std::FILE *old, int copy, Board &board)
{
    Source today = source_of(f);
    // The older copy, while it has records beside the user file's.
    Source before = {};
    bool in_step = old != nullptr;
    if (in_step)
        before = source_of(old);
    Totals sum = board.totals;
    for (;;) {
        // The whole records of a hole are users whose every count is 0,
        // who enter no list: counted, not read. Since the older copy, too,
        // their counts are 0.
        long long zero_users = skip_hole(today);
        if (zero_users > 0) {
            sum.users += static_cast<std::uint64_t>(zero_users);
            copy_zeros(board, copy, zero_users * static_cast<long long>(USER_RECORD_SIZE));
            in_step = in_step && skip_records(before, zero_users);
            continue;
        }
        std::size_t n = read_up_to(today, block[0], sizeof block);
        copy_out(board, copy, block[0], n);
        std::size_t records = n / USER_RECORD_SIZE, old_records = 0;
        if (in_step) {
            // Past the older copy's last whole record, every user is new.
            std::size_t want = records * USER_RECORD_SIZE;
            std::size_t got = read_up_to(before, old_block[0], want);
            in_step = got == want;
            old_records = got / USER_RECORD_SIZE;
        }
        note_shape(n, board);
        scan_block(records, old_records, sum, board.lists);
        // A short read is the end of the file or an error; bytes past the
        // last whole record are a part-record and are ignored.
        if (n < sizeof block && !today.cut)
            break;
    }
    board.totals = sum;
}
