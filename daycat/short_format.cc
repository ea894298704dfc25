// SPDX-License-Identifier: MIT
// --short: one line per entry, time first, as log tools read lines: the
// time, FILE:OFFSET, the record type, then a mark's kind and values or a
// closing record's values, or how long a damaged run is. A damaged run has
// no time of its own and carries the time of the record before it in its
// file; a record with no time, and damage before any time, show "-".
#include <fmt/format.h>

#include "daycat/entry_text.h"
#include "daycat/format_set.h"
#include "format/time_rule.h"
#include "reader/shown_name.h"
#include "reader/time_text.h"

namespace daycat {

namespace {

class ShortFormat : public FormatOf<ShortFormat> {
 public:
  explicit ShortFormat(Output& out) : out_(out) {}

  void BeginFile(const std::string& name) override {
    name_ = day::ShownName(name);
    last_time_ = day::kNoTime;
  }

  // Damage shows the time of the record before it, which may lie in the
  // part before.
  bool ShowsInParts() const override { return false; }

  void Add(const day::Entry& entry) {
    auto it = std::back_inserter(out_.buffer());
    const RecordNameText& record = RecordName(entry.type);
    const fmt::string_view type(record.text, record.size);
    if (entry.type == EntryType::kMark) {
      const day::MarkRecord m = day::DecodeMarkRecord(entry.bytes);
      PutTime(m.time_ms, it);
      fmt::format_to(it, " {}:{} {} {} {} {} {} {}\n", name_, entry.offset,
                     type, m.kind, m.values[0], m.values[1], m.values[2],
                     m.values[3]);
    } else if (entry.type == EntryType::kClosing) {
      const day::ClosingRecord c = day::DecodeClosingRecord(entry.bytes);
      PutTime(c.time_ms, it);
      fmt::format_to(it, " {}:{} {} {} {} {} {} {}\n", name_, entry.offset,
                     type, c.values[0], c.values[1], c.values[2], c.values[3],
                     c.values[4]);
    } else {
      const std::int64_t before = last_time_;
      PutTime(before, it);
      last_time_ = before;
      if (entry.type == EntryType::kIncomplete) {
        fmt::format_to(it, " {}:{} {} {} of {} bytes\n", name_, entry.offset,
                       type, entry.length, entry.whole_length());
      } else {
        fmt::format_to(it, " {}:{} {} {} bytes\n", name_, entry.offset, type,
                       entry.length);
      }
    }
    out_.MaybeFlush();
  }

 private:
  template <typename It>
  void PutTime(std::int64_t time_ms, It& it) {
    if (time_ms == day::kNoTime) {
      *it++ = '-';
      return;
    }
    last_time_ = time_ms;
    char text[day::kMaxTimeText];
    const std::size_t size = day::FormatTime(time_ms, text);
    for (std::size_t i = 0; i < size; ++i) *it++ = text[i];
  }

  Output& out_;
  std::string name_;
  std::int64_t last_time_ = day::kNoTime;
};

}  // namespace

std::unique_ptr<Format> MakeShortFormat(Output& out) {
  return std::make_unique<ShortFormat>(out);
}

}  // namespace daycat
