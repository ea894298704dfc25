// SPDX-License-Identifier: MIT
// --short: one line per entry, time first, as log tools read lines: the
// time, FILE:OFFSET ("[HOST] FILE:OFFSET" where the files are of more than
// one host), the record type, then a mark's kind and values or a
// closing record's values, or how long a damaged run is. A damaged run has
// no time of its own and carries the time of the record before it in its
// file; a record with no time, and damage before any time, show "-".
#include <vector>

#include "daycat/entry_text.h"
#include "daycat/format_set.h"
#include "format/time_rule.h"
#include "reader/shown_name.h"

namespace daycat {

namespace {

class ShortFormat : public FormatOf<ShortFormat> {
 public:
  ShortFormat(Output& out, bool hosts_differ)
      : out_(out), hosts_differ_(hosts_differ) {}

  void BeginFile(const std::string& name) override {
    where_.clear();
    where_.push_back(' ');
    if (hosts_differ_) {
      const std::string host = day::ShownName(host_);
      where_.push_back('[');
      where_.append(host.data(), host.data() + host.size());
      where_.push_back(']');
      where_.push_back(' ');
    }
    const std::string shown = day::ShownName(name);
    where_.append(shown.data(), shown.data() + shown.size());
    where_.push_back(':');
    PadForShortCopy(where_);
    last_time_ = day::kNoTime;
    before_unknown_ = false;
    held_.clear();
    holes_.clear();
  }

  // Until its first record with a time, a later part does not know the
  // time its damage carries: those lines are held, a hole where the time
  // goes, for the whole read's format to fill in order.
  void BeginLaterPart() override { before_unknown_ = true; }

  void Absorb(Format& part) override {
    Format::Absorb(part);
    ShortFormat& shown = static_cast<ShortFormat&>(part);
    if (shown.held_.size() > 0) {
      char time[day::kMaxTimeText + kShortCopy];
      const std::size_t size =
          static_cast<std::size_t>(PutCarriedTime(time) - time);
      fmt::memory_buffer& out = out_.buffer();
      const char* held = shown.held_.data();
      std::size_t from = 0;
      for (const std::size_t hole : shown.holes_) {
        out.append(held + from, held + hole);
        out.append(time, time + size);
        from = hole;
      }
      out.append(held + from, held + shown.held_.size());
      out_.MaybeFlush();
    }
    if (shown.last_time_ != day::kNoTime) {
      last_time_ = shown.last_time_;
      times_.Set(last_time_);
    }
  }

  void Add(const day::Entry& entry) {
    fmt::memory_buffer& buffer = before_unknown_ ? held_ : out_.buffer();
    Line line(buffer, where_.size() + kLineRoom);
    char* p = line.begin();
    if (entry.type == EntryType::kMark) {
      const day::MarkRecord m = day::DecodeMarkRecord(entry.bytes);
      p = PutWhere(PutTime(p, m.time_ms), entry);
      p = Put(Put(p, ' '), m.kind);
      p = PutValues(p, m.values);
    } else if (entry.type == EntryType::kClosing) {
      const day::ClosingRecord c = day::DecodeClosingRecord(entry.bytes);
      p = PutValues(PutWhere(PutTime(p, c.time_ms), entry), c.values);
    } else {
      if (before_unknown_) {
        holes_.push_back(static_cast<std::size_t>(p - buffer.data()));
      } else {
        p = PutCarriedTime(p);
      }
      p = Put(PutWhere(p, entry), ' ');
      p = PutInt(p, entry.length);
      if (entry.type == EntryType::kIncomplete) {
        p = PutInt(Put(p, " of "), entry.whole_length());
      }
      p = Put(p, " bytes");
    }
    line.End(Put(p, '\n'));
    out_.MaybeFlush();
  }

 private:
  // A record's time; a record with no time changes nothing that damage
  // after it carries.
  char* PutTime(char* p, std::int64_t time_ms) {
    if (time_ms == day::kNoTime) return Put(p, '-');
    last_time_ = time_ms;
    before_unknown_ = false;
    times_.Set(time_ms);
    return times_.PutTime(p);
  }

  // The time of the last record with one, which times_ holds.
  char* PutCarriedTime(char* p) const {
    if (last_time_ == day::kNoTime) return Put(p, '-');
    return times_.PutTime(p);
  }

  // " FILE:OFFSET record"
  char* PutWhere(char* p, const day::Entry& entry) const {
    p = PutInt(Put(p, where_), entry.offset);
    return Put(Put(p, ' '), RecordName(entry.type));
  }

  template <std::size_t N>
  static char* PutValues(char* p, const std::int32_t (&values)[N]) {
    return day::PutSignedRow(p, values,
                             [](char* q, std::size_t) { return Put(q, ' '); });
  }

  Output& out_;
  const bool hosts_differ_;
  fmt::memory_buffer where_;  // " [HOST] FILE:", once per file
  TimeFieldCache times_;
  std::int64_t last_time_ = day::kNoTime;
  // A later part's lines before its first time, and where in them the
  // carried time goes.
  bool before_unknown_ = false;
  fmt::memory_buffer held_;
  std::vector<std::size_t> holes_;
};

}  // namespace

std::unique_ptr<Format> MakeShortFormat(Output& out, bool hosts_differ) {
  return std::make_unique<ShortFormat>(out, hosts_differ);
}

}  // namespace daycat
