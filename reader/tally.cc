// SPDX-License-Identifier: MIT
#include "reader/tally.h"

#include "format/records.h"
#include "reader/shown_name.h"
#include "reader/time_text.h"

namespace day {

namespace {

// The flag decides, not the value: a tally that met no time still holds 0 in `first` and `last`,
// which would otherwise print as a real time.
std::string TimeOrNone(bool has_time, std::int64_t time_ms) {
  if (!has_time) return "(none)";
  char text[kMaxTimeText];
  return std::string(text, FormatTime(time_ms, text));
}

std::string FilesText(std::size_t files) {
  return "total of " + std::to_string(files) +
         (files == 1 ? " file" : " files");
}

}  // namespace

// Files must be added in reading order, because Merge takes the last time from the newest tally
// that has one.
void SummaryTotals::Add(const std::string& host, const Tally& tally) {
  all_.tally.Merge(tally);
  ++all_.files;
  // A host that comes back joins its earlier total: h1, h2, h1 gives h1 two files and h2 one.
  auto total = hosts_.begin();
  while (total != hosts_.end() && total->host != host) ++total;
  // Growing the vector can invalidate `total`, so it is taken anew from insert.
  if (total == hosts_.end()) total = hosts_.insert(total, Total{host, {}, 0});
  total->tally.Merge(tally);
  ++total->files;
}

std::string SummaryTotals::Text() const {
  std::string text;
  // With a single host, its total would only repeat the overall one below.
  if (hosts_.size() > 1) {
    for (const Total& total : hosts_) {
      const std::string name =
          total.host.empty() ? "no host" : ShownName(total.host);
      text += SummaryText(name + ": " + FilesText(total.files), total.tally);
    }
  }
  if (all_.files > 1) text += SummaryText(FilesText(all_.files), all_.tally);
  return text;
}

std::string SummaryText(std::string_view shown_name, const Tally& tally) {
  std::uint64_t marks = 0;
  std::string by_kind;
  // The sum covers just the kinds listed, so it agrees with the counts in parentheses, zeros
  // included.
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
