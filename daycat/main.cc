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

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "daycat/command_line.h"
#include "daycat/option_values.h"
#include "daycat/pipeline.h"
#include "daycat/serve/serve.h"
#include "daycat/stats.h"
#include "daycat/system.h"
#include "daycat/terminal.h"
#include "daycat/text_fields.h"
#include "format/time_rule.h"
#include "reader/aggregate.h"
#include "reader/clock.h"
#include "reader/input.h"
#include "reader/shown_name.h"
#include "reader/time_text.h"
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

int Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? daycat::kClean : kTrouble;
}

// A bound past every time a day file can hold still bounds: since after
// them all keeps nothing, until after them all keeps every timed record.
struct Bound {
  std::int64_t time_ms = 0;
  day::TimePlace place = day::TimePlace::kStored;
  int Side() const {
    return place == day::TimePlace::kBeforeAll  ? -1
           : place == day::TimePlace::kAfterAll ? 1
                                                : 0;
  }
  bool operator<=(const Bound& other) const {
    return Side() != other.Side() ? Side() < other.Side()
                                  : Side() != 0 || time_ms <= other.time_ms;
  }
};

// The stored clock's zone: --clock, else $DAYCAT_CLOCK, else local. False
// with `error` set.
bool ChooseClock(const daycat::CommandLine& line, day::Clock& clock,
                 std::string& error) {
  std::string text;
  const char* from = "--clock";
  if (line.clock) {
    text = *line.clock;
  } else if (daycat::GetEnvironment("DAYCAT_CLOCK", text) && !text.empty()) {
    from = "DAYCAT_CLOCK";
  } else {
    return true;
  }
  if (!day::Clock::Parse(text, clock, error)) {
    error = std::string(from) + ": " + error;
    return false;
  }
  return true;
}

// Now, as Unix milliseconds: the machine's, or for tests $DAYCAT_NOW.
bool ChooseNow(std::int64_t& now_ms, std::string& error) {
  std::string text;
  if (!daycat::GetEnvironment("DAYCAT_NOW", text) || text.empty()) {
    now_ms = day::UnixClockMs();
    return true;
  }
  std::size_t pos = text[0] == '-' ? 1 : 0;
  std::int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9' &&
         value < std::int64_t{1} << 50;
       ++pos) {
    value = value * 10 + (text[pos] - '0');
  }
  if (pos != text.size() || text == "-") {
    error = "DAYCAT_NOW: '" + text + "' is not Unix milliseconds";
    return false;
  }
  now_ms = text[0] == '-' ? -value : value;
  return true;
}

// --since and --until into the selection. False with `error` set.
bool SetWindow(const daycat::CommandLine& line, day::Selection& selection,
               std::string& error) {
  day::Clock clock;
  std::int64_t now_ms = 0;
  if (!ChooseClock(line, clock, error) || !ChooseNow(now_ms, error)) {
    return false;
  }
  // One now for both bounds, so that "--since -1h --until now" is an hour.
  Bound bounds[2];
  const std::pair<const char*, const std::optional<std::string>*> options[] = {
      {"--since", &line.since}, {"--until", &line.until}};
  for (int i = 0; i < 2; ++i) {
    const auto& [name, text] = options[i];
    if (!*text) continue;
    Bound& bound = bounds[i];
    if (!day::ParseTimeBound(**text, clock, now_ms, bound.time_ms, bound.place,
                             error)) {
      error = std::string(name) + ": cannot read '" + **text +
              "' as a time: " + error;
      return false;
    }
    // Before them all, the least stored time bounds exactly as well.
    const std::int64_t time_ms = bound.place == day::TimePlace::kBeforeAll
                                     ? day::kNoTime + 1
                                     : bound.time_ms;
    const bool after_all = bound.place == day::TimePlace::kAfterAll;
    if (i == 0) {
      if (after_all) {
        selection.SetSinceAfterAll();
      } else {
        selection.SetSince(time_ms);
      }
    } else if (after_all) {
      selection.SetUntilAfterAll();
    } else {
      selection.SetUntil(time_ms);
    }
  }
  if (line.since && line.until && bounds[1] <= bounds[0]) {
    error = "--until '" + *line.until + "' is not after --since '" +
            *line.since + "': no record can lie between them";
    return false;
  }
  return true;
}

