#include "run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <getopt.h>

#include "bulletin.h"
#include "bulletinfile.h"
#include "platform.h"
#include "textout.h"
#include "userstats.h"

static TextOut err = {stderr, false};

// What the command line asks for. A file name "-" is a standard stream.
struct Settings {
    const char *userfile;
    const char *bulletinfile; // null: standard output
    int operands;
    bool quiet, plain, help, version;
    bool utf8, html, json; // the page's other forms
    const char *unknown; // an option murvo doesn't know, as given
};

// Messages about a named file carry the name as the user typed it; it may
// be of any length, so it is written apart from the fixed text around it.
static void say(TextOut &to, const char *before, const char *name, const char *after)
{
    text_puts(to, before);
    text_puts(to, name);
    text_puts(to, after);
}

static void usage(TextOut &to, const char *name)
{
    say(to, "Usage: ", name, " [userfile] [bulletinfile]\n");
    text_puts(to, "if [bulletinfile] is not specified, stdout will be used instead\n");
}

// --help: the synopsis as the manual page has it, then a line an option.
static void help(TextOut &to, const char *name)
{
    say(to, "Usage:\n  ", name, " [-q] [--plain] [--utf8] [--html | --json] [--] userfile [bulletinfile]\n");
    say(to, "  ", name, " -h | --help | --version\n");
    text_puts(to, "Writes the top-ten bulletin of userfile to bulletinfile, or to standard output.\n"
                  "  -h, --help     show this help and exit\n"
                  "      --version  show the version and exit\n"
                  "  -q, --quiet    write no banner; errors are still written\n"
                  "      --plain    write the page without its colour codes\n"
                  "      --utf8     write the names in UTF-8 instead of code page 437\n"
                  "      --html     write the page as an HTML page, in UTF-8\n"
                  "      --json     write the totals and lists as a JSON document, in UTF-8\n"
                  "  -              as userfile: standard input; as bulletinfile: standard output\n"
                  "  --             end of options: what follows is a file name\n"
                  "See murvo(1) for the whole of it.\n");
}

// --help or --version, on standard output.
static int show_info(bool full_help, const char *name)
{
    TextOut out = {stdout, false};
    if (full_help)
        help(out, name);
    else
        text_printf(out, "%s - %s.\n", PROGRAM_ID, CREDIT_TEXT);
    if (text_close(out))
        return EXIT_SUCCESS;
    text_puts(err, "Couldn't write to standard output!");
    return EXIT_FILE;
}

// Options may stand anywhere before "--"; every other argument, a lone "-"
// among them, is an operand. Parsing stops at the first unknown option.
static Settings parse_args(int argc, char **argv)
{
    enum { OPT_VERSION = 256, OPT_PLAIN, OPT_UTF8, OPT_HTML, OPT_JSON };
    static const option longopts[] = {{"help", no_argument, nullptr, 'h'},
                                      {"quiet", no_argument, nullptr, 'q'},
                                      {"version", no_argument, nullptr, OPT_VERSION},
                                      {"plain", no_argument, nullptr, OPT_PLAIN},
                                      {"utf8", no_argument, nullptr, OPT_UTF8},
                                      {"html", no_argument, nullptr, OPT_HTML},
                                      {"json", no_argument, nullptr, OPT_JSON},
                                      {nullptr, 0, nullptr, 0}};
    static char short_name[3] = "-?";
    Settings s = {};
    const char *operand[2] = {};
    opterr = 0; // our own message, with our line ends
    int ch, at = optind;
    // The leading "-" hands operands back in order, whatever POSIXLY_CORRECT
    // says, so argv[at] is the argument each option came from; optind moves
    // past a cluster such as -qx only after its last letter.
    for (; (ch = getopt_long(argc, argv, "-hq", longopts, nullptr)) != -1; at = optind) {
        switch (ch) {
        case 1:
            if (s.operands < 2)
                operand[s.operands] = optarg;
            s.operands++;
            break;
        case 'h': s.help = true; break;
        case 'q': s.quiet = true; break;
        case OPT_VERSION: s.version = true; break;
        case OPT_PLAIN: s.plain = true; break;
        case OPT_UTF8: s.utf8 = true; break;
        case OPT_HTML: s.html = true; break;
        case OPT_JSON: s.json = true; break;
        default:
            if (std::strncmp(argv[at], "--", 2) == 0) {
                s.unknown = argv[at];
            } else {
                short_name[1] = static_cast<char>(optopt);
                s.unknown = short_name;
            }
            return s;
        }
    }
    for (; optind < argc; optind++, s.operands++)
        if (s.operands < 2)
            operand[s.operands] = argv[optind];
    s.userfile = operand[0];
    s.bulletinfile = operand[1] != nullptr && std::strcmp(operand[1], "-") != 0 ? operand[1] : nullptr;
    return s;
}

