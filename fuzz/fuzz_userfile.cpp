// Feeds any bytes as a user file through the real scan and the real page
// writer, then checks the totals and every place against the plain rule and
// what must hold of the page whatever the bytes were. The fuzz build reads
// a few records per block, so that small inputs cross the block's edges.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bulletin.h"
#include "plainrank.h"
#include "textout.h"
#include "userstats.h"

static void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The user file as a stream, the way main hands it to the scan. Read-only,
// so the bytes are never written.
static std::FILE *stream_of(const std::uint8_t *data, std::size_t size)
{
    static char none[1];
    void *bytes = size > 0 ? const_cast<std::uint8_t *>(data) : static_cast<void *>(none);
    std::FILE *f = fmemopen(bytes, size, "rb");
    require(f != nullptr, "fmemopen");
    return f;
}

static bool is_free(const TopTenEntry &e) { return e.value == 0 && e.name[0] == '\0'; }

static void check_lists()
{
    for (const TopTenList &list : rank_tables.list) {
        for (std::size_t p = 0; p < TOPTEN_SLOTS; p++) {
            const TopTenEntry &e = list.slot[p];
            const char *nul = static_cast<const char *>(std::memchr(e.name, '\0', NAME_AREA));
            require(nul != nullptr, "name terminated within its area");
            require(e.value != 0 || is_free(e), "no zero value ranked");
            if (p > 0) {
                require(e.value <= list.slot[p - 1].value, "list in non-increasing order");
                require(!is_free(list.slot[p - 1]) || is_free(e), "free slots only at the bottom");
            }
            for (const char *c = e.name; c < nul; c++) {
                unsigned char ch = static_cast<unsigned char>(*c);
                require(ch >= 0x20 && ch != 0x7f, "no control byte in a stored name");
            }
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    rank_tables = RankTables{};
    std::FILE *in = stream_of(data, size);
    Totals totals = {};
    scan_userfile(in, totals);
    require(!std::ferror(in), "no read error");
    std::fclose(in);

    static RankTables plain;
    plain = RankTables{};
    Totals plain_totals = {};
    for (std::size_t r = 0; r + USER_RECORD_SIZE <= size; r += USER_RECORD_SIZE)
        plain_add_record(data + r, plain_totals, plain);
    const char *differs = plain_difference(totals, rank_tables, plain_totals, plain);
    require(differs == nullptr, differs ? differs : "");

    check_lists();

    char *page = nullptr;
    std::size_t page_size = 0;
    TextOut out = {open_memstream(&page, &page_size), false};
    require(out.file != nullptr, "open_memstream");
    write_bulletin(out, totals, PageForm{FORM_PAGE, true, false});
    require(text_close(out), "page written");

    std::size_t lfs = 0;
    for (std::size_t i = 0; i < page_size; i++) {
        if (page[i] == '\n') {
            lfs++;
            require(i > 0 && page[i - 1] == '\r', "every line end is CR LF");
        }
    }
    require(lfs == 66, "66 line ends");
    std::free(page);
    return 0;
}
