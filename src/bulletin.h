// The bulletin: the page of totals and top-ten lists that callers see, in
// each of its forms.
#ifndef MURVO_BULLETIN_H
#define MURVO_BULLETIN_H

#include <cstdint>
#include <ctime>

#include "textout.h"
#include "userstats.h"

// MURVO_VERSION comes from the build, where the version is written once.
constexpr const char *PROGRAM_ID = "MURVO v" MURVO_VERSION;
constexpr const char *CREDIT_TEXT = "by the murvo authors";

// "Mon 05.09.1994, 14:07." is 22 bytes; room is kept for 24 and the NUL.
constexpr std::size_t TIMESTAMP_SIZE = 25;

// "2026-12-20T04:30:00+01:00" is 25 bytes; room is kept for a year of up
// to six digits and the NUL.
constexpr std::size_t ISO_TIME_SIZE = 28;

// The time of a run, as the page shows it and as the JSON document does.
struct Stamp {
    char page[TIMESTAMP_SIZE];
    char iso[ISO_TIME_SIZE];
};

// The times the pages of a run carry, each formatted once: the run's, the
// older copy's where the lists rank a period since it, and the user file's
// where it has one (standard input from a pipe has none).
struct PageTimes {
    Stamp updated;
    bool period;
    Stamp since;
    bool user_file_dated;
    Stamp user_file;
};

// Formats the local time t as the bulletin shows it, in English whatever
// the locale.
void format_timestamp(char (&buf)[TIMESTAMP_SIZE], std::time_t t);

// Formats the local time t as ISO 8601 with its offset from UTC, such as
// "2026-12-20T04:30:00+01:00".
void format_iso_time(char (&buf)[ISO_TIME_SIZE], std::time_t t);

// What is written: the page for a terminal, an HTML page holding it, or a
// JSON document of the same numbers and names.
enum FormKind { FORM_PAGE, FORM_HTML, FORM_JSON };

struct PageForm {
    FormKind kind;
    bool colours; // places 1 to 3 highlighted: ANSI codes, or marked up in HTML
    bool utf8;    // the page's names in UTF-8; HTML and JSON always are
};

// The board's names are in IBM code page 437: the Unicode character of a
// byte from 0x80 up.
std::uint16_t cp437_char(unsigned char b);

// How a name is written: its own bytes, in UTF-8, or in UTF-8 escaped for
// HTML text or for a JSON string.
enum NameCoding { NAME_CP437, NAME_UTF8, NAME_HTML, NAME_JSON };

// A name has at most NAME_AREA - 1 bytes, each written as at most
// NAME_CHAR_MAX bytes ("&quot;", "\u001f"), then padded.
constexpr std::size_t NAME_COLUMNS = 30;
constexpr std::size_t NAME_CHAR_MAX = 6;
constexpr std::size_t NAME_TEXT_SIZE = (NAME_AREA - 1) * NAME_CHAR_MAX + NAME_COLUMNS + 1;

// Writes name in the coding into buf, then spaces until it is `columns`
// characters wide (counted in characters, not bytes; a longer name is
// written whole). Returns its length in bytes; buf ends in a NUL.
std::size_t encode_name(char (&buf)[NAME_TEXT_SIZE], const char *name, NameCoding coding,
                        std::size_t columns);

// The stamp of every form of a run made at the local time t.
Stamp stamp_of(std::time_t t);

// Writes the bulletin in the given form, with the given times.
void write_bulletin_page(TextOut &out, const Board &board, const PageTimes &times, const PageForm &form);

#endif
