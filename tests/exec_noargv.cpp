// Starts a program with an empty argument vector, as some launchers do.
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 99;
    char *no_args[] = {nullptr};
    execve(argv[1], no_args, environ);
    return 98;
}
