// Run control: the command line, the files, the messages and the statuses.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <getopt.h>

#include "bulletin.h"
#include "bulletinfile.h"
#include "platform.h"
#include "textout.h"
#include "userstats.h"

// The statuses other than success.
constexpr int EXIT_USAGE = 1; // a command line murvo can't follow
constexpr int EXIT_FILE = 2;  // a file that can't be opened, read or written

static TextOut err = {stderr, false};

// -o may be given this often; with the bulletin file, the outputs of a run.
constexpr int OUTPUT_OPTIONS = 16;
constexpr int OUTPUT_ROOM = OUTPUT_OPTIONS + 1;

// One page of the run: where it goes and in which form.
struct Output {
    const char *path; // null: standard output
    PageForm form;
};

// What may be wrong with a command line before its files are looked at.
enum ArgFault {
    ARGS_FINE,
    UNKNOWN_OPTION,   // fault_arg: the option as given
    UNKNOWN_FORM,     // fault_arg: the -o argument as given
    NO_OUTPUT,        // -o with nothing after it
    TOO_MANY_OUTPUTS, // more than OUTPUT_OPTIONS of -o
    NO_FILE,          // fault_arg: the option and what it wants
};

// What the command line asks for. A file name "-" is a standard stream.
struct Settings {
    const char *userfile;
    int operands;
    bool quiet, verbose, plain, help, version;
    bool utf8, html, json; // the bulletin file's other forms
    ArgFault fault;
    const char *fault_arg;
    Output output[OUTPUT_ROOM]; // the bulletin file first, then each -o in order
    int outputs;
    const char *since;     // the older copy the lists rank a period since; null: all time
    const char *keep_copy; // where a copy of what was read is kept; null: none
};

