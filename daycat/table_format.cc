// SPDX-License-Identifier: MIT
// The default output: a heading per file, then one padded line per entry.
#include "entry_text.h"
#include "format_set.h"
#include "text_fields.h"
#include "time_rule.h"

namespace daycat {

namespace {

class TableFormat : public Format {
 public:
  explicit TableFormat(Output& out) : out_(out) {}

  void BeginFile(const std::string& name) override {
    auto& b = out_.buffer();
    if (files_++ > 0) b.push_back('\n');
    const std::string shown = ShownName(name);
    b.append(shown.data(), shown.data() + shown.size());
    b.push_back('\n');
    fmt::format_to(std::back_inserter(b),
                   FMT_COMPILE("{:>12}  {:<12} {:>6} {:>11}  {:<24} {:<4}"
                               " {:>11} {:>11} {:>11} {:>11} {:>11}\n"),
                   "offset", "record", "length", "number", "time", "kind",
                   "value1", "value2", "value3", "value4", "value5");
  }

  void Add(const dayfile::Entry& entry) override {
    {
      LineWriter line(out_.buffer(), kLineRoom);
      line.PutIntRight<12>(entry.offset);
      line.Put("  ");
      // The record column, 12 wide, is as wide as its longest name.
      char* column = line.position();
      line.Put(RecordName(entry.kind));
      line.PadFrom<12>(column);
      line.Put(' ');
      line.PutIntRight<6>(entry.length);
      if (entry.kind == Kind::kMark) {
        const dayfile::MarkRecord mark = dayfile::DecodeMarkRecord(entry.bytes);
        line.Put(' ');
        line.PutIntRight<11>(mark.number);
        PutTime(line, mark.time_ms);
        line.Put(mark.kind);
        line.Put("   ");  // the rest of the kind column
        PutValues(line, mark.values);
      } else if (entry.kind == Kind::kClosing) {
        const dayfile::ClosingRecord closing =
            dayfile::DecodeClosingRecord(entry.bytes);
        line.Put("            ");  // a space and no number
        PutTime(line, closing.time_ms);
        line.Put("    ");  // no kind
        PutValues(line, closing.values);
      } else if (entry.kind == Kind::kIncomplete) {
        line.Put("  (of ");
        line.PutInt(entry.whole_length());
        line.Put(" bytes, at the end)");
      }
      line.Put('\n');
    }
    out_.MaybeFlush();
  }

 private:
  // Two spaces, the time in 24 columns, a space.
  void PutTime(LineWriter& line, std::int64_t time_ms) {
    line.Put("  ");
    char* column = line.position();
    if (time_ms == dayfile::kNoTime) {
      line.Put("(no time)");
    } else {
      line.PutTime(time_ms, times_);
    }
    line.PadFrom<24>(column);
    line.Put(' ');
  }
  template <std::size_t N>
  static void PutValues(LineWriter& line, const std::int32_t (&values)[N]) {
    for (const std::int32_t v : values) {
      line.Put(' ');
      line.PutIntRight<11>(v);
    }
  }

  Output& out_;
  dayfile::TimeFormatter times_;
  int files_ = 0;
};

}  // namespace

std::unique_ptr<Format> MakeTableFormat(Output& out) {
  return std::make_unique<TableFormat>(out);
}

}  // namespace daycat
