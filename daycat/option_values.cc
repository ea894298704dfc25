// SPDX-License-Identifier: MIT
#include "daycat/option_values.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "format/records.h"

namespace daycat {

namespace {

// Splits "a,b,c" into its non-empty parts.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> parts;
  std::string part;
  // The added comma closes the last part, which would otherwise be lost. For "a,,b" the parts are
  // a and b, and an empty list or "," gives none.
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
  // Empty text starts out as not a number, since the loop would have nothing to reject.
  bool digits = !text.empty();
  for (const char c : text) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    const auto digit = static_cast<std::size_t>(c - '0');
    // Tested before multiplying, so value can never wrap. If the most were 25, then after the 2 a
    // digit 5 passes, as (25 - 5) / 10 is 2, while a 6 is refused, as (25 - 6) / 10 is 1.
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
  // Written only on success, so a caller's default survives bad text.
  count = value;
  return true;
}

bool ParseThreads(const std::string& text, std::size_t most,
                  std::size_t& threads, std::string& error) {
  std::size_t value = 0;
  std::string not_digits;
  // ParseCount's own message speaks of entries, so it goes to a scratch string and is dropped.
  // With most at 8, "0", "9" and "x" all get the message below.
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
    // Bits are joined with or, so a type named twice counts once.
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
    // Commas are merely skipped, which is why "A,B" and "AB" give the same mask.
    if (c == ',') continue;
    if (!day::IsKindLetter(c)) {
      error =
          std::string("'") + c + "' is not a kind; expected A, B, M, T or X";
      return false;
    }
    mask |= day::Selection::LetterBit(c);
  }
  // Reached with no bit set when the list is empty or holds only commas.
  if (mask == 0) {
    error = "expected kind letters (A, B, M, T, X)";
    return false;
  }
  selection.SetKinds(mask);
  return true;
}

bool ParseBy(const std::string& list, bool& by_kind, bool& by_host,
             std::string& error) {
  // Cleared before the list is read, so unlike the selections above, these two change even when
  // parsing fails. A lone "none" simply leaves both false, whereas "none,kind" is refused.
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
