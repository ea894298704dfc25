// SPDX-License-Identifier: MIT
#include "daycat/command_line.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "format/records.h"

namespace daycat {

namespace {

struct Known {
  std::string name;  // "--json", "-n"
  bool takes_value;
};

void CollectOptions(const CLI::App& app, std::vector<Known>& known) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional()) continue;
    const bool takes_value = option->get_type_size_min() > 0;
    for (const std::string& name : option->get_lnames()) {
      known.push_back({"--" + name, takes_value});
    }
    for (const std::string& name : option->get_snames()) {
      known.push_back({"-" + name, takes_value});
    }
  }
  for (const CLI::App* group : app.get_subcommands({})) {
    CollectOptions(*group, known);
  }
}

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

}  // namespace

std::optional<std::string> FindUnknownOption(int argc, char** argv,
                                             const CLI::App& app) {
  std::vector<Known> known;
  CollectOptions(app, known);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;
    std::string name = arg;
    bool has_value = false;
    if (arg[1] == '-') {
      const auto equals = arg.find('=');
      has_value = equals != std::string::npos;
      name = arg.substr(0, equals);
    } else {
      name = arg.substr(0, 2);  // -n10 and -fn 10 alike
      has_value = arg.size() > 2;
    }
    const auto match =
        std::find_if(known.begin(), known.end(),
                     [&](const Known& k) { return k.name == name; });
    if (match != known.end()) {
      if (match->takes_value && !has_value) ++i;  // its value
      continue;
    }
    if (arg[1] != '-') {
      // Bundled short flags (-fn): each letter must be one.
      bool all_known = true;
      for (std::size_t c = 1; c < arg.size() && all_known; ++c) {
        const std::string letter = std::string("-") + arg[c];
        const auto flag =
            std::find_if(known.begin(), known.end(),
                         [&](const Known& k) { return k.name == letter; });
        if (flag == known.end()) {
          all_known = false;
        } else if (flag->takes_value) {
          if (c + 1 == arg.size()) ++i;  // the value follows
          break;
        }
      }
      if (all_known) continue;
    }
    std::string message = "unknown option '" + name + "'";
    const Known* nearest = nullptr;
    std::size_t best = 0;
    for (const Known& k : known) {
      if (k.name.size() < 3) continue;  // suggest long names only
      const std::size_t distance = EditDistance(name, k.name);
      if (nearest == nullptr || distance < best) {
        nearest = &k;
        best = distance;
      }
    }
    if (nearest != nullptr &&
        best <= std::max<std::size_t>(2, name.size() / 3)) {
      message += "; did you mean '" + nearest->name + "'?";
    }
    return message;
  }
  return std::nullopt;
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

std::string UsageMessage(const CLI::ParseError& error) {
  const std::string what = error.what();
  // "--since: 1 required TEXT missing": an option given without its value.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const auto colon = what.find(':');
    if (colon != std::string::npos && what.rfind("-", 0) == 0) {
      return what.substr(0, colon) + ": needs a value";
    }
  }
  // The modes' group: "Requires at most 1 options be given from [...]".
  if (what.find("Requires at most 1 options") != std::string::npos) {
    return "--csv, --tsv, --json, --short, --summary and --check cannot be "
           "used together";
  }
  return what;
}

void JoinTimeValues(std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--") return;
    const std::string& value = arguments[i + 1];
    if ((arguments[i] == "--since" || arguments[i] == "--until") &&
        value.size() > 1 && value[0] == '-' && value[1] != '-') {
      arguments[i] += "=" + value;
      arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i + 1));
    }
  }
}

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

}  // namespace daycat
