// SPDX-License-Identifier: MIT
// daycat's command line: every option in one table, read once, GNU style
// (options anywhere before "--", bundled short flags, "--name=VALUE"), and
// the lists that --record and --kind take.
#ifndef DAYCAT_COMMAND_LINE_H_
#define DAYCAT_COMMAND_LINE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "reader/selection.h"

namespace daycat {

// What the command line says, not yet checked beyond its shape. An option
// that takes a value and is given twice keeps the last, as GNU tools do.
struct CommandLine {
  bool help = false;
  bool version = false;
  bool csv = false, tsv = false, json = false, short_lines = false;
  bool summary = false, check = false, stats = false;
  bool follow = false, no_header = false, no_pager = false, host = false;
  std::optional<std::string> lines, since, until, record, kind, threads;
  std::optional<std::string> color, clock, every, by;
  std::optional<std::string> listen, token;  // daycat serve
  std::vector<std::string> files;
};

// Reads `arguments` (the program's name left out). False with `error` set
// to what is wrong ("unknown option '--jsno'; did you mean '--json'?").
// Stops at --help or --version, which leave the rest unread.
bool ParseCommandLine(const std::vector<std::string>& arguments,
                      CommandLine& line, std::string& error);

// What --help prints.
std::string HelpText();

// A count of entries (-n): decimal digits only, no sign, no more than
// there could ever be. False with `error` set.
bool ParseCount(const std::string& text, std::size_t& count,
                std::string& error);

// A number of threads (-j), 1 to `most`. False with `error` set.
bool ParseThreads(const std::string& text, std::size_t most,
                  std::size_t& threads, std::string& error);

// "mark,closing,...": which entries to keep. False with `error` set.
bool ParseRecords(const std::string& list, day::Selection& selection,
                  std::string& error);
// "A,B" or "AB": which kinds of mark record to keep.
bool ParseKinds(const std::string& list, day::Selection& selection,
                std::string& error);

// "kind,host", "host", "kind" or "none": what --stats tells rows apart by.
bool ParseBy(const std::string& list, bool& by_kind, bool& by_host,
             std::string& error);

}  // namespace daycat

#endif  // DAYCAT_COMMAND_LINE_H_
