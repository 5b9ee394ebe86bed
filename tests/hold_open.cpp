// A reader that holds a file open, as a board's software or a door holds
// the bulletin while the nightly job runs: for the Windows test, under Wine.
//
// usage: hold_open HOW FILE READY STOP
// HOW is one of
//   fopen        the C runtime's fopen(FILE, "rb")
//   share-read   CreateFile for reading, sharing reading alone: no writer
//   share-write  CreateFile for reading, sharing reading and writing
//   share-all    CreateFile for reading, sharing reading, writing and delete
// Once FILE is held, READY is made; then it waits for STOP to appear, and
// gives up after a minute so that a lost test never leaves it behind.
// Status 0 when it held the file until STOP, 1 when it couldn't open it or
// STOP never came, 2 on a wrong call.
#include <cstdio>
#include <cstring>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static bool exists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fputs("usage: hold_open fopen|share-read|share-write|share-all FILE READY STOP\n", stderr);
        return 2;
    }
    const char *how = argv[1], *file = argv[2];
    std::FILE *f = nullptr;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD share = 0;
    if (std::strcmp(how, "fopen") == 0)
        f = std::fopen(file, "rb");
    else if (std::strcmp(how, "share-read") == 0)
        share = FILE_SHARE_READ;
    else if (std::strcmp(how, "share-write") == 0)
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    else if (std::strcmp(how, "share-all") == 0)
        share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    else {
        std::fprintf(stderr, "hold_open: no way '%s'\n", how);
        return 2;
    }
    if (share != 0)
        h = CreateFileA(file, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == nullptr && h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_open: can't open %s (error %lu)\n", file, GetLastError());
        return 1;
    }

    HANDLE ready = CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_open: can't make %s (error %lu)\n", argv[3], GetLastError());
        return 1;
    }
    CloseHandle(ready);
    int waited = 0;
    for (; waited < 60000 && !exists(argv[4]); waited += 10)
        Sleep(10);

    if (f != nullptr)
        std::fclose(f);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    if (waited >= 60000) {
        std::fprintf(stderr, "hold_open: %s never came\n", argv[4]);
        return 1;
    }
    return 0;
}
