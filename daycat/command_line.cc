// SPDX-License-Identifier: MIT
// A table and a loop rather than an option library: daycat's messages are
// its own, the same on every platform (no "/option" forms on Windows), and
// a value that begins with '-' ("--since -1h") is simply the value.
#include "daycat/command_line.h"

#include <algorithm>
#include <string>
#include <vector>

#include "daycat/option_table.h"

namespace daycat {

namespace {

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

}  // namespace daycat
