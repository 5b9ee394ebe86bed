// Where the page goes: a bulletin file is replaced whole or not at all, so
// that a caller who opens it while murvo runs never sees half a page, and a
// failed run leaves the old page as it was.
//
// The page is made in memory first. It is then written to a temporary file
// in the bulletin's folder, which is given all the old file carried and
// renamed over it once every byte is on disk. Every step names the file
// through one folder opened once, so that whoever may write that folder
// can't swap a link in between and have another file replaced.
//
// Where a swap would change what callers see or can't be done, the page is
// written in place, over the old bytes and then cut to length, so that the
// file never looks empty: a file that is not regular or has other hard
// links, a link found where the name was resolved, a folder that won't take
// the temporary file, an attribute the new file can't be given, or a rename
// refused because of where the file lives.
#ifndef MURVO_BULLETINFILE_H
#define MURVO_BULLETINFILE_H

#include <cstddef>

#include "platform.h"
#include "textout.h"

// Room for the page in memory; any form of it is a few kilobytes.
constexpr std::size_t PAGE_ROOM = 65536;

enum BulletinWay {
    TO_STDOUT, // standard output, written as it goes
    SWAP,      // a temporary file renamed over the bulletin
    IN_PLACE,  // over the old bytes of a regular file
    STREAM,    // a terminal, a FIFO, a device: written as a stream
};

struct BulletinFile {
    TextOut out; // where the page is written: standard output or memory
    const char *path;
    BulletinWay way;
    Folder dir;       // for SWAP: the folder of the file replaced
    const char *base; // its name in dir
    int fd;           // the old file for SWAP (or -1: none yet), the file for the other ways
    char target[PATH_ROOM]; // the file replaced: path, or where its link leads
};

// Opens path for the page; null or "-" is standard output. False when it
// can't be written, and then the old file is untouched.
bool bulletin_open(BulletinFile &b, const char *path);

// The file the page will be written to or replace; missing for a new file
// and for standard output.
FileId bulletin_file_id(const BulletinFile &b);

// Closes what bulletin_open opened, and writes nothing.
void bulletin_drop(BulletinFile &b);

// Puts the page in place: true only when all of it is there. On failure
// the temporary file is removed and a swapped bulletin keeps its old bytes.
bool bulletin_close(BulletinFile &b);

#endif
