// The rule of the walk, as one function of plain values: what one step may
// take, given who vouches for it and what the file is. walk_linux.cpp asks
// it at every step and only moves descriptors; the unit tests ask it from
// made-up file statuses.
#ifndef MURVO_WALK_H
#define MURVO_WALK_H

#include <sys/stat.h>

#include "platform.h"

// What a step is for: a folder or link on the way, or the file at the end,
// read (the user file) or written (a bulletin).
enum StepPlace { STEP_THROUGH, STEP_READ, STEP_WRITE };

// What the walk knows of one step besides the file's own status.
struct StepFacts {
    long runner;        // the account murvo runs as; it and root are trusted
    long by;            // the owner of the folder or link that vouches for it
    bool by_link;       // by is a link's owner, not its folder's
    bool guarded;       // another account's folder or link lies on the way
    mode_t folder_mode; // the folder the file lies in
    long folder_group;
    StepPlace place;
    bool lender_may;    // the kernel's answer: by may read (or write) the file
    bool acl;           // the file has an ACL beyond its mode bits
    bool proc;          // the file is a link under /proc
};

struct StepVerdict {
    Verdict verdict;     // STEP_ALLOWED or STEP_LENT where it is taken
    Verdict in_place;    // STEP_ALLOWED where it may be written over, else
                         // why it may only be replaced whole
    bool kernel_follows; // a link of our own process under /proc, which
                         // names an open file, not a path
};

StepVerdict judge_step(const StepFacts &f, const struct stat &st);

#endif
