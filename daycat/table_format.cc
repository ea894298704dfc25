// SPDX-License-Identifier: MIT
// The default output: a heading per file, then one padded line per entry.
#include <fmt/compile.h>

#include "daycat/entry_text.h"
#include "daycat/format_set.h"
#include "daycat/text_fields.h"
#include "reader/shown_name.h"
#include "format/time_rule.h"

namespace daycat {

namespace {

class TableFormat : public FormatOf<TableFormat> {
 public:
  explicit TableFormat(Output& out) : out_(out) {}

  void BeginFile(const std::string& name) override {
    auto& b = out_.buffer();
    if (files_++ > 0) b.push_back('\n');
    const std::string shown = day::ShownName(name);
    b.append(shown.data(), shown.data() + shown.size());
    b.push_back('\n');
    fmt::format_to(std::back_inserter(b),
                   FMT_COMPILE("{:>12}  {:<12} {:>6} {:>11}  {:<24} {:<4}"
                               " {:>11} {:>11} {:>11} {:>11} {:>11}\n"),
                   "offset", "record", "length", "number", "time", "kind",
                   "value1", "value2", "value3", "value4", "value5");
  }

  void Add(const day::Entry& entry) {
    Line line(out_.buffer(), kLineRoom);
    char* p = line.begin();
    p = PutIntRight<12>(p, entry.offset);
    p = Put(p, "  ");
    // The record column, 12 wide, is as wide as its longest name.
    p = PadFrom<12>(Put(p, RecordName(entry.type)), p);
    p = Put(p, ' ');
    p = PutIntRight<6>(p, entry.length);
    if (entry.type == EntryType::kMark) {
      const day::MarkRecord mark = day::DecodeMarkRecord(entry.bytes);
      p = Put(p, ' ');
      p = PutIntRight<11>(p, mark.number);
      p = PutTime(p, mark.time_ms);
      p = Put(p, mark.kind);
      p = Put(p, "   ");  // the rest of the kind column
      p = PutValues(p, mark.values);
    } else if (entry.type == EntryType::kClosing) {
      const day::ClosingRecord closing =
          day::DecodeClosingRecord(entry.bytes);
      p = Put(p, "            ");  // a space and no number
      p = PutTime(p, closing.time_ms);
      p = Put(p, "    ");  // no kind
      p = PutValues(p, closing.values);
    } else if (entry.type == EntryType::kIncomplete) {
      p = Put(p, "  (of ");
      p = PutInt(p, entry.whole_length());
      p = Put(p, " bytes, at the end)");
    }
    p = Put(p, '\n');
    line.End(p);
    out_.MaybeFlush();
  }

 private:
  // Two spaces, the time in 24 columns, a space.
  char* PutTime(char* p, std::int64_t time_ms) {
    p = Put(p, "  ");
    char* const column = p;
    if (time_ms == day::kNoTime) {
      p = Put(p, "(no time)");
    } else {
      times_.Set(time_ms);
      p = times_.PutTime(p);
    }
    return Put(PadFrom<24>(p, column), ' ');
  }
  template <std::size_t N>
  static char* PutValues(char* p, const std::int32_t (&values)[N]) {
    for (const std::int32_t v : values) {
      p = Put(p, ' ');
      p = PutIntRight<11>(p, v);
    }
    return p;
  }

  Output& out_;
  TimeTexts times_;
  int files_ = 0;
};

}  // namespace

std::unique_ptr<Format> MakeTableFormat(Output& out) {
  return std::make_unique<TableFormat>(out);
}

}  // namespace daycat
