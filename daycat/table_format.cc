// SPDX-License-Identifier: MIT
// The default output: a heading per file, then one padded line per entry.
#include <fmt/compile.h>

#include "daycat/entry_text.h"
#include "daycat/format_set.h"
#include "daycat/text_fields.h"
#include "format/time_rule.h"
#include "reader/shown_name.h"

namespace daycat {

namespace {

// The columns' widths, for the heading and for every line alike: the
// record column as wide as "unrecognised", a number as -2147483648.
constexpr std::size_t kOffsetWidth = 12;
constexpr std::size_t kRecordWidth = 12;
constexpr std::size_t kLengthWidth = 6;
constexpr std::size_t kNumberWidth = 11;
constexpr std::size_t kTimeWidth = 24;
constexpr std::size_t kKindWidth = 4;
constexpr std::size_t kValueWidth = 11;
// Used by the heading alone: a line writes as many values as its record has, so this must not fall
// below the longest values array.
constexpr std::size_t kValueColumns = 5;

// BeginFile writes the heading and Add one line per entry, each spelling out the same widths and
// gaps on its own, so a column changed in one must be changed in the other.
class TableFormat : public FormatOf<TableFormat> {
 public:
  TableFormat(Output& out, bool header, bool hosts_differ)
      : out_(out), header_(header), hosts_differ_(hosts_differ) {}

  void BeginFile(const std::string& name) override {
    // --no-header: the lines alone, as grep and sort want them.
    if (!header_) return;
    auto& b = out_.buffer();
    // A blank line parts one file's block from the next, with none before the first heading.
    if (files_++ > 0) b.push_back('\n');
    std::string shown = day::ShownName(name);
    if (hosts_differ_) shown = NameWithHost(shown);
    b.append(shown.data(), shown.data() + shown.size());
    b.push_back('\n');
    // Each pair of braces takes a text and then its width. The gaps are those Add writes: two
    // spaces after the offset and before the time, one elsewhere.
    auto it = fmt::format_to(
        std::back_inserter(b),
        FMT_COMPILE("{:>{}}  {:<{}} {:>{}} {:>{}}  {:<{}} {:<{}}"), "offset",
        kOffsetWidth, "record", kRecordWidth, "length", kLengthWidth, "number",
        kNumberWidth, "time", kTimeWidth, "kind", kKindWidth);
    for (std::size_t i = 1; i <= kValueColumns; ++i) {
      it = fmt::format_to(it, FMT_COMPILE(" {:>{}}"),
                          "value" + std::to_string(i), kValueWidth);
    }
    b.push_back('\n');
  }

  void Add(const day::Entry& entry) {
    Line line(out_.buffer(), kLineRoom);
    char* p = line.begin();
    p = PutIntRight<kOffsetWidth>(p, entry.offset);
    p = Put(p, "  ");
    // The second argument is still the column's start, as p is assigned only after the call; the
    // padding is measured from there.
    p = PadFrom<kRecordWidth>(Put(p, RecordName(entry.type)), p);
    p = Put(p, ' ');
    p = PutIntRight<kLengthWidth>(p, entry.length);
    // An entry of a type not named in these branches ends after its length.
    if (entry.type == EntryType::kMark) {
      const day::MarkRecord mark = day::DecodeMarkRecord(entry.bytes);
      p = Put(p, ' ');
      p = PutIntRight<kNumberWidth>(p, mark.number);
      p = PutTime(p, mark.time_ms);
      p = PadFrom<kKindWidth>(Put(p, mark.kind), p);
      p = PutValues(p, mark.values);
    } else if (entry.type == EntryType::kClosing) {
      const day::ClosingRecord closing = day::DecodeClosingRecord(entry.bytes);
      p = Put(p, ' ');
      // Start and end are the same, so the whole column is blank and the time stays under its
      // heading.
      p = PadFrom<kNumberWidth>(p, p);  // no number
      p = PutTime(p, closing.time_ms);
      p = PadFrom<kKindWidth>(p, p);  // no kind
      p = PutValues(p, closing.values);
    } else if (entry.type == EntryType::kIncomplete) {
      // The length column already holds the bytes present: 10 bytes of a 40-byte record read "10
      // (of 40 bytes, at the end)".
      p = Put(p, "  (of ");
      p = PutInt(p, entry.whole_length());
      p = Put(p, " bytes, at the end)");
    }
    p = Put(p, '\n');
    line.End(p);
    out_.MaybeFlush();
  }

 private:
  // Two spaces, the time in its column, a space.
  char* PutTime(char* p, std::int64_t time_ms) {
    p = Put(p, "  ");
    char* const column = p;
    if (time_ms == day::kNoTime) {
      // These 9 characters get 15 spaces below to fill the 24 of the column.
      p = Put(p, "(no time)");
    } else {
      // Set comes first, as PutTime is given no time and writes the one times_ holds.
      times_.Set(time_ms);
      p = times_.PutTime(p);
    }
    return Put(PadFrom<kTimeWidth>(p, column), ' ');
  }
  // N comes from the array passed, so marks and closing records may differ in how many values they
  // have.
  template <std::size_t N>
  static char* PutValues(char* p, const std::int32_t (&values)[N]) {
    for (const std::int32_t v : values) {
      p = Put(p, ' ');
      p = PutIntRight<kValueWidth>(p, v);
    }
    return p;
  }

  // Held by reference, so it must outlive the format.
  Output& out_;
  TimeFieldCache times_;
  bool header_;
  bool hosts_differ_;
  // Headings written so far; stays 0 without header_.
  int files_ = 0;
};

}  // namespace

std::unique_ptr<Format> MakeTableFormat(Output& out, bool header,
                                        bool hosts_differ) {
  return std::make_unique<TableFormat>(out, header, hosts_differ);
}

}  // namespace daycat
