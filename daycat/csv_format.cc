// SPDX-License-Identifier: MIT
// CSV (RFC 4180): a header line, then one line per entry with every column;
// the fields an entry does not have are empty.
#include "daycat/entry_text.h"
#include "daycat/format_set.h"
#include "daycat/text_fields.h"

namespace daycat {

namespace {

class CsvFormat : public FormatOf<CsvFormat> {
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

  void Add(const day::Entry& entry) {
    Line line(out_.buffer(), file_field_.size() + kLineRoom);
    char* p = line.begin();
    p = Put(p, file_field_);
    p = Put(p, ',');
    p = PutInt(p, entry.offset);
    p = Put(p, ',');
    p = Put(p, RecordName(entry.type));
    p = Put(p, ',');
    p = PutInt(p, entry.length);
    p = Put(p, ',');
    if (entry.type == EntryType::kMark) {
      const day::MarkRecord mark = day::DecodeMarkRecord(entry.bytes);
      p = PutInt(p, mark.number);
      p = Put(p, ',');
      p = PutTimes(p, mark.time_ms);
      p = Put(p, mark.kind);
      p = PutValues(p, mark.values);
      p = Put(p, ",\r\n");  // no value5
    } else if (entry.type == EntryType::kClosing) {
      const day::ClosingRecord closing = day::DecodeClosingRecord(entry.bytes);
      p = Put(p, ',');  // no number
      p = PutTimes(p, closing.time_ms);
      p = PutValues(p, closing.values);  // no kind
      p = Put(p, "\r\n");
    } else {
      p = Put(p, ",,,,,,,,\r\n");
    }
    line.End(p);
    out_.MaybeFlush();
  }

 private:
  // "time_ms,time,"
  char* PutTimes(char* p, std::int64_t time_ms) {
    times_.Set(time_ms);
    p = times_.PutMillis(p);
    p = Put(p, ',');
    p = times_.PutTime(p);
    return Put(p, ',');
  }
  // ",value1,value2,..."
  template <std::size_t N>
  static char* PutValues(char* p, const std::int32_t (&values)[N]) {
    for (const std::int32_t v : values) {
      p = Put(p, ',');
      p = PutInt(p, v);
    }
    return p;
  }

  Output& out_;
  TimeFieldCache times_;
  fmt::memory_buffer file_field_;  // quoted once per file
};

}  // namespace

std::unique_ptr<Format> MakeCsvFormat(Output& out, bool header) {
  return std::make_unique<CsvFormat>(out, header);
}

}  // namespace daycat
