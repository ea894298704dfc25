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
    PadForShortCopy(file_field_);
  }

  void Add(const dayfile::Entry& entry) override {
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
      if (entry.kind == Kind::kMark) {
        const dayfile::MarkRecord mark = dayfile::DecodeMarkRecord(entry.bytes);
        line.PutInt(mark.number);
        line.Put(',');
        PutTimes(line, mark.time_ms);
        line.Put(mark.kind);
        PutValues(line, mark.values);
        line.Put(",\r\n");  // no value5
      } else if (entry.kind == Kind::kClosing) {
        const dayfile::ClosingRecord closing =
            dayfile::DecodeClosingRecord(entry.bytes);
        line.Put(',');  // no number
        PutTimes(line, closing.time_ms);
        PutValues(line, closing.values);  // no kind
        line.Put("\r\n");
      } else {
        line.Put(",,,,,,,,\r\n");
      }
    }
    out_.MaybeFlush();
  }

 private:
  // "time_ms,time,"
  void PutTimes(LineWriter& line, std::int64_t time_ms) {
    line.PutMillis(time_ms, millis_);
    line.Put(',');
    line.PutTime(time_ms, times_);
    line.Put(',');
  }
  // ",value1,value2,..."
  template <std::size_t N>
  static void PutValues(LineWriter& line, const std::int32_t (&values)[N]) {
    for (const std::int32_t v : values) {
      line.Put(',');
      line.PutInt(v);
    }
  }

  Output& out_;
  MillisText millis_;
  dayfile::TimeFormatter times_;
  fmt::memory_buffer file_field_;  // quoted once per file
};

}  // namespace

std::unique_ptr<Format> MakeCsvFormat(Output& out, bool header) {
  return std::make_unique<CsvFormat>(out, header);
}

}  // namespace daycat
