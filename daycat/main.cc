// SPDX-License-Identifier: MIT
// daycat: reads day files and shows their records as a table, CSV, JSON
// Lines or a summary, or checks them for damage; selects by time, record
// type and kind; follows a file or a folder as a host writes it. This file
// only turns the command line into a pipeline.
#include <unistd.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "daycat/command_line.h"
#include "daycat/pipeline.h"
#include "daycat/terminal.h"
#include "daycat/text_fields.h"
#include "reader/input.h"
#include "reader/shown_name.h"
#include "reader/time_words.h"

namespace {

using daycat::kTrouble;

// More threads than this bring little: the output is written by one, and
// memory grows with the parts in flight.
constexpr std::size_t kMostThreads = 8;
constexpr std::size_t kMostAskedThreads = 256;

// A usage error: said like every other message, with a pointer to --help.
// What the user typed is shown escaped, like a file name.
int UsageError(const std::string& what) {
  std::fprintf(stderr,
               "daycat: %s\nTry 'daycat --help' for more information.\n",
               day::ShownName(what).c_str());
  return kTrouble;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(SIGPIPE)
  // A closed pipe (daycat ... | head) ends the run quietly, whatever
  // disposition the parent left us.
  std::signal(SIGPIPE, SIG_DFL);
#endif
#if defined(_WIN32)
  // Output is written byte for byte: CSV's CRLF stays CRLF, a line feed
  // stays a line feed.
  _setmode(STDOUT_FILENO, _O_BINARY);
  _setmode(STDERR_FILENO, _O_BINARY);
#endif

  CLI::App app{
      "Reads day files and shows their mark and closing records.\n"
      "A DIR stands for its day files (six digits and .txt) in name "
      "order.\nWith no FILE, reads the day files here when standard input is "
      "a terminal, else standard input; FILE - is standard input.",
      "daycat"};
  app.set_version_flag("--version", "daycat " DAYCAT_VERSION);
  bool csv = false, tsv = false, json = false, short_lines = false;
  bool summary = false, check = false;
  auto* modes = app.add_option_group("Modes", "at most one; default: a table");
  modes->add_flag("--csv", csv, "CSV (RFC 4180) with a header line");
  modes->add_flag("--tsv", tsv,
                  "tab-separated values with a header line and LF line ends, "
                  "for awk and cut");
  modes->add_flag("--json", json, "JSON Lines, one object per entry");
  modes->add_flag("--short", short_lines,
                  "one line per entry, time first, as log tools such as lnav "
                  "read them");
  modes->add_flag("--summary", summary, "counts and times per file");
  modes->add_flag("--check", check,
                  "print nothing for whole records; report damage on standard "
                  "error and exit 1");
  modes->require_option(0, 1);
  bool follow = false, no_header = false;
  std::size_t last = 0;
  std::string since, until, records, kinds;
  app.add_flag("-f,--follow", follow,
               "show the last 10 entries (or -n N), then each new record as "
               "it is written; a DIR starts with its newest day file and "
               "shows records appended to any of its day files");
  std::string last_text;
  auto* lines = app.add_option("-n,--lines", last_text,
                               "only the last N selected entries");
  auto* since_option = app.add_option(
      "--since", since,
      "only records at or after TIME: YYYY-MM-DD[THH[:MM[:SS[.fff]]]], "
      "HH:MM[:SS] (today), now, today, yesterday, tomorrow, -1h, -30m, "
      "-2d, -90s or 1 hour ago (this machine's local clock read as the "
      "stored clock)");
  auto* until_option =
      app.add_option("--until", until, "only records before TIME");
  auto* record_option = app.add_option(
      "--record", records,
      "only these entries: mark, closing, unrecognised, incomplete "
      "(comma-separated)");
  auto* kind_option = app.add_option(
      "--kind", kinds, "only mark records of these kinds (A,B or AB)");
  app.add_flag("--no-header", no_header,
               "no header: CSV and TSV without their header line, the table "
               "without its file names and column heads");
  std::string threads_text;
  auto* threads_option = app.add_option(
      "-j,--threads", threads_text,
      "read large files on N threads (default: the cores there are, at most "
      "8; 1: one thread), the output the same");
  std::string colour_when = "auto";
  app.add_option("--color", colour_when,
                 "colour for record types and damage in the table: auto (at "
                 "a terminal, unless NO_COLOR is set), always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  bool no_pager = false;
  app.add_flag("--no-pager", no_pager,
               "at a terminal, write straight to it rather than through "
               "$DAYCAT_PAGER, $PAGER or less");
  std::vector<std::string> inputs;
  app.add_option("FILE", inputs, "day files or folders of them to read");

  // Paths as UTF-8 everywhere, so that Windows prints what Linux prints.
  std::vector<std::string> arguments = day::Utf8Arguments(argc, argv);
  std::vector<char*> utf8_argv;
  for (std::string& argument : arguments) utf8_argv.push_back(&argument[0]);
  utf8_argv.push_back(nullptr);
  argv = utf8_argv.data();
  // "--since -1h": a time before now is a value, not an option.
  daycat::JoinTimeValues(arguments);
  utf8_argv.clear();
  for (std::string& argument : arguments) utf8_argv.push_back(&argument[0]);
  utf8_argv.push_back(nullptr);
  argc = static_cast<int>(arguments.size());
  argv = utf8_argv.data();
  if (const auto unknown = daycat::FindUnknownOption(argc, argv, app)) {
    return UsageError(*unknown);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return UsageError(daycat::UsageMessage(e));
  }

  daycat::Pipeline pipeline;
  // No FILE: standard input when something is piped in; typed at a
  // terminal, the day files of the folder here (daycat -f in a host's
  // folder follows it).
  if (inputs.empty()) {
    inputs.push_back(day::StandardInputIsTerminal() ? "." : "-");
  }
  pipeline.inputs = inputs;
  pipeline.mode = csv           ? daycat::Mode::kCsv
                  : tsv         ? daycat::Mode::kTsv
                  : json        ? daycat::Mode::kJson
                  : short_lines ? daycat::Mode::kShort
                  : summary     ? daycat::Mode::kSummary
                  : check       ? daycat::Mode::kCheck
                                : daycat::Mode::kTable;
  pipeline.format.header = !no_header;
  pipeline.follow = follow;
  if (lines->count() > 0) {
    std::string error;
    if (!daycat::ParseCount(last_text, last, error)) {
      return UsageError("--lines: " + error);
    }
    pipeline.last = last;
  }
  pipeline.threads = std::min<std::size_t>(day::AvailableCores(), kMostThreads);
  if (threads_option->count() > 0) {
    std::size_t threads = 0;
    std::string error;
    if (!daycat::ParseCount(threads_text, threads, error) || threads == 0 ||
        threads > kMostAskedThreads) {
      return UsageError(
          "--threads: " +
          (error.empty() ? "expected 1 to " + std::to_string(kMostAskedThreads)
                         : error));
    }
    pipeline.threads = threads;
  }
  if (follow && summary)
    return UsageError("--summary cannot be used with --follow");
  if (follow && pipeline.inputs.size() != 1) {
    return UsageError("--follow takes one FILE or DIR");
  }
  std::string error;
  // One now for both bounds, so that "--since -1h --until now" is an hour.
  const std::int64_t now_ms = day::LocalClockMs();
  std::int64_t bounds[2] = {0, 0};
  for (auto [option, text] :
       {std::pair{since_option, &since}, std::pair{until_option, &until}}) {
    if (option->count() == 0) continue;
    std::int64_t time_ms;
    if (!day::ParseTimeWords(*text, now_ms, time_ms, error)) {
      return UsageError(option->get_name() + ": cannot read '" + *text +
                        "' as a time: " + error);
    }
    if (option == since_option) {
      pipeline.selection.SetSince(time_ms);
      bounds[0] = time_ms;
    } else {
      pipeline.selection.SetUntil(time_ms);
      bounds[1] = time_ms;
    }
  }
  if (since_option->count() > 0 && until_option->count() > 0 &&
      bounds[1] <= bounds[0]) {
    return UsageError("--until '" + until + "' is not after --since '" + since +
                      "': no record can lie between them");
  }
  if (kind_option->count() > 0 &&
      !daycat::ParseKinds(kinds, pipeline.selection, error)) {
    return UsageError("--kind: " + error);
  }
  if (record_option->count() > 0) {
    if (!daycat::ParseRecords(records, pipeline.selection, error)) {
      return UsageError("--record: " + error);
    }
  } else if (kind_option->count() > 0) {
    pipeline.selection.KeepOnly({day::EntryType::kMark});
  }

  if (pipeline.mode == daycat::Mode::kCheck && pipeline.selection.bounded()) {
    // The records outside the window are read too, to find the damage
    // that lies between the ones inside.
    pipeline.format.check_window = pipeline.selection;
    pipeline.selection = pipeline.selection.WithoutWindow();
  }

  // A person at a terminal gets the table fitted to what it holds, colour
  // and a pager; a pipe or a file gets the bytes scripts rely on.
  const bool at_terminal = daycat::IsTerminal(STDOUT_FILENO);
  std::string value;
  const bool colour =
      colour_when == "always" ||
      (colour_when == "auto" && at_terminal &&
       !(daycat::GetEnvironment("NO_COLOR", value) && !value.empty()) &&
       !(daycat::GetEnvironment("TERM", value) && value == "dumb"));
  pipeline.format.for_person = at_terminal || colour;
  pipeline.format.colour = colour;
  if (at_terminal) {
    pipeline.format.terminal_width = daycat::TerminalColumns(STDOUT_FILENO);
  }
  daycat::Pager pager;
  if (at_terminal && !no_pager && !follow &&
      pipeline.mode != daycat::Mode::kCheck) {
    std::string command = "less";
    if (!daycat::GetEnvironment("DAYCAT_PAGER", command)) {
      daycat::GetEnvironment("PAGER", command);
    }
    if (!command.empty() && command != "cat") pager.Start(command);
  }
  int status = 0;
  {
    daycat::Output out(STDOUT_FILENO);
    daycat::Output err(STDERR_FILENO);
    status = daycat::RunPipeline(pipeline, out, err);
  }
  pager.Finish();
  return status;
}
