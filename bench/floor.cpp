// The floor under murvo's time: the same reads of the user file, blocks of
// the same size with stdio's buffer off, into the same kind of buffer, and
// no work on what was read. What murvo takes above this is what its
// records cost.
#include <cstdio>

#include "userstats.h"

alignas(4096) static UserRecord block[READ_BLOCK_RECORDS];

int main(int argc, char **argv)
{
    std::FILE *f = argc == 2 ? std::fopen(argv[1], "rb") : nullptr;
    if (f == nullptr)
        return 2;
    std::setvbuf(f, nullptr, _IONBF, 0);
    while (std::fread(block, 1, sizeof block, f) == sizeof block)
        ;
    bool bad = std::ferror(f);
    std::fclose(f);
    return bad ? 2 : 0;
}
