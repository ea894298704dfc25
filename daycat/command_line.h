// SPDX-License-Identifier: MIT
// The parts of daycat's command line that need more than CLI11 gives: a
// misspelt option named with the nearest real one, and the lists that
// --record and --kind take.
#ifndef DAYCAT_COMMAND_LINE_H_
#define DAYCAT_COMMAND_LINE_H_

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "reader/selection.h"

namespace daycat {

// The message for the first argument that looks like an option but is none
// of `app`'s ("unknown option '--jsno'; did you mean '--json'?"), if any.
std::optional<std::string> FindUnknownOption(int argc, char** argv,
                                             const CLI::App& app);

// What a parse error of the option library means, in daycat's words and
// naming the option.
std::string UsageMessage(const CLI::ParseError& error);

// Joins "--since VALUE" and "--until VALUE" into "--since=VALUE" where the
// value starts with '-' ("-1h"), so that it is not taken for an option.
void JoinTimeValues(std::vector<std::string>& arguments);

// A count of entries (-n): decimal digits only, no sign, no more than
// there could ever be. False with `error` set.
bool ParseCount(const std::string& text, std::size_t& count,
                std::string& error);

// "mark,closing,...": which entries to keep. False with `error` set.
bool ParseRecords(const std::string& list, day::Selection& selection,
                  std::string& error);
// "A,B" or "AB": which kinds of mark record to keep.
bool ParseKinds(const std::string& list, day::Selection& selection,
                std::string& error);

}  // namespace daycat

#endif  // DAYCAT_COMMAND_LINE_H_