// The forms -o takes, each the same as its options.
static const struct {
    const char *name;
    PageForm form;
} OUTPUT_FORMS[] = {
    {"ansi", {FORM_PAGE, true, false}}, {"plain", {FORM_PAGE, false, false}},
    {"utf8", {FORM_PAGE, true, true}},  {"utf8-plain", {FORM_PAGE, false, true}},
    {"html", {FORM_HTML, true, false}}, {"html-plain", {FORM_HTML, false, false}},
    {"json", {FORM_JSON, true, false}},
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
    say(to, "Usage:\n  ", name, " [-q] [-v] [--plain] [--utf8] [--html | --json] [--since OLD_USERFILE]\n");
    text_puts(to, "        [--keep-copy FILE] [--] userfile [bulletinfile]\n");
    say(to, "  ", name, " [options] -o FORM:FILE... [--] userfile [bulletinfile]\n");
    say(to, "  ", name, " -h | --help | --version\n");
    text_puts(to, "Writes the top-ten bulletin of userfile to bulletinfile, or to standard output.\n"
                  "  -h, --help     show this help and exit\n"
                  "      --version  show the version and exit\n"
                  "  -q, --quiet    write no banner; errors are still written\n"
                  "  -v, --verbose  say why each failure happened, how each page went in, and\n"
                  "                 what looks wrong in the user file\n"
                  "      --plain    write the page without its colour codes\n"
                  "      --utf8     write the names in UTF-8 instead of code page 437\n"
                  "      --html     write the page as an HTML page, in UTF-8\n"
                  "      --json     write the totals and lists as a JSON document, in UTF-8\n"
                  "  -o, --output=FORM:FILE\n"
                  "                 write the page in FORM to FILE, - for standard output; may be\n");
    text_printf(to, "                 given up to %d times; FORM is ansi, plain, utf8, utf8-plain,\n",
                OUTPUT_OPTIONS);
    text_puts(to, "                 html, html-plain or json\n"
                  "      --since=OLD_USERFILE\n"
                  "                 rank what each user did since OLD_USERFILE, an older copy\n"
                  "                 of userfile\n"
                  "      --keep-copy=FILE\n"
                  "                 keep in FILE a copy of userfile as this run read it, put\n"
                  "                 in place only when the run succeeds\n"
                  "  -              as userfile: standard input; as bulletinfile: standard output\n"
                  "  --             end of options: what follows is a file name\n"
                  "Long options are taken only as written out whole.\n"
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

static const char *output_path(const char *name)
{
    return name != nullptr && std::strcmp(name, "-") != 0 ? name : nullptr;
}

// FORM:FILE of -o, into the next output; false where FORM is none of ours.
// The first colon ends FORM, so C:\bbs\top.ans has the form "C".
static bool add_output(Settings &s, const char *arg)
{
    const char *colon = std::strchr(arg, ':');
    std::size_t n = colon != nullptr ? static_cast<std::size_t>(colon - arg) : 0;
    for (const auto &f : OUTPUT_FORMS) {
        if (colon != nullptr && std::strlen(f.name) == n && std::strncmp(arg, f.name, n) == 0) {
            s.output[s.outputs++] = {output_path(colon + 1), f.form};
            return true;
        }
    }
    return false;
}

static PageForm page_form(const Settings &s)
{
    FormKind kind = s.html ? FORM_HTML : s.json ? FORM_JSON : FORM_PAGE;
    return {kind, !s.plain, s.utf8};
}

// Options may stand anywhere before "--"; every other argument, a lone "-"
// among them, is an operand. Parsing stops at the first unknown option or
// -o that can't be taken. A long option is taken only as written out
// whole: a prefix that works today would turn ambiguous, or mean another
// option, once an option that shares it is added (--ver, since --verbose),
// and a crontab line that used it would stop working.
static Settings parse_args(int argc, char **argv)
{
    enum { OPT_VERSION = 256, OPT_PLAIN, OPT_UTF8, OPT_HTML, OPT_JSON, OPT_SINCE, OPT_KEEP_COPY };
    static const option longopts[] = {{"help", no_argument, nullptr, 'h'},
                                      {"quiet", no_argument, nullptr, 'q'},
                                      {"verbose", no_argument, nullptr, 'v'},
                                      {"version", no_argument, nullptr, OPT_VERSION},
                                      {"plain", no_argument, nullptr, OPT_PLAIN},
                                      {"utf8", no_argument, nullptr, OPT_UTF8},
                                      {"html", no_argument, nullptr, OPT_HTML},
                                      {"json", no_argument, nullptr, OPT_JSON},
                                      {"output", required_argument, nullptr, 'o'},
                                      {"since", required_argument, nullptr, OPT_SINCE},
                                      {"keep-copy", required_argument, nullptr, OPT_KEEP_COPY},
                                      {nullptr, 0, nullptr, 0}};
    static char short_name[3] = "-?";
    Settings s = {};
    const char *operand[2] = {};
    opterr = 0; // our own message, with our line ends
    int ch, at = optind, index = -1;
    // The leading "-" hands operands back in order, whatever POSIXLY_CORRECT
    // says, so argv[at] is the argument each option came from; optind moves
    // past a cluster such as -qx only after its last letter. Room is kept
    // at the front for the bulletin file.
    s.outputs = 1;
    for (; (ch = getopt_long(argc, argv, "-hqvo:", longopts, &index)) != -1; at = optind, index = -1) {
        if (index >= 0 && std::strcspn(argv[at] + 2, "=") != std::strlen(longopts[index].name))
            ch = '?';
        switch (ch) {
        case 1:
            if (s.operands < 2)
                operand[s.operands] = optarg;
            s.operands++;
            break;
        case 'h': s.help = true; break;
        case 'q': s.quiet = true; break;
        case 'v': s.verbose = true; break;
        case OPT_VERSION: s.version = true; break;
        case OPT_PLAIN: s.plain = true; break;
        case OPT_UTF8: s.utf8 = true; break;
        case OPT_HTML: s.html = true; break;
        case OPT_JSON: s.json = true; break;
        case OPT_SINCE: s.since = optarg; break;
        case OPT_KEEP_COPY: s.keep_copy = optarg; break;
        case 'o':
            if (s.outputs == OUTPUT_ROOM) {
                s.fault = TOO_MANY_OUTPUTS;
                return s;
            }
            if (!add_output(s, optarg)) {
                s.fault = UNKNOWN_FORM;
                s.fault_arg = optarg;
                return s;
            }
            break;
        default:
            if (optopt == 'o' && index < 0 &&
                (std::strncmp(argv[at], "--", 2) != 0 || std::strcmp(argv[at], "--output") == 0)) {
                s.fault = NO_OUTPUT;
            } else if (optopt == OPT_SINCE || optopt == OPT_KEEP_COPY) {
                s.fault = NO_FILE;
                s.fault_arg = optopt == OPT_SINCE ? "--since wants OLD_USERFILE" : "--keep-copy wants FILE";
            } else if (std::strncmp(argv[at], "--", 2) == 0) {
                s.fault = UNKNOWN_OPTION;
                s.fault_arg = argv[at];
            } else {
                short_name[1] = static_cast<char>(optopt);
                s.fault = UNKNOWN_OPTION;
                s.fault_arg = short_name;
            }
            return s;
        }
    }
    for (; optind < argc; optind++, s.operands++)
        if (s.operands < 2)
            operand[s.operands] = argv[optind];
    s.userfile = operand[0];
    // The old copy and the copy are files with a time and a place of their
    // own: standard input has neither, and standard output would carry the
    // copy between pages.
    if (s.since != nullptr && std::strcmp(s.since, "-") == 0) {
        s.fault = NO_FILE;
        s.fault_arg = "--since wants OLD_USERFILE";
    }
    if (s.keep_copy != nullptr && std::strcmp(s.keep_copy, "-") == 0) {
        s.fault = NO_FILE;
        s.fault_arg = "--keep-copy wants FILE";
    }
    // The bulletin file, in the form the options choose; left out, it is
    // standard output, unless -o chose where the pages go.
    s.output[0] = {output_path(operand[1]), page_form(s)};
    if (operand[1] == nullptr && s.outputs > 1) {
        for (int i = 1; i < s.outputs; i++)
            s.output[i - 1] = s.output[i];
        s.outputs--;
    }
    return s;
}

static void say_forms(const char *arg)
{
    say(err, "Unknown form in -o ", arg, "\n");
    constexpr std::size_t forms = sizeof OUTPUT_FORMS / sizeof OUTPUT_FORMS[0];
    text_puts(err, "FORM is");
    for (std::size_t i = 0; i < forms; i++)
        say(err, i == 0 ? " " : i + 1 < forms ? ", " : " or ", OUTPUT_FORMS[i].name, "");
    text_puts(err, "\n");
}

// A command line murvo can't follow: says what is wrong, then the usage.
static bool bad_usage(const Settings &s, const char *name)
{
    bool both_forms = s.html && s.json;
    if (s.fault == ARGS_FINE && !both_forms &&
        (s.help || s.version || s.operands == 1 || s.operands == 2))
        return false;
    if (s.fault == UNKNOWN_OPTION)
        say(err, "Unknown option ", s.fault_arg, "\n");
    else if (s.fault == UNKNOWN_FORM)
        say_forms(s.fault_arg);
    else if (s.fault == NO_OUTPUT)
        text_puts(err, "Option -o wants FORM:FILE\n");
    else if (s.fault == NO_FILE)
        say(err, "Option ", s.fault_arg, "\n");
    else if (s.fault == TOO_MANY_OUTPUTS)
        text_printf(err, "Option -o may be given at most %d times\n", OUTPUT_OPTIONS);
    else if (both_forms)
        text_puts(err, "Options --html and --json can't be used together\n");
    else if (s.verbose)
        text_printf(err, "%d file names given; murvo takes 1 or 2\n", s.operands);
    usage(err, name);
    return true;
}

// -v: murvo's own refusals in a sysop's words, what it refused and what to
// do about it; @ stands for the link, folder or file refused, # for the
// owner of the folder or link it was reached through.
static const char *const REFUSAL[] = {
    /* STEP_ALLOWED */ "murvo refused @",
    /* STEP_LENT */ "murvo refused @: it lies in #'s folder, is not #'s, and # couldn't write it; "
                    "let # write it, or run murvo as #",
    /* STEP_OTHERS_FILE */ "murvo refused @: reached through #'s folder or link, it leads to what "
                           "another account owns; run murvo as #, or name the file by its real path",
    /* STEP_SHARED_LINKS */ "murvo refused @: a file with a second hard link, in a folder others may add "
                            "names to; keep the file in a folder only its owner may write",
    /* STEP_SHARED_NOT_OURS */ "murvo refused @: another account's FIFO or device, in a folder others may "
                               "add names to; keep it in a folder only its owner may write",
    /* STEP_NOT_REGULAR */ "murvo refused @: past #'s folder or link only a regular file is opened; "
                           "run murvo as #, or name the file by its real path",
    /* STEP_NEVER_WRITTEN */ "@ is a folder or a block device, which murvo never writes a page to; "
                             "name a file",
    /* STEP_LENDER_MAY_NOT */ "murvo refused @: # owns the folder or link it was reached through and "
                              "couldn't reach it; run murvo as #, or let # reach it",
    /* STEP_RENAMERS_MAY_NOT */ "murvo refused @: those who may rename in its folder couldn't reach it "
                                "themselves; keep the file in a folder only its owner may write",
    /* STEP_TOO_MANY_LINKS */ "@: more than 40 links, or a loop of links",
    /* STEP_NOT_A_FILE */ "@ names a folder, not a file; name a file",
    /* STEP_CHANGED */ "@ changed while murvo opened it; run murvo again",
    /* STEP_TOO_LONG */ "@: the path, with the targets of its links, is too long",
};
static_assert(sizeof REFUSAL / sizeof REFUSAL[0] == STEP_TOO_LONG + 1, "words for each verdict");

// -v: why a file couldn't be opened, read or written, as a line after its
// message: the system's reason, or murvo's own refusal.
static void say_why(const WalkWhy &why)
{
    static char owner[PATH_ROOM];
    if (why.owner < 0)
        std::snprintf(owner, sizeof owner, "its owner");
    else if (!account_name(why.owner, owner, sizeof owner))
        std::snprintf(owner, sizeof owner, "uid %ld", why.owner);
    text_puts(err, "\n");
    if (why.verdict == STEP_ALLOWED && why.err != 0) {
        if (why.at[0] != '\0')
            say(err, "", why.at, ": ");
        text_puts(err, std::strerror(why.err));
    } else {
        for (const char *w = REFUSAL[why.verdict]; *w != '\0'; w++) {
            if (*w == '@')
                text_puts(err, why.at);
            else if (*w == '#')
                text_puts(err, owner);
            else
                text_printf(err, "%c", *w);
        }
    }
    text_puts(err, "\n");
}

// -v: how a page went in.
static void say_way(const Output &o, const BulletinFile &b)
{
    const char *way = b.way == SWAP && !b.existed ? ": a new file\n"
                      : b.way == SWAP             ? ": replaced whole\n"
                      : b.way == IN_PLACE         ? ": in place, over its old bytes\n"
                                                  : ": as a stream\n";
    say(err, "Wrote ", o.path != nullptr ? o.path : "standard output", way);
}

// -v: what suggests the user file is no user file; the status stays.
static void warn_shape(const char *userfile, const Board &board)
{
    if (board.totals.users == 0)
        say(err, "Warning: ", userfile, " holds no whole record of 239 bytes\n");
    if (board.part_record != 0) {
        say(err, "Warning: ", userfile, "");
        text_printf(err, " ends in a part-record of %u bytes, left out\n", static_cast<unsigned>(board.part_record));
    }
    if (board.totals.users != 0 && !board.has_name)
        say(err, "Warning: no record of ", userfile, " has a name of printable text\n");
}

// Two outputs that are one file would leave only the later page there, and
// standard output twice would carry two pages: neither is run. Each name is
// looked up once, before anything is written.
static bool outputs_clash(const Settings &s, const char *name)
{
    // The kept copy is a file of its own too, last: a page renamed over it,
    // or it over a page, would leave only one of the two.
    static const char *path[OUTPUT_ROOM + 1];
    static Place place[OUTPUT_ROOM + 1];
    int n = 0;
    for (; n < s.outputs; n++)
        path[n] = s.output[n].path;
    if (s.keep_copy != nullptr)
        path[n++] = s.keep_copy;
    if (n < 2)
        return false;
    for (int i = 0; i < n; i++)
        place[i] = place_of(path[i]);
    for (int i = 1; i < n; i++) {
        for (int j = 0; j < i; j++) {
            const char *a = path[j], *b = path[i];
            bool same_name = a == nullptr ? b == nullptr : b != nullptr && std::strcmp(a, b) == 0;
            if (same_name && a == nullptr) {
                text_puts(err, "Standard output named twice\n");
            } else if (same_name) {
                say(err, "Output ", a, " named twice\n");
            } else if (same_place(place[j], place[i])) {
                say(err, "Outputs ", a != nullptr ? a : "-", " and ");
                say(err, "", b != nullptr ? b : "-", " are the same file\n");
            } else {
                continue;
            }
            usage(err, name);
            return true;
        }
    }
    return false;
}

// The older copy of --since, opened and dated before anything is written;
// old stays null for all time.
static bool open_since(const Settings &s, std::FILE *&old, PageTimes &times)
{
    static WalkWhy why;
    std::time_t t;
    if (s.since == nullptr)
        return true;
    old = open_to_read(s.since, why);
    times.period = old != nullptr && file_modified(old, t);
    if (times.period) {
        times.since = stamp_of(t);
        return true;
    }
    say(err, "Couldn't open file ", s.since, " for binary read!");
    if (s.verbose && old == nullptr)
        say_why(why);
    else if (s.verbose)
        say(err, "\n", s.since, " is no regular file: it has no time for the period to start from\n");
    if (old != nullptr)
        std::fclose(old);
    return false;
}

// The user file's time, where it is a file that has one.
static void date_user_file(std::FILE *users, PageTimes &times)
{
    std::time_t t;
    times.user_file_dated = file_modified(users, t);
    if (times.user_file_dated)
        times.user_file = stamp_of(t);
}

// Makes the temporary file of --keep-copy, which the scan writes to.
static bool open_copy(const Settings &s, KeptCopy &copy, const FileId &users_id)
{
    copy.temp = -1;
    if (s.keep_copy == nullptr)
        return true;
    BulletinOpen r = copy_open(copy, s.keep_copy, users_id);
    if (r == BULLETIN_USER_FILE)
        say(err, "Won't write the copy over the user file ", s.keep_copy, "!");
    else if (r != BULLETIN_OPENED)
        say(err, "Couldn't open file ", s.keep_copy, " for binary write!");
    const WalkWhy &why = copy.file.why;
    if (r == BULLETIN_FAILED && s.verbose && (why.err != 0 || why.verdict != STEP_ALLOWED))
        say_why(why);
    else if (r == BULLETIN_FAILED && s.verbose)
        say(err, "\n", s.keep_copy, " has another hard link or is no regular file: a copy is only put in place whole\n");
    return r == BULLETIN_OPENED;
}

// Reads the user file, and the older copy in step; false, with the reason
// said and the copy let go, where either read failed.
static bool scan_files(const Settings &s, std::FILE *users, std::FILE *old, KeptCopy &copy, Board &board)
{
    scan_userfile(users, old, copy.temp, board);
    bool users_failed = std::ferror(users) != 0, old_failed = old != nullptr && std::ferror(old) != 0;
    const char *failed = users_failed ? s.userfile : s.since;
    WalkWhy why = {STEP_ALLOWED, errno, {}, -1};
    std::fclose(users);
    if (old != nullptr)
        std::fclose(old);
    if (users_failed || old_failed) {
        say(err, "Couldn't read file ", failed, "!");
        if (s.verbose) {
            std::snprintf(why.at, sizeof why.at, "%s", failed);
            say_why(why);
        }
        copy_close(copy, false);
    }
    return !users_failed && !old_failed;
}

// Puts the copy in place when every page was, else lets it go; false,
// with the reason said, where a copy that was to be kept is not.
static bool close_copy(const Settings &s, KeptCopy &copy, const Board &board, int status, bool said)
{
    if (s.keep_copy == nullptr)
        return true;
    bool wanted = status == EXIT_SUCCESS;
    if (copy_close(copy, wanted && !board.copy_failed) || !wanted)
        return true;
    if (said)
        text_puts(err, "\n");
    say(err, "Couldn't write file ", s.keep_copy, "!");
    if (s.verbose && copy.file.why.err != 0)
        say_why(copy.file.why);
    return false;
}

// Writes one page where it goes; false, with the reason said, where it
// can't. A message that follows an earlier one starts a line of its own.
static bool put_output(const Output &o, const char *userfile, const Board &board,
                       const PageTimes &times, const FileId &users_id, bool verbose, bool &said)
{
    static BulletinFile out;
    // The page must never land on the user file: not under its own name,
    // another or a link, and not through "murvo users.dat >>users.dat".
    BulletinOpen r = bulletin_open(out, o.path, users_id);
    if (r == BULLETIN_OPENED) {
        write_bulletin_page(out.out, board, times, o.form);
        if (bulletin_close(out)) {
            if (verbose)
                say_way(o, out);
            return true;
        }
    }
    if (said)
        text_puts(err, "\n");
    said = true;
    if (r == BULLETIN_USER_FILE)
        say(err, "Won't write the bulletin over the user file ", o.path != nullptr ? o.path : userfile, "!");
    else if (o.path == nullptr)
        text_puts(err, "Couldn't write to standard output!");
    else if (r == BULLETIN_FAILED || out.not_made)
        say(err, "Couldn't open file ", o.path, " for text write!");
    else
        say(err, "Couldn't write file ", o.path, "!");
    if (verbose && r == BULLETIN_USER_FILE)
        text_puts(err, "\nThe page and the user file are one file; name another for the page\n");
    else if (verbose)
        say_why(out.file.why);
    said = !verbose; // with -v every line is ended
    return false;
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
    if (outputs_clash(s, name))
        return EXIT_USAGE;

    bool from_stdin = std::strcmp(s.userfile, "-") == 0;
    static WalkWhy users_why;
    std::FILE *users = from_stdin ? stdin : open_to_read(s.userfile, users_why);
    if (users == nullptr) {
        say(err, "Couldn't open file ", s.userfile, " for binary read!");
        if (s.verbose)
            say_why(users_why);
        return EXIT_FILE;
    }
    static PageTimes times;
    std::FILE *old = nullptr;
    if (!open_since(s, old, times))
        return EXIT_FILE;
    FileId users_id = file_id(users);
    date_user_file(users, times);
    if (!s.quiet)
        text_printf(err, "%s - %s.\n", PROGRAM_ID, CREDIT_TEXT);

    static KeptCopy copy;
    static Board board;
    if (!open_copy(s, copy, users_id) || !scan_files(s, users, old, copy, board))
        return EXIT_FILE;
    if (s.verbose)
        warn_shape(s.userfile, board);

    // Every page of the run carries one stamp; a failed output stops none
    // after it.
    times.updated = stamp_of(std::time(nullptr));
    int status = EXIT_SUCCESS;
    bool said = false;
    for (int i = 0; i < s.outputs; i++)
        if (!put_output(s.output[i], s.userfile, board, times, users_id, s.verbose, said))
            status = EXIT_FILE;
    if (!close_copy(s, copy, board, status, said))
        status = EXIT_FILE;
    return status;
}
