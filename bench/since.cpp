// The scan since an older copy of the user file, as murvo runs it: both
// files read in step by scan_userfile, the page to standard output.
//
//   murvo_since OLDER_COPY FILE
#include <cstdio>
#include <ctime>

#include "bulletin.h"
#include "userstats.h"

int main(int argc, char **argv)
{
    std::FILE *old = argc == 3 ? std::fopen(argv[1], "rb") : nullptr;
    std::FILE *f = argc == 3 ? std::fopen(argv[2], "rb") : nullptr;
    if (f == nullptr || old == nullptr)
        return 2;
    static Board board;
    scan_userfile(f, old, -1, board);
    if (std::ferror(f) || std::ferror(old))
        return 2;
    TextOut out = {stdout, false};
    PageTimes times = {};
    times.updated = stamp_of(std::time(nullptr));
    write_bulletin_page(out, board, times, PageForm{FORM_PAGE, true, false});
    return text_close(out) ? 0 : 2;
}
