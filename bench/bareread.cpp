// The second floor under murvo's time: each file read in turn with bare
// read() calls of 1 MiB into one buffer, with no stdio and no work. Nothing
// that reads the whole file through a buffer can be much faster than this.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

constexpr std::size_t BARE_READ_SIZE = 1024 * 1024;
alignas(4096) static unsigned char buffer[BARE_READ_SIZE];

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    for (int i = 1; i < argc; i++) {
        int fd = open(argv[i], O_RDONLY);
        if (fd < 0)
            return 2;
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            ;
        close(fd);
        if (n < 0)
            return 2;
    }
    return 0;
}
