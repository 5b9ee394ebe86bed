#include "run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "bulletin.h"
#include "bulletinfile.h"
#include "textout.h"
#include "userstats.h"

static TextOut err = {stderr, false};

// Messages about a named file carry the name as the user typed it; it may be
// of any length, so it is written apart from the fixed text around it.
static void say(const char *before, const char *name, const char *after)
{
    text_puts(err, before);
    text_puts(err, name);
    text_puts(err, after);
}

// Writing the bulletin replaces its file: if that file is the user file,
// under its own name or through a link, the board would lose it.
static bool same_file(const char *userfile, const char *bulletinfile)
{
    std::error_code ec;
    try {
        return std::filesystem::equivalent(userfile, bulletinfile, ec);
    } catch (...) {
        return false;
    }
}

int main(int argc, char **argv)
{
    text_init();

    if (argc != 2 && argc != 3) {
        // Linux hands a program started with no arguments at all an empty
        // argument zero; either way there is no name to show but our own.
        bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
        say("Usage: ", named ? argv[0] : "murvo", " [userfile] [bulletinfile]\n");
        text_puts(err, "if [bulletinfile] is not specified, stdout will be used instead\n");
        return EXIT_USAGE;
    }
    const char *userfile = argv[1];
    const char *bulletinfile = argc == 3 ? argv[2] : nullptr;

    std::FILE *users = std::fopen(userfile, "rb");
    if (users == nullptr) {
        say("Couldn't open file ", userfile, " for binary read!");
        return EXIT_FILE;
    }
    FileId users_id = text_file_id(users);
    text_printf(err, "%s - %s.\n", PROGRAM_ID, CREDIT_TEXT);

    Totals totals = {};
    scan_userfile(users, totals);
    bool read_failed = std::ferror(users) != 0;
    std::fclose(users);
    if (read_failed) {
        say("Couldn't read file ", userfile, "!");
        return EXIT_FILE;
    }

    static BulletinFile out;
    bulletin_stdout(out);
    if (bulletinfile == nullptr && text_same_file(users_id, text_file_id(stdout))) {
        // murvo users.dat >>users.dat: the page would land in the user file.
        say("Won't write the bulletin over the user file ", userfile, "!");
        return EXIT_FILE;
    }
    if (bulletinfile != nullptr) {
        if (same_file(userfile, bulletinfile)) {
            say("Won't write the bulletin over the user file ", bulletinfile, "!");
            return EXIT_FILE;
        }
        if (!bulletin_open(out, bulletinfile)) {
            say("Couldn't open file ", bulletinfile, " for text write!");
            return EXIT_FILE;
        }
    }

    write_bulletin(out.out, totals, true);
    if (!bulletin_close(out)) {
        if (bulletinfile != nullptr)
            say("Couldn't write file ", bulletinfile, "!");
        else
            text_puts(err, "Couldn't write to standard output!");
        return EXIT_FILE;
    }
    return EXIT_SUCCESS;
}
