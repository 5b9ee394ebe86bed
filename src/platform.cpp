// What both platform files share.
#include "platform_impl.h"

#include <cstring>

FileId known_file(unsigned long long device, unsigned long long file, bool regular, unsigned long links)
{
    return {FILE_KNOWN, device, file, regular, links};
}

FileId missing_file() { return {FILE_MISSING, 0, 0, false, 0}; }

FileId unknown_file() { return {FILE_UNKNOWN, 0, 0, false, 0}; }

bool same_file(const FileId &a, const FileId &b)
{
    return a.state == FILE_KNOWN && b.state == FILE_KNOWN && a.device == b.device && a.file == b.file;
}

void new_place(Place &p, const char *path, std::size_t n, const char *name)
{
    char folder[PATH_ROOM];
    std::memcpy(folder, path, n);
    folder[n] = '\0';
    p.folder = path_id(n == 0 ? "." : folder);
    copy_path(p.name, name);
}

bool copy_path(char (&to)[PATH_ROOM], const char *from)
{
    std::size_t n = std::strlen(from);
    if (n >= sizeof to)
        return false;
    std::memcpy(to, from, n + 1);
    return true;
}

// Lower case and digits only: a name that differs from another in case alone
// is the same name on some file systems.
void next_temp_name(char (&name)[TEMP_NAME_SIZE], unsigned long long &seed)
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    unsigned long long r = seed >> 16;
    std::memcpy(name, ".murvo-", 7);
    for (int i = 7; i < 13; i++, r /= 36)
        name[i] = digits[r % 36];
    name[13] = '\0';
}

bool fd_write_all(int fd, const char *p, std::size_t n)
{
    while (n > 0) {
        long w = fd_write(fd, p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool fd_write_zero_bytes(int fd, long long n)
{
    // Never written: in zeroed storage that costs no memory until read.
    static char zeros[65536];
    for (; n > 0; n -= static_cast<long long>(sizeof zeros)) {
        std::size_t k = n < static_cast<long long>(sizeof zeros) ? static_cast<std::size_t>(n) : sizeof zeros;
        if (!fd_write_all(fd, zeros, k))
            return false;
    }
    return true;
}
