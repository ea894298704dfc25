// SPDX-License-Identifier: MIT
// daycat's command line: every option in one table, read once, GNU style
// (options anywhere before "--", bundled short flags, "--name=VALUE"). What
// the values say is read in option_values.h.
#ifndef DAYCAT_COMMAND_LINE_H_
#define DAYCAT_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <vector>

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

}  // namespace daycat

#endif  // DAYCAT_COMMAND_LINE_H_
