// What the two platform files share and nothing else calls.
#ifndef MURVO_PLATFORM_IMPL_H
#define MURVO_PLATFORM_IMPL_H

#include "platform.h"

// A copy of from that fits in to, or false.
bool copy_path(char (&to)[PATH_ROOM], const char *from);

// The next name to try for a temporary file, from a seed that moves on.
void next_temp_name(char (&name)[TEMP_NAME_SIZE], unsigned long long &seed);

// Sets p to a file not there yet: in the folder of path's first n bytes
// (n < PATH_ROOM), under its last part, name.
void new_place(Place &p, const char *path, std::size_t n, const char *name);

// One write of up to n bytes: how many went, or -1.
long fd_write(int fd, const char *p, std::size_t n);

// Writes n zero bytes, all of them.
bool fd_write_zero_bytes(int fd, long long n);

#endif
