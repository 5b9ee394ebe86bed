// The plainest possible murvo, for the benchmark to check the real one
// against: one record per read, every offer walked from place 1; with an
// older copy, each record as the model of the period makes it. It shares
// only the page writer, which the fast scan does not touch.
//
//   murvo_reference FILE [OLDER_COPY]
#include <cstdio>
#include <ctime>

#include "bulletin.h"
#include "plainrank.h"
#include "userstats.h"

int main(int argc, char **argv)
{
    std::FILE *f = argc == 2 || argc == 3 ? std::fopen(argv[1], "rb") : nullptr;
    std::FILE *old = argc == 3 ? std::fopen(argv[2], "rb") : nullptr;
    if (f == nullptr || (argc == 3 && old == nullptr))
        return 2;
    static Board board;
    UserRecord rec, was, since;
    bool in_step = old != nullptr;
    while (std::fread(rec, 1, sizeof rec, f) == sizeof rec) {
        in_step = in_step && std::fread(was, 1, sizeof was, old) == sizeof was;
        plain_period_record(rec, in_step ? was : nullptr, since);
        plain_add_record(since, board.totals, board.lists);
    }
    bool bad = std::ferror(f) || (old != nullptr && std::ferror(old));
    std::fclose(f);
    if (bad)
        return 2;
    TextOut out = {stdout, false};
    PageTimes times = {};
    times.updated = stamp_of(std::time(nullptr));
    // A period's page has its since-line; its time is compared aside, as
    // the stamp's is.
    times.period = old != nullptr;
    times.since = times.updated;
    write_bulletin_page(out, board, times, PageForm{FORM_PAGE, true, false});
    return text_close(out) ? 0 : 2;
}
