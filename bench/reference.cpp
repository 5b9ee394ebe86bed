// The plainest possible murvo, for the benchmark to check the real one
// against: one record per read, every offer walked from place 1. It shares
// only the page writer, which the fast scan does not touch.
#include <cstdio>
#include <ctime>

#include "bulletin.h"
#include "plainrank.h"
#include "userstats.h"

int main(int argc, char **argv)
{
    std::FILE *f = argc == 2 ? std::fopen(argv[1], "rb") : nullptr;
    if (f == nullptr)
        return 2;
    static Board board;
    UserRecord rec;
    while (std::fread(rec, 1, sizeof rec, f) == sizeof rec)
        plain_add_record(rec, board.totals, board.lists);
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad)
        return 2;
    TextOut out = {stdout, false};
    PageTimes times = {};
    times.updated = stamp_of(std::time(nullptr));
    write_bulletin_page(out, board, times, PageForm{FORM_PAGE, true, false});
    return text_close(out) ? 0 : 2;
}
