// Where the page goes: a bulletin file is replaced whole or not at all, so
// that a caller who opens it while murvo runs never sees half a page, and a
// failed run leaves the old page as it was. bulletinfile.cpp heads with the
// ways a page can take and when each is taken.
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
    BulletinWay way;
    Target file;     // the file and its folder, as the walk to it found them
    bool existed;    // something was there: never made anew in place
    FileId users;    // the user file, never written
    // Standard output is closed once its page is in: a later output of the
    // run, through the same BulletinFile, must not ask the closed stream
    // which file it was. Start with false; bulletin_close sets it.
    bool stdout_closed;
    // Where the page isn't in, file.why says why, and not_made whether its
    // file couldn't be opened or made at all rather than written.
    bool not_made;
};

enum BulletinOpen {
    BULLETIN_OPENED,
    BULLETIN_FAILED,    // can't be opened or can't be told; nothing touched
    BULLETIN_USER_FILE, // it is the user file
};

// Opens path for the page; null or "-" is standard output, and so is a
// name for the file standard output has open. On failure b.file.why says
// why, and after bulletin_close b.way and b.existed how the page went in. users is the user file's
// identity: the page never goes over it, whatever the way.
BulletinOpen bulletin_open(BulletinFile &b, const char *path, const FileId &users);

// Puts the page in place: true only when all of it is there. On failure
// the temporary file is removed and a swapped bulletin keeps its old bytes.
bool bulletin_close(BulletinFile &b);

// The copy of the user file a run may keep: a temporary file in the copy's
// folder, made before the scan writes what it reads to it, and renamed over
// the copy only when the run has succeeded. It is only ever swapped, never
// written in place: a copy is whole or not there.
struct KeptCopy {
    Target file; // the copy and its folder, as the walk to it found them
    int temp;    // the temporary file; -1 none
};

// Walks to path and makes the temporary file beside it. The user file may
// hold what only its owner should read, so the copy is the runner's, mode
// 0600 without the folder's default ACL, and takes nothing from an old
// copy, which another account may have put there. The copy is never the
// user file, and never a file with other hard links or no regular file.
// On BULLETIN_OPENED, c.temp is open.
BulletinOpen copy_open(KeptCopy &c, const char *path, const FileId &users);

// With keep, syncs the temporary file and renames it over the copy: true
// only when it is in place. Without keep, or where any of it fails, it is
// removed and the old copy stays.
bool copy_close(KeptCopy &c, bool keep);

#endif
