// What differs between POSIX and Windows, behind plain calls in POSIX's
// shape. platform_posix.cpp (with walk_linux.cpp) and platform_windows.cpp
// each hold one side; the build takes the one for its target, and no other
// file asks which.
#ifndef MURVO_PLATFORM_H
#define MURVO_PLATFORM_H

#include <cstddef>
#include <cstdio>
#include <ctime>

// Room for a path, and for a path and a file name in its folder.
constexpr std::size_t PATH_ROOM = 4096;

// Puts the standard streams into binary mode where the platform has a text
// mode of its own, so that our CR LF is never doubled, and makes a file-size
// limit a write error. Call before any write.
void platform_init();

// Which file something is: its device and file number (on Windows the
// volume serial and file index), where they can be told.
enum FileState {
    FILE_KNOWN,   // device, file, regular and links are set
    FILE_MISSING, // nothing is there
    FILE_UNKNOWN, // it couldn't be asked: an error, a closed stream
};
struct FileId {
    FileState state;
    unsigned long long device, file;
    bool regular;        // a regular file
    unsigned long links; // hard links to it
};
FileId known_file(unsigned long long device, unsigned long long file, bool regular, unsigned long links);
FileId missing_file();
FileId unknown_file();
FileId file_id(std::FILE *f);
FileId fd_id(int fd);
// Follows links; missing where the name leads to nothing.
FileId path_id(const char *path);
// True when both are known and the same file: the device counts as well.
bool same_file(const FileId &a, const FileId &b);

// Where a name leads for writing: the file that is there, or where nothing
// is there yet, the folder it would be made in and its name there. Links
// are followed, a dangling one to the name it would make. A null path is
// standard output. Only for telling two outputs apart before any is opened.
struct Place {
    FileId file;
    FileId folder;        // known only where nothing is there
    char name[PATH_ROOM]; // the last part of where it would be made; empty
                          // where something is there
};
Place place_of(const char *path);
// True when two places are one file, there now or to be made.
bool same_place(const Place &a, const Place &b);

// A folder, opened once: every later step names its files through it, so
// that no one can swap the folder between two of them. Each platform holds
// it its own way; this is the one place that asks which.
#if defined(_WIN32)
struct Folder {
    bool open;
    char path[PATH_ROOM]; // Windows names files by path alone
};
#else
struct Folder {
    int fd; // an O_PATH descriptor of the folder, -1 for none
};
#endif
// A folder not open, as folder_close leaves one.
Folder no_folder();
void folder_close(Folder &d);
bool folder_sync(const Folder &d);
// True where names in d can be added but never removed (chattr +a).
bool folder_appends_only(const Folder &d);

// The walk's verdict on one step, and so why a walk was refused.
enum Verdict {
    STEP_ALLOWED,         // taken; where the walk failed all the same, err says why
    STEP_LENT,            // another's file in its folder: only as that folder's owner could
    STEP_OTHERS_FILE,     // out of another account's folder or link into a third account's
    STEP_SHARED_LINKS,    // a second hard link where others may add names
    STEP_SHARED_NOT_OURS, // another's FIFO or device where others may add names
    STEP_NOT_REGULAR,     // not a regular file, past another account's folder or link
    STEP_NEVER_WRITTEN,   // a block device or a folder, as a bulletin
    STEP_LENDER_MAY_NOT,  // the folder's owner couldn't read (or write) it
    STEP_RENAMERS_MAY_NOT, // those who may rename in its folder couldn't read (or write) it
    STEP_TOO_MANY_LINKS,  // more than 40 links, or a loop
    STEP_NOT_A_FILE,      // the name ends in a folder: "x/", ".", ".."
    STEP_CHANGED,         // what was opened is not what the walk found
    STEP_TOO_LONG,        // the path, or a link's target with the rest, has no room
};

// Why a walk ended where it did: murvo's verdict, the errno of a call that
// failed (0 where none did), the path as far as the walk came, and the
// owner of the folder or link the refused step left (-1 where none).
struct WalkWhy {
    Verdict verdict;
    int err;
    char at[PATH_ROOM];
    long owner;
};

// The name of the account uid, for a sysop's message; false where the
// platform has no such name for it.
bool account_name(long uid, char *name, std::size_t room);

