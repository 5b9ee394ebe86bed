// Run control: the command line, the files, the messages and the statuses.
#ifndef MURVO_RUN_H
#define MURVO_RUN_H

constexpr int EXIT_USAGE = 1; // wrong number of arguments
constexpr int EXIT_FILE = 2;  // a file that can't be opened, read or written

#endif
