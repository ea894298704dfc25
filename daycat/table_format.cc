// SPDX-License-Identifier: MIT
// The default output: a heading per file, then one padded line per entry.
#include "entry_text.h"
#include "format_set.h"
#include "text_fields.h"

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
    const Decoded d(entry);
    {
      LineWriter line(out_.buffer(), kLineRoom);
      line.PutIntRight<12>(entry.offset);
      line.Put("  ");
      line.PutLeft(RecordName(entry.kind), 12);
      line.Put(' ');
      line.PutIntRight<6>(entry.length);
      if (entry.kind == Kind::kIncomplete) {
        line.Put("  (of ");
        line.PutInt(entry.whole_length());
        line.Put(" bytes, at the end)");
      } else if (d.is_record()) {
        line.Put(' ');
        if (entry.kind == Kind::kMark) {
          line.PutIntRight<11>(d.mark.number);
        } else {
          line.Pad(11, 0);
        }
        line.Put("  ");
        char time[dayfile::kMaxTimeText];
        const std::size_t size = times_.Format(d.time(), time);
        line.PutLeft(size ? fmt::string_view(time, size) : "(no time)", 24);
        line.Put(' ');
        line.PutLeft(entry.kind == Kind::kMark
                         ? fmt::string_view(&d.mark.kind, 1)
                         : fmt::string_view(),
                     4);
        for (int i = 0; i < d.value_count(); ++i) {
          line.Put(' ');
          line.PutIntRight<11>(d.values()[i]);
        }
      }
      line.Put('\n');
    }
    out_.MaybeFlush();
  }

 private:
  Output& out_;
  dayfile::TimeFormatter times_;
  int files_ = 0;
};

}  // namespace

std::unique_ptr<Format> MakeTableFormat(Output& out) {
  return std::make_unique<TableFormat>(out);
}

}  // namespace daycat
