// Where the page goes: a bulletin file is replaced whole or not at all, so
// that a caller who opens it while murvo runs never sees half a page, and a
// failed run leaves the old page as it was.
//
// The page is written to a temporary file beside the bulletin, which is
// renamed over it once every byte is on disk. Where a swap would change
// what callers see or can't be done, the bulletin is written in place:
// a file that is not regular or has other hard links, a directory that
// won't take the temporary file, an owner or mode the new file can't be
// given, or a rename refused because of where the file lives.
#ifndef MURVO_BULLETINFILE_H
#define MURVO_BULLETINFILE_H

#include <cstddef>

#include "textout.h"

// Room for the paths of the replaced file and of its temporary file. A
// longer path is written in place.
constexpr std::size_t BULLETIN_PATH_SIZE = 4096;

struct BulletinFile {
    TextOut out;      // where the page is written
    const char *path; // as given; null for standard output
    bool swap;        // out is a temporary file, renamed over target at close
    char target[BULLETIN_PATH_SIZE]; // the file replaced: path, or where its link leads
    char temp[BULLETIN_PATH_SIZE];
};

// Standard output, written as it is.
void bulletin_stdout(BulletinFile &b);

// Opens path for the page; false when it can't be written, and then the
// old file is untouched.
bool bulletin_open(BulletinFile &b, const char *path);

// Finishes the page: true only when all of it is in place. On failure the
// temporary file is removed and a swapped bulletin keeps its old bytes.
bool bulletin_close(BulletinFile &b);

#endif