// A file reached by a path, and the folder it lies in.
struct Target {
    Folder dir;
    char name[PATH_ROOM]; // its name in dir
    int fd;               // open for writing; -1 where nothing is there yet
    bool swap_only;       // its bytes may be replaced whole, never written over
    bool by_kernel;       // a link of /proc's that the kernel followed: dir is
                          // not the file's folder
    WalkWhy why;          // where the walk was refused or failed
};

// Paths are walked one part at a time, each opened from the one before,
// so that no name is looked up twice. A folder or link whose owner is
// neither root nor the account running murvo lends nothing its owner
// couldn't reach: a step out of one into what another account owns is
// refused (but for a regular file with one link in that folder itself,
// which is read only where that account could read it, and written over
// only where it could write it), and through one only a regular file is
// opened. In a folder others may add names to, a file with a second hard
// link, or a FIFO or device of theirs, is refused. A block device is never
// written.
enum WalkEnd { WALK_OPENED, WALK_MISSING, WALK_REFUSED };


// Opens path's file for writing, without cutting it and without waiting
// for a FIFO's reader longer than a plain open would. WALK_MISSING leaves
// t.dir open, for the file to be made in.
WalkEnd open_to_write(const char *path, Target &t);

// Opens path's file for reading in binary mode; null where it can't, with
// why saying so.
std::FILE *open_to_read(const char *path, WalkWhy &why);

// Opens name in d for writing without following a link: the file that is
// there, or with create a new one that must not be there yet; -1 on failure.
int open_in(const Folder &d, const char *name, bool create);

// Creates a new file in d, O_EXCL. As a file of its own it has mode 0666
// less what the umask or the folder's default ACL take; as one that will
// take another's attributes, mode 0600, so that no one else can open it
// before it has them. name receives its name; -1 on failure.
constexpr std::size_t TEMP_NAME_SIZE = 16;
int create_temp(const Folder &d, char (&name)[TEMP_NAME_SIZE], bool own);

// Gives to what from carries: owner, group, mode, extended attributes (the
// ACL among them) and file flags. False where any of it can't be given.
bool copy_attributes(int from, int to);

// Renames from over to in d.
enum RenameEnd {
    RENAMED,
    RENAME_WHERE,  // refused because of where the file lives: another file
                   // system, a mount point, a file held open
    RENAME_FAILED,
};
RenameEnd rename_in(const Folder &d, const char *from, const char *to);
// Where a file that is open can't be renamed over, closes fd and sets -1.
void release_for_rename(int &fd);
// Removes name from d; safe to call from a signal handler.
void unlink_in(const Folder &d, const char *name);

// Writes all n bytes; false on any failure.
bool fd_write_all(int fd, const char *p, std::size_t n);
// Writes p over the file's old bytes from offset 0, then cuts it to n.
bool fd_rewrite(int fd, const char *p, std::size_t n);
bool fd_sync(int fd);
bool fd_close(int fd);

// The signals that end a process and that a caller, a timer or a limit can
// send. catch_end_signals installs handler for each, except those the
// caller had ignored; hold_end_signals holds them back while a file and its
// name come into being, and release_end_signals gives back the caller's
// own mask.
void catch_end_signals(void (*handler)(int));
void hold_end_signals();
void release_end_signals();

// The time f's file was last modified; false where it is no regular file
// (a pipe, a terminal, a device) or can't be told.
bool file_modified(std::FILE *f, std::time_t &t);

// Where f is a regular file: its position and its size now, so that a file
// that grows while it is read is read only that far. False for any other.
bool regular_extent(std::FILE *f, long long &at, long long &size);
// From offset at of f's regular file, up to size: where data begins and
// where the hole after it does (size where none follows). Where that can't
// be told, all of it is data. f's next read stays at at.
struct DataSpan {
    long long data, hole;
};
DataSpan data_span(std::FILE *f, long long at, long long size);
// Moves f's next read to offset at of its regular file.
bool seek_to(std::FILE *f, long long at);
// Writes n zero bytes to fd: as a hole where fd is a regular file written
// at its end.
bool fd_write_zeros(int fd, long long n);

#endif
