// SPDX-License-Identifier: MIT
// Every option of daycat's command line in one table: its names, its value,
// its help, what it sets. Read by the parsing and by --help alike
// (command_line.cc), so that the two never disagree.
#ifndef DAYCAT_OPTION_TABLE_H_
#define DAYCAT_OPTION_TABLE_H_

#include <optional>
#include <string>

#include "daycat/command_line.h"

namespace daycat {

// Ties each option's spelling and help text to the CommandLine member it sets, in an array fixed
// at compile time. Flag and Value build the rows, and each fills one of the two member pointers
// and leaves the other null, so a row is either a switch or an option with a value. The pointers
// name members rather than an object, so one constant table can serve whichever CommandLine a row
// is applied to. Values are kept as plain text here, and turning them into numbers or lists is a
// later step.
struct OptionRow {
  const char* name;         // "--lines"
  // The letters in use are h, f, n and j. A new one has to differ from these, since nothing in the
  // table itself checks for a clash.
  char letter;              // 'n' for -n, 0 for none
  // Flag leaves this null and Value fills it, so it agrees with which of the two member pointers
  // below is set.
  const char* value;        // its value as --help names it; null: a flag
  // True for --csv, --tsv, --json, --short, --summary and --check. --stats is left unmarked
  // because it may be combined with --csv, --tsv or --json.
  bool mode;                // one of the modes, at most one of which is given
  // Null in a row made by Value, and applying a null member pointer is undefined, so tell the kind
  // of row before using it.
  bool CommandLine::*flag;  // what a flag sets
  // Null in a row made by Flag. The optional keeps an option that was not given apart from one
  // given with empty text.
  std::optional<std::string> CommandLine::*setting;  // what a value sets
  const char* help;
};

// The mode argument comes last with a default, so that only the rows that pick a mode need to
// spell it out, as --csv does with its closing true.
constexpr OptionRow Flag(const char* name, char letter, bool CommandLine::*flag,
                         const char* help, bool mode = false) {
  // Filled by position, so this list must follow the field order of OptionRow: the nulls are value
  // and setting.
  return {name, letter, nullptr, mode, flag, nullptr, help};
}

// Takes no mode argument: an option with a value is never one of the modes.
constexpr OptionRow Value(const char* name, char letter, const char* value,
                          std::optional<std::string> CommandLine::*setting,
                          const char* help) {
  // Also by position: here false is mode and the null is flag.
  return {name, letter, value, false, nullptr, setting, help};
}

// In the order --help lists them.
inline constexpr OptionRow kOptions[] = {
    Flag("--help", 'h', &CommandLine::help, "Print this help message and exit"),
    Flag("--version", 0, &CommandLine::version,
         "Display program version information and exit"),
    Flag("--follow", 'f', &CommandLine::follow,
         "show the last 10 entries (or -n N), then each new record as it is "
         "written; a DIR starts with its newest day file and shows records "
         "appended to any of its day files; several FILEs and DIRs are "
         "followed at once"),
    Value("--lines", 'n', "N", &CommandLine::lines,
          "only the last N selected entries"),
    Value("--since", 0, "TIME", &CommandLine::since,
          "only records at or after TIME: YYYY-MM-DD[THH[:MM[:SS[.fff]]]], "
          "HH:MM[:SS] (today), now, today, yesterday, tomorrow (a time of "
          "day may follow: yesterday 23:00), @UNIX_SECONDS, -1h, -30m, "
          "-1h30m, -2d, -90s or 1 hour ago (on the clock --clock names)"),
    Value("--until", 0, "TIME", &CommandLine::until,
          "only records before TIME; damage is kept where the records "
          "either side of it reach the window"),
    Value("--clock", 0, "ZONE", &CommandLine::clock,
          "the zone whose clock the day files keep, for the times --since "
          "and --until name from now or by day: local (this machine's; the "
          "default, or $DAYCAT_CLOCK), utc, or a zone name such as "
          "Asia/Tokyo"),
    Value("--record", 0, "LIST", &CommandLine::record,
          "only these entries: mark, closing, unrecognised, incomplete "
          "(comma-separated)"),
    Value("--kind", 0, "LETTERS", &CommandLine::kind,
          "only mark records of these kinds (A,B or AB), and damage"),
    Flag("--stats", 0, &CommandLine::stats,
         "instead of entries, per host and kind: count, sum, least and "
         "greatest of each value, first and last time, and damage; as a "
         "table, or with --csv, --tsv or --json"),
    Value("--every", 0, "WIDTH", &CommandLine::every,
          "with --stats, a row per bucket of WIDTH on the stored clock: 1m, "
          "10m, 1h, 1d (or ms, s, w; a day starts at midnight) rather than one "
          "over the whole range"),
    Value("--by", 0, "LIST", &CommandLine::by,
          "with --stats, rows told apart by these: kind, host (comma-"
          "separated; default kind,host), or none"),
    Flag("--no-header", 0, &CommandLine::no_header,
         "no header: CSV and TSV without their header line, the table "
         "without its file names and column heads"),
    Flag("--host", 0, &CommandLine::host,
         "CSV, TSV and JSON: a host field after file, the name of the folder "
         "each day file lies in"),
    Value("--threads", 'j', "N", &CommandLine::threads,
          "read large files on N threads (default: the cores there are, at "
          "most 8; 1: one thread), the output the same"),
    Value("--color", 0, "WHEN", &CommandLine::color,
          "colour for record types and damage in the table: auto (at a "
          "terminal, unless NO_COLOR is set), always or never"),
    Flag("--no-pager", 0, &CommandLine::no_pager,
         "at a terminal, write straight to it rather than through "
         "$DAYCAT_PAGER, $PAGER or less"),
    Value("--listen", 0, "ADDR:PORT", &CommandLine::listen,
          "serve: listen there (default 127.0.0.1:8086, or the next free "
          "port; port 0: any free one)"),
    Value("--token", 0, "T", &CommandLine::token,
          "serve: ask every request for T (one is made up when listening "
          "beyond this machine)"),
    Flag("--csv", 0, &CommandLine::csv, "CSV (RFC 4180) with a header line",
         true),
    Flag("--tsv", 0, &CommandLine::tsv,
         "tab-separated values with a header line and LF line ends, for awk "
         "and cut",
         true),
    Flag("--json", 0, &CommandLine::json, "JSON Lines, one object per entry",
         true),
    Flag("--short", 0, &CommandLine::short_lines,
         "one line per entry, time first, as log tools such as lnav read them",
         true),
    Flag("--summary", 0, &CommandLine::summary, "counts and times per file",
         true),
    Flag("--check", 0, &CommandLine::check,
         "print nothing for whole records; report damage on standard error "
         "and exit 1",
         true),
};

}  // namespace daycat

#endif  // DAYCAT_OPTION_TABLE_H_
