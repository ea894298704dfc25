// SPDX-License-Identifier: MIT
// CSV (RFC 4180): a header line, then one line per entry with every column;
// the fields an entry does not have are empty.
#include "entry_text.h"
#include "format_set.h"
#include "text_fields.h"

namespace daycat {

namespace {

class CsvFormat : public Format {
 public:
  CsvFormat(Output& out, bool header) : out_(out) {
    if (header) {
      constexpr fmt::string_view kHeader =
          "file,offset,record,length,number,time_ms,time,kind,"
          "value1,value2,value3,value4,value5\r\n";
      out_.buffer().append(kHeader.begin(), kHeader.end());
    }
  }

  void BeginFile(const std::string& name) override {
    file_field_.clear();
    AppendCsvField(file_field_, name);
  }

  void Add(const dayfile::Entry& entry) override {
    const Decoded d(entry);
    {
      LineWriter line(out_.buffer(), file_field_.size() + kLineRoom);
      line.Put(file_field_);
      line.Put(',');
      line.PutInt(entry.offset);
      line.Put(',');
      line.Put(RecordName(entry.kind));
      line.Put(',');
      line.PutInt(entry.length);
      line.Put(',');
      if (!d.is_record()) {
        line.Put(",,,,,,,,\r\n");
      } else {
        if (entry.kind == Kind::kMark) line.PutInt(d.mark.number);
        line.Put(',');
        line.PutInt(d.time());
        line.Put(',');
        line.PutTime(d.time(), times_);
        line.Put(',');
        if (entry.kind == Kind::kMark) line.Put(d.mark.kind);
        for (int i = 0; i < d.value_count(); ++i) {
          line.Put(',');
          line.PutInt(d.values()[i]);
        }
        line.Put(entry.kind == Kind::kMark ? ",\r\n" : "\r\n");
      }
    }
    out_.MaybeFlush();
  }

 private:
  Output& out_;
  dayfile::TimeFormatter times_;
  fmt::memory_buffer file_field_;  // quoted once per file
};

}  // namespace

std::unique_ptr<Format> MakeCsvFormat(Output& out, bool header) {
  return std::make_unique<CsvFormat>(out, header);
}

}  // namespace daycat