// daycat serve [--listen ADDR:PORT] [--token T] [FILE...]
int Serve(const daycat::CommandLine& line) {
  if (line.csv || line.tsv || line.json || line.short_lines || line.summary ||
      line.check || line.follow || line.lines || line.since || line.until ||
      line.record || line.kind || line.no_header || line.stats || line.every ||
      line.by) {
    return UsageError(
        "serve takes --listen, --token, --threads and files only: the page "
        "chooses what to show");
  }
  daycat::ServeOptions options;
  options.inputs.assign(line.files.begin() + 1, line.files.end());
  options.version = DAYCAT_VERSION;
  options.threads = std::min<std::size_t>(day::AvailableCores(), kMostThreads);
  std::string error;
  if (line.threads && !daycat::ParseThreads(*line.threads, kMostAskedThreads,
                                            options.threads, error)) {
    return UsageError("--threads: " + error);
  }
  if (line.listen && !daycat::ParseListen(*line.listen, options, error)) {
    return UsageError("--listen: " + error);
  }
  if (line.token) {
    if (line.token->empty()) return UsageError("--token: an empty token");
    options.token = line.token;
  }
  daycat::Output out(STDOUT_FILENO);
  daycat::Output err(STDERR_FILENO);
  return daycat::RunServe(options, out, err);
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

  // Paths as UTF-8 everywhere, so that Windows prints what Linux prints.
  std::vector<std::string> arguments = daycat::Utf8Arguments(argc, argv);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  daycat::CommandLine line;
  std::string error;
  if (!daycat::ParseCommandLine(arguments, line, error)) {
    return UsageError(error);
  }
  if (line.help) return Print(daycat::HelpText());
  if (line.version) return Print("daycat " DAYCAT_VERSION "\n");
  // "daycat serve": a file named serve is ./serve.
  if (!line.files.empty() && line.files[0] == "serve") return Serve(line);
  if (line.listen || line.token) {
    return UsageError(std::string(line.listen ? "--listen" : "--token") +
                      " is for daycat serve");
  }

  daycat::Pipeline pipeline;
  // No FILE: standard input when it carries data (a pipe, a file);
  // otherwise, at a terminal or under cron, the day files of the folder
  // here (daycat -f in a host's folder follows it).
  pipeline.inputs = line.files;
  if (pipeline.inputs.empty()) {
    pipeline.inputs.push_back(daycat::StandardInputIsData() ? "-" : ".");
  }
  pipeline.mode = line.csv           ? daycat::Mode::kCsv
                  : line.tsv         ? daycat::Mode::kTsv
                  : line.json        ? daycat::Mode::kJson
                  : line.short_lines ? daycat::Mode::kShort
                  : line.summary     ? daycat::Mode::kSummary
                  : line.check       ? daycat::Mode::kCheck
                                     : daycat::Mode::kTable;
  pipeline.format.header = !line.no_header;
  pipeline.format.host = line.host;
  pipeline.follow = line.follow;
  if (line.lines) {
    std::size_t last = 0;
    if (!daycat::ParseCount(*line.lines, last, error)) {
      return UsageError("--lines: " + error);
    }
    pipeline.last = last;
  }
  pipeline.threads = std::min<std::size_t>(day::AvailableCores(), kMostThreads);
  if (line.threads && !daycat::ParseThreads(*line.threads, kMostAskedThreads,
                                            pipeline.threads, error)) {
    return UsageError("--threads: " + error);
  }
  const std::string colour_when = line.color.value_or("auto");
  if (colour_when != "auto" && colour_when != "always" &&
      colour_when != "never") {
    return UsageError("--color: '" + colour_when +
                      "' is not auto, always or never");
  }
  daycat::StatsRequest stats;
  if (!line.stats && (line.every || line.by)) {
    return UsageError(std::string(line.every ? "--every" : "--by") +
                      " needs --stats");
  }
  if (line.stats) {
    if (line.follow || line.lines || line.short_lines || line.summary ||
        line.check) {
      return UsageError(
          "--stats cannot be used with --follow, --lines, --short, --summary "
          "or --check");
    }
    if (line.every && !day::ParseWidth(*line.every, stats.every_ms)) {
      return UsageError("--every: '" + *line.every +
                        "' is not a width: expected a whole number and a "
                        "unit, as in 10m, 1h or 1d");
    }
    if (line.by &&
        !daycat::ParseBy(*line.by, stats.by_kind, stats.by_host, error)) {
      return UsageError("--by: " + error);
    }
  }
  if (line.follow && line.summary) {
    return UsageError("--summary cannot be used with --follow");
  }
  if (line.follow && pipeline.inputs.size() > 1 &&
      std::count(pipeline.inputs.begin(), pipeline.inputs.end(), "-") > 0) {
    return UsageError("--follow reads standard input alone");
  }
  if (!SetWindow(line, pipeline.selection, error)) return UsageError(error);
  if (line.kind && !daycat::ParseKinds(*line.kind, pipeline.selection, error)) {
    return UsageError("--kind: " + error);
  }
  if (line.record) {
    if (!daycat::ParseRecords(*line.record, pipeline.selection, error)) {
      return UsageError("--record: " + error);
    }
  } else if (line.kind) {
    // Kinds are of marks: closings are left out, damage is not.
    pipeline.selection.KeepOnly({day::EntryType::kMark,
                                 day::EntryType::kUnrecognised,
                                 day::EntryType::kIncomplete});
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
  if (at_terminal && !line.no_pager && !line.follow &&
      pipeline.mode != daycat::Mode::kCheck) {
    std::string command = "less";
    if (!daycat::GetEnvironment("DAYCAT_PAGER", command)) {
      daycat::GetEnvironment("PAGER", command);
    }
    if (!command.empty() && command != "cat" && !pager.Start(command, error) &&
        !error.empty()) {
      // As git does: the output goes straight to the terminal instead.
      std::fprintf(stderr, "daycat: %s\n", day::ShownName(error).c_str());
    }
  }
  int status = 0;
  {
    daycat::Output out(STDOUT_FILENO);
    daycat::Output err(STDERR_FILENO);
    status = line.stats ? daycat::RunStats(pipeline, stats, out, err)
                        : daycat::RunPipeline(pipeline, out, err);
  }
  // What was shown went through the pager: a pager that failed showed it
  // not, or not all of it.
  if (!pager.Finish(error)) {
    std::fprintf(stderr, "daycat: %s\n", day::ShownName(error).c_str());
    return kTrouble;
  }
  return status;
}
