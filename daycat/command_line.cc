// SPDX-License-Identifier: MIT
// A table and a loop rather than an option library: daycat's messages are
// its own, the same on every platform (no "/option" forms on Windows), and
// a value that begins with '-' ("--since -1h") is simply the value.
#include "daycat/command_line.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "format/records.h"

namespace daycat {

namespace {

struct OptionRow {
  const char* name;         // "--lines"
  char letter;              // 'n' for -n, 0 for none
  const char* value;        // its value as --help names it; null: a flag
  bool mode;                // one of the modes, at most one of which is given
  bool CommandLine::*flag;  // what a flag sets
  std::optional<std::string> CommandLine::*setting;  // what a value sets
  const char* help;
};

constexpr OptionRow Flag(const char* name, char letter, bool CommandLine::*flag,
                         const char* help, bool mode = false) {
  return {name, letter, nullptr, mode, flag, nullptr, help};
}

constexpr OptionRow Value(const char* name, char letter, const char* value,
                          std::optional<std::string> CommandLine::*setting,
                          const char* help) {
  return {name, letter, value, false, nullptr, setting, help};
}

// In the order --help lists them.
constexpr OptionRow kOptions[] = {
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

std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "unknown option '--jsno'; did you mean '--json'?": the nearest long name
// where it is near enough to be what was meant.
std::string Unknown(const std::string& name) {
  std::string message = "unknown option '" + name + "'";
  const OptionRow* nearest = nullptr;
  std::size_t best = 0;
  for (const OptionRow& option : kOptions) {
    const std::size_t distance = EditDistance(name, option.name);
    if (nearest == nullptr || distance < best) {
      nearest = &option;
      best = distance;
    }
  }
  if (nearest != nullptr && best <= std::max<std::size_t>(2, name.size() / 3)) {
    message += "; did you mean '" + std::string(nearest->name) + "'?";
  }
  return message;
}

const OptionRow* FindName(const std::string& name) {
  for (const OptionRow& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

const OptionRow* FindLetter(char letter) {
  for (const OptionRow& option : kOptions) {
    if (option.letter != 0 && letter == option.letter) return &option;
  }
  return nullptr;
}

// Sets what `option` sets; true for --help and --version, after which the
// rest is left unread.
bool Apply(const OptionRow& option, std::string value, CommandLine& line) {
  if (option.value != nullptr) {
    line.*option.setting = std::move(value);
    return false;
  }
  line.*option.flag = true;
  return line.help || line.version;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& arguments,
                      CommandLine& line, std::string& error) {
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      line.files.push_back(arg);  // "-" too: standard input
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      const OptionRow* option = FindName(name);
      if (option == nullptr) {
        error = Unknown(name);
        return false;
      }
      std::string value;
      if (equals != std::string::npos) {
        if (option->value == nullptr) {
          error = name + ": takes no value";
          return false;
        }
        value = arg.substr(equals + 1);
      } else if (option->value != nullptr) {
        if (i + 1 == arguments.size()) {
          error = name + ": needs a value";
          return false;
        }
        value = arguments[++i];
      }
      if (Apply(*option, std::move(value), line)) return true;
      continue;
    }
    // Short options, bundled (-fn 5, -fn5): a letter that takes a value
    // takes the rest of the word, or else the next word.
    for (std::size_t c = 1; c < arg.size(); ++c) {
      const OptionRow* option = FindLetter(arg[c]);
      if (option == nullptr) {
        error = Unknown(std::string("-") + arg[c]);
        return false;
      }
      std::string value;
      if (option->value != nullptr) {
        if (c + 1 < arg.size()) {
          value = arg.substr(c + 1);
        } else if (i + 1 < arguments.size()) {
          value = arguments[++i];
        } else {
          error = std::string(option->name) + ": needs a value";
          return false;
        }
        c = arg.size();
      }
      if (Apply(*option, std::move(value), line)) return true;
    }
  }
  int modes = 0;
  for (const OptionRow& option : kOptions) {
    if (option.mode && line.*option.flag) ++modes;
  }
  if (modes > 1) {
    error =
        "--csv, --tsv, --json, --short, --summary and --check cannot be "
        "used together";
    return false;
  }
  return true;
}

namespace {

// One option's line: its names, then its help from the 30th column (the
// next line where the names reach it).
std::string HelpLine(const std::string& indent, const std::string& names,
                     const char* help) {
  constexpr std::size_t kNamesWidth = 28;
  std::string text = indent + names;
  if (names.size() < kNamesWidth) {
    text.append(kNamesWidth - names.size(), ' ');
  } else {
    text += "\n" + indent + std::string(kNamesWidth, ' ');
  }
  return text + help + "\n";
}

std::string Names(const OptionRow& option) {
  std::string names;
  if (option.letter != 0) names = std::string("-") + option.letter + ",";
  names += option.name;
  if (option.value != nullptr) names += std::string(" ") + option.value;
  return names;
}

}  // namespace

std::string HelpText() {
  std::string text =
      "Reads day files and shows their mark and closing records.\n"
      "A DIR stands for its day files (six digits and .txt) in name order.\n"
      "With no FILE, reads standard input when it is a pipe, a socket or "
      "a file, else the day files here; FILE - is standard input.\n"
      "Usage: daycat [OPTIONS] [FILE...]\n"
      "       daycat serve [--listen ADDR:PORT] [--token T] [FILE...]: a "
      "page of charts, counts and damage of the files, live, over HTTP\n\n"
      "Positionals:\n" +
      HelpLine("  ", "FILE ...", "day files or folders of them to read") +
      "\nOptions:\n";
  for (const OptionRow& option : kOptions) {
    if (!option.mode) text += HelpLine("  ", Names(option), option.help);
  }
  text +=
      "[Option Group: Modes]\n"
      "  at most one; default: a table\n"
      "  [At most 1 of the following options are allowed]\n"
      "  Options:\n";
  for (const OptionRow& option : kOptions) {
    if (option.mode) text += HelpLine("    ", Names(option), option.help);
  }
  return text + "\n";
}

namespace {

// Splits "a,b,c" into its non-empty parts.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : list + ",") {
    if (c == ',') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

}  // namespace

bool ParseCount(const std::string& text, std::size_t& count,
                std::string& error) {
  // Past any file's entries: a count this large only says "all".
  constexpr std::size_t kMost =
      static_cast<std::size_t>(std::min<std::uint64_t>(
          std::uint64_t{1} << 62, std::numeric_limits<std::size_t>::max()));
  std::size_t value = 0;
  bool digits = !text.empty();
  for (const char c : text) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    const auto digit = static_cast<std::size_t>(c - '0');
    if (value > (kMost - digit) / 10) {
      error = "'" + text + "' is more entries than a day file can hold";
      return false;
    }
    value = value * 10 + digit;
  }
  if (!digits) {
    error = "'" + text + "' is not a count of entries (digits 0 to 9)";
    return false;
  }
  count = value;
  return true;
}

bool ParseThreads(const std::string& text, std::size_t most,
                  std::size_t& threads, std::string& error) {
  std::size_t value = 0;
  std::string not_digits;
  if (!ParseCount(text, value, not_digits) || value == 0 || value > most) {
    error = "'" + text + "' is not a number of threads: expected 1 to " +
            std::to_string(most);
    return false;
  }
  threads = value;
  return true;
}

bool ParseRecords(const std::string& list, day::Selection& selection,
                  std::string& error) {
  using day::EntryType;
  static const std::pair<const char*, EntryType> kNames[] = {
      {"mark", EntryType::kMark},
      {"closing", EntryType::kClosing},
      {"unrecognised", EntryType::kUnrecognised},
      {"incomplete", EntryType::kIncomplete}};
  unsigned mask = 0;
  const std::vector<std::string> parts = SplitList(list);
  for (const std::string& part : parts) {
    const auto* match =
        std::find_if(std::begin(kNames), std::end(kNames),
                     [&](const auto& n) { return part == n.first; });
    if (match == std::end(kNames)) {
      error = "unknown record type '" + part +
              "'; expected mark, closing, unrecognised or incomplete";
      return false;
    }
    mask |= day::Selection::Bit(match->second);
  }
  if (parts.empty()) {
    error = "expected mark, closing, unrecognised or incomplete";
    return false;
  }
  selection.SetEntryMask(mask);
  return true;
}

bool ParseKinds(const std::string& list, day::Selection& selection,
                std::string& error) {
  std::uint32_t mask = 0;
  for (const char c : list) {
    if (c == ',') continue;
    if (!day::IsKindLetter(c)) {
      error =
          std::string("'") + c + "' is not a kind; expected A, B, M, T or X";
      return false;
    }
    mask |= day::Selection::LetterBit(c);
  }
  if (mask == 0) {
    error = "expected kind letters (A, B, M, T, X)";
    return false;
  }
  selection.SetKinds(mask);
  return true;
}

bool ParseBy(const std::string& list, bool& by_kind, bool& by_host,
             std::string& error) {
  by_kind = by_host = false;
  const std::vector<std::string> parts = SplitList(list);
  for (const std::string& part : parts) {
    if (part == "kind") {
      by_kind = true;
    } else if (part == "host") {
      by_host = true;
    } else if (part != "none" || parts.size() != 1) {
      error = "unknown '" + part + "'; expected kind, host (or both), or none";
      return false;
    }
  }
  if (parts.empty()) {
    error = "expected kind, host (or both), or none";
    return false;
  }
  return true;
}

}  // namespace daycat
