// What differs between POSIX and Windows, behind plain calls in POSIX's
// shape. platform_posix.cpp and platform_windows.cpp each hold one side;
// the build takes the one for its target, and no other file asks which.
#ifndef MURVO_PLATFORM_H
#define MURVO_PLATFORM_H

#include <cstddef>
#include <cstdio>

// Room for a path, and for a path and a file name in its folder.
constexpr std::size_t PATH_ROOM = 4096;

// Puts the standard streams into binary mode where the platform has a text
// mode of its own, so that our CR LF is never doubled, and makes a file-size
// limit a write error. Call before any write.
void platform_init();

// Which file something is: its device and file number (on Windows the
// volume serial and file index), where they can be told.
struct FileId {
    unsigned long long device, file;
    bool known;   // device and file are set
    bool regular; // a regular file
    bool missing; // nothing is there
    bool failed = false;   // it couldn't be asked: an error, a closed stream
    unsigned long links = 0; // hard links to it
};
FileId file_id(std::FILE *f);
FileId fd_id(int fd);
// Follows links; missing where the name leads to nothing.
FileId path_id(const char *path);
// True when both are known and the same file: the device counts as well.
bool same_file(const FileId &a, const FileId &b);

// What a name stands for, before anything is opened through it.
enum LinkKind {
    NAME_PLAIN,    // not a link, or nothing there: to is the name itself
    NAME_LINK,     // a link: to is where it leads, every link followed
    NAME_DANGLING, // a link that leads nowhere
    NAME_UNKNOWN,  // can't be told, or too long
};
LinkKind resolve_link(const char *path, char (&to)[PATH_ROOM]);

// A folder, opened once: every later step names its files through it, so
// that no one can swap the folder between two of them.
struct Folder {
    int fd;
    char path[PATH_ROOM]; // where the platform names files by path
};
// Opens the folder that path lies in; base is set to the file's own name.
bool folder_open(Folder &d, const char *path, const char *&base);
void folder_close(Folder &d);
bool folder_sync(const Folder &d);

// Opens name in d for writing without following a link and without
// waiting on a FIFO. A descriptor, or one of these.
constexpr int OPEN_MISSING = -1; // nothing of that name
constexpr int OPEN_ELSEWHERE = -2; // a link, or a FIFO with no reader: go by the name
constexpr int OPEN_REFUSED = -3; // can't be written
int open_existing(const Folder &d, const char *name);

// Opens path for writing, following links and creating a missing file,
// without cutting it; -1 on failure.
int open_by_name(const char *path);

// Creates a new file in d, O_EXCL. As a file of its own it has mode 0666
// less what the umask or the folder's default ACL take; as one that will
// take another's attributes, mode 0600, so that no one else can open it
// before it has them. name receives its name; -1 on failure.
constexpr std::size_t TEMP_NAME_SIZE = 16;
int create_temp(const Folder &d, char (&name)[TEMP_NAME_SIZE], bool own);

// Gives to what from carries: owner, group, mode, extended attributes (the
// ACL among them) and file flags. False where any of it can't be given.
bool copy_attributes(int from, int to);

// Renames from over to in d. 0 when done; RENAME_WHERE when refused because
// of where the file lives (another file system, a mount point, a file held
// open); RENAME_FAILED otherwise.
constexpr int RENAME_WHERE = 1, RENAME_FAILED = 2;
int rename_in(const Folder &d, const char *from, const char *to);
// Where a file that is open can't be renamed over, closes fd and sets -1.
void release_for_rename(int &fd);
// Removes name from d; safe to call from a signal handler.
void unlink_in(const Folder &d, const char *name);

// One write of up to n bytes: how many went, or -1.
long fd_write(int fd, const char *p, std::size_t n);
// Writes all n bytes; false on any failure.
bool fd_write_all(int fd, const char *p, std::size_t n);
// Writes p over the file's old bytes from offset 0, then cuts it to n.
bool fd_rewrite(int fd, const char *p, std::size_t n);
bool fd_sync(int fd);
bool fd_close(int fd);

// For the platform files: a copy of from that fits in to, or false; the
// next name to try for a temporary file, from a seed that moves on.
bool copy_path(char (&to)[PATH_ROOM], const char *from);
void next_temp_name(char (&name)[TEMP_NAME_SIZE], unsigned long long &seed);

// The signals that end a process and that a caller, a timer or a limit can
// send. catch_end_signals installs handler for each, except those the
// caller had ignored; block_end_signals holds them back while a file and
// its name come into being, and then gives back the caller's own mask.
void catch_end_signals(void (*handler)(int));
void block_end_signals(bool block);

#endif
