// SPDX-License-Identifier: MIT
#include "reader/sources.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "reader/input.h"

namespace day {

namespace {

bool IsSeparator(char c) {
  return c != '\0' && std::strchr(kPathSeparators, c) != nullptr;
}

// The bytes of the UTF-8 character at `at` (1 for a byte that begins none).
std::size_t CharLength(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size() ||
        (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
      return 1;
    }
  }
  return length;
}

// The character at `at` as a number, and its length in bytes.
std::uint32_t CharAt(const std::string& text, std::size_t at,
                     std::size_t& length) {
  length = CharLength(text, at);
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead;
  std::uint32_t code = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
  }
  return code;
}

// Where the set that opens at `open` ('[') closes, or npos: a ']' right
// after the opening (or its '!' or '^') is one of the set.
std::size_t SetEnd(const std::string& pattern, std::size_t open) {
  std::size_t at = open + 1;
  if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) ++at;
  if (at < pattern.size() && pattern[at] == ']') ++at;
  return pattern.find(']', at);
}

// Whether the set [open, close] takes the character `c`.
bool SetTakes(const std::string& pattern, std::size_t open, std::size_t close,
              std::uint32_t c) {
  std::size_t at = open + 1;
  const bool outside = pattern[at] == '!' || pattern[at] == '^';
  if (outside) ++at;
  bool in = false;
  while (at < close) {
    std::size_t length = 0;
    const std::uint32_t low = CharAt(pattern, at, length);
    at += length;
    std::uint32_t high = low;
    if (at + 1 < close && pattern[at] == '-') {
      high = CharAt(pattern, at + 1, length);
      at += 1 + length;
    }
    if (low <= c && c <= high) in = true;
  }
  return in != outside;
}

// Whether the pattern at `p` takes the character of `name` at `n`, and if
// so where each goes on.
bool MatchOne(const std::string& pattern, std::size_t& p,
              const std::string& name, std::size_t& n) {
  const char c = pattern[p];
  if (c == '?') {
    ++p;
    n += CharLength(name, n);
    return true;
  }
  if (c == '[') {
    const std::size_t close = SetEnd(pattern, p);
    if (close != std::string::npos) {
      std::size_t length = 0;
      if (!SetTakes(pattern, p, close, CharAt(name, n, length))) return false;
      p = close + 1;
      n += length;
      return true;
    }
  }
  if (c != name[n]) return false;
  ++p;
  ++n;
  return true;
}

// A step of the walk through a pattern's components: a path matched so far,
// or a folder that could not be listed, said in its place.
struct Step {
  std::string path;
  Status status;
};

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : JoinPath(dir, name);
}

// The paths that match `components` below `prefix` ("" the current
// folder), in name order at each level.
std::vector<Step> Walk(const std::string& prefix,
                       const std::vector<std::string>& components) {
  std::vector<Step> steps{{prefix, Status()}};
  std::vector<std::string> names;
  for (const std::string& component : components) {
    std::vector<Step> next;
    for (Step& step : steps) {
      if (!step.status.ok()) {
        next.push_back(std::move(step));
        continue;
      }
      if (!HoldsPattern(component)) {
        next.push_back({Join(step.path, component), Status()});
        continue;
      }
      const Status status =
          ListNames(step.path.empty() ? "." : step.path, names);
      if (!status.ok()) {
        // A path that is no folder simply matches nothing below it.
        if (status.code() != ENOENT && status.code() != ENOTDIR) {
          next.push_back({step.path, status});
        }
        continue;
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        if (MatchesPattern(component, name)) {
          next.push_back({Join(step.path, name), Status()});
        }
      }
    }
    steps = std::move(next);
  }
  return steps;
}

// A folder's day files, its error, or (`said`) that it holds none.
void AddFolder(const std::string& dir, bool said, std::vector<Source>& out) {
  std::vector<std::string> paths;
  const Status status = ListDayFiles(dir, paths);
  if (!status.ok()) {
    out.emplace_back(dir, status);
  } else if (paths.empty()) {
    // Said, not passed over: a folder given by mistake reads as nothing.
    if (said) out.emplace_back(dir, Status(ENOENT, "no day files"));
  } else {
    for (std::string& path : paths) {
      std::string host = HostOf(path);
      out.emplace_back(std::move(path), Status(), std::move(host));
    }
  }
}

