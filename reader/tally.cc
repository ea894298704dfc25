// SPDX-License-Identifier: MIT
#include "reader/tally.h"

#include "format/records.h"
#include "reader/time_text.h"

namespace day {

namespace {

std::string TimeOrNone(bool has_time, std::int64_t time_ms) {
  if (!has_time) return "(none)";
  char text[kMaxTimeText];
  return std::string(text, FormatTime(time_ms, text));
}

}  // namespace

std::string SummaryText(std::string_view shown_name, const Tally& tally) {
  std::uint64_t marks = 0;
  std::string by_kind;
  for (const char letter : {kKindA, kKindB, kKindM, kKindT, kKindX}) {
    marks += tally.marks(letter);
    by_kind += (by_kind.empty() ? "" : ", ") + std::string(1, letter) + " " +
               std::to_string(tally.marks(letter));
  }
  std::string text(shown_name);
  text +=
      "\n  mark records:       " + std::to_string(marks) + " (" + by_kind +
      ")\n  closing records:    " + std::to_string(tally.closing) +
      "\n  unrecognised bytes: " + std::to_string(tally.unrecognised_bytes) +
      "\n  incomplete bytes:   " + std::to_string(tally.incomplete_bytes) +
      "\n  first time:         " + TimeOrNone(tally.has_time, tally.first) +
      "\n  last time:          " + TimeOrNone(tally.has_time, tally.last) +
      "\n";
  return text;
}

}  // namespace day