static PageForm page_form(const Settings &s)
{
    FormKind kind = s.html ? FORM_HTML : s.json ? FORM_JSON : FORM_PAGE;
    return {kind, !s.plain, s.utf8};
}

// A command line murvo can't follow: says what is wrong, then the usage.
static bool bad_usage(const Settings &s, const char *name)
{
    bool both_forms = s.html && s.json;
    if (s.unknown == nullptr && !both_forms &&
        (s.help || s.version || s.operands == 1 || s.operands == 2))
        return false;
    if (s.unknown != nullptr)
        say(err, "Unknown option ", s.unknown, "\n");
    else if (both_forms)
        text_puts(err, "Options --html and --json can't be used together\n");
    usage(err, name);
    return true;
}

static void cant_open(const Settings &s)
{
    if (s.bulletinfile != nullptr)
        say(err, "Couldn't open file ", s.bulletinfile, " for text write!");
    else
        text_puts(err, "Couldn't write to standard output!");
}

// Opens where the page goes; false, with the reason said, where it can't.
// The page must never land on the user file: not under its own name,
// another or a link, and not through "murvo users.dat >>users.dat".
static bool open_output(BulletinFile &out, const Settings &s, const FileId &users_id)
{
    BulletinOpen r = bulletin_open(out, s.bulletinfile, users_id);
    if (r == BULLETIN_USER_FILE)
        say(err, "Won't write the bulletin over the user file ",
            s.bulletinfile != nullptr ? s.bulletinfile : s.userfile, "!");
    else if (r == BULLETIN_FAILED)
        cant_open(s);
    return r == BULLETIN_OPENED;
}

int main(int argc, char **argv)
{
    platform_init();
    // Linux hands a program started with no arguments at all an empty
    // argument zero; either way there is no name to show but our own.
    const char *name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "murvo";
    Settings s = parse_args(argc, argv);

    if (bad_usage(s, name))
        return EXIT_USAGE;
    if (s.help || s.version)
        return show_info(s.help, name);

    bool from_stdin = std::strcmp(s.userfile, "-") == 0;
    std::FILE *users = from_stdin ? stdin : open_to_read(s.userfile);
    if (users == nullptr) {
        say(err, "Couldn't open file ", s.userfile, " for binary read!");
        return EXIT_FILE;
    }
    FileId users_id = file_id(users);
    if (!s.quiet)
        text_printf(err, "%s - %s.\n", PROGRAM_ID, CREDIT_TEXT);

    Totals totals = {};
    scan_userfile(users, totals);
    bool read_failed = std::ferror(users) != 0;
    std::fclose(users);
    if (read_failed) {
        say(err, "Couldn't read file ", s.userfile, "!");
        return EXIT_FILE;
    }

    static BulletinFile out;
    if (!open_output(out, s, users_id))
        return EXIT_FILE;

    write_bulletin(out.out, totals, page_form(s));
    if (!bulletin_close(out)) {
        if (s.bulletinfile != nullptr)
            say(err, "Couldn't write file ", s.bulletinfile, "!");
        else
            text_puts(err, "Couldn't write to standard output!");
        return EXIT_FILE;
    }
    return EXIT_SUCCESS;
}
