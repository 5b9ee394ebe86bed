// The bulletin: the page of totals and top-ten lists that callers see.
#ifndef MURVO_BULLETIN_H
#define MURVO_BULLETIN_H

#include <ctime>

#include "textout.h"
#include "userstats.h"

// MURVO_VERSION comes from the build, where the version is written once.
constexpr const char *PROGRAM_ID = "MURVO v" MURVO_VERSION;
constexpr const char *CREDIT_TEXT = "by the murvo authors";

// "Mon 05.09.1994, 14:07." is 22 bytes; room is kept for 24 and the NUL.
constexpr std::size_t TIMESTAMP_SIZE = 25;

// Formats the local time t as the bulletin shows it, in English whatever
// the locale.
void format_timestamp(char (&buf)[TIMESTAMP_SIZE], std::time_t t);

// Writes the whole page with the given timestamp; without colours, places
// 1 to 3 are written like the others.
void write_bulletin_page(TextOut &out, const Totals &totals, const char *timestamp, bool colours);

// Writes the whole page, stamped with the time of writing.
void write_bulletin(TextOut &out, const Totals &totals, bool colours);

#endif