void AddPattern(const std::string& input, std::vector<Source>& out) {
  // The components up to the first that holds a pattern are taken as
  // written (a drive, the root, "..").
  std::vector<std::string> components;
  std::string prefix;
  bool patterned = false;
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t end = at;
    while (end < input.size() && !IsSeparator(input[end])) ++end;
    std::string component = input.substr(at, end - at);
    if (!patterned && HoldsPattern(component)) {
      patterned = true;
      prefix = input.substr(0, at);
    }
    if (patterned && !component.empty()) {
      components.push_back(std::move(component));
    }
    at = end;
    while (at < input.size() && IsSeparator(input[at])) ++at;
  }
  const bool folders_only = IsSeparator(input.back());
  const std::size_t before = out.size();
  for (const Step& step : Walk(prefix, components)) {
    if (!step.status.ok()) {
      out.emplace_back(step.path, step.status);
    } else if (IsDirectory(step.path)) {
      AddFolder(step.path, false, out);
    } else if (!folders_only && Exists(step.path)) {
      std::string host = HostOf(step.path);
      out.emplace_back(step.path, Status(), std::move(host));
    }
  }
  if (out.size() == before) {
    out.emplace_back(input, Status(ENOENT, "no day files"));
  }
}

bool IsAbsolute(const std::string& path) {
  if (!path.empty() && IsSeparator(path[0])) return true;
  // A drive, where ':' is no name's character.
  return std::strchr(kPathSeparators, '\\') != nullptr && path.size() >= 2 &&
         path[1] == ':';
}

// The last component of `path` once "." and ".." are taken out ("" for a
// root or a drive); `climbs` says whether a ".." went above its start.
std::string LastComponent(const std::string& path, bool& climbs) {
  std::vector<std::string> kept;
  climbs = false;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string component = path.substr(at, end - at);
    if (component == "..") {
      if (kept.empty()) climbs = true;
      if (!kept.empty()) kept.pop_back();
    } else if (!component.empty() && component != ".") {
      kept.push_back(std::move(component));
    }
    at = end + 1;
  }
  if (kept.empty() ||
      (kept.size() == 1 && IsAbsolute(path) && kept[0].back() == ':')) {
    return std::string();
  }
  return kept.back();
}

}  // namespace

bool HoldsPattern(const std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '*' || name[i] == '?') return true;
    if (name[i] == '[' && SetEnd(name, i) != std::string::npos) return true;
  }
  return false;
}

bool MatchesPattern(const std::string& pattern, const std::string& name) {
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.'))
    return false;
  // After a '*' fails further on, it takes one character more and the rest
  // is tried again from there.
  std::size_t p = 0, n = 0;
  std::size_t star = std::string::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_n = n;
      continue;
    }
    if (p < pattern.size() && MatchOne(pattern, p, name, n)) continue;
    if (star == std::string::npos) return false;
    star_n += CharLength(name, star_n);
    p = star;
    n = star_n;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string HostOf(const std::string& path) {
  if (path == "-") return std::string();
  const std::string folder = FolderOf(path);
  bool climbs = false;
  const std::string host = LastComponent(folder, climbs);
  if (IsAbsolute(folder) || (!host.empty() && !climbs)) return host;
  // "." or a climb out of it: the folder it stands for, from the current one.
  return LastComponent(JoinPath(CurrentFolder(), folder), climbs);
}

void ExpandSource(const std::string& input, std::vector<Source>& sources) {
  if (input == "-") {
    sources.emplace_back(input, Status());
  } else if (IsDirectory(input)) {
    AddFolder(input, true, sources);
  } else if (!input.empty() && HoldsPattern(input) && !Exists(input)) {
    AddPattern(input, sources);
  } else {
    sources.emplace_back(input, Status(), HostOf(input));
  }
}

std::vector<Source> ExpandSources(const std::vector<std::string>& inputs) {
  std::vector<Source> sources;
  for (const std::string& input : inputs) ExpandSource(input, sources);
  return sources;
}

}  // namespace day
