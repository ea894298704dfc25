// SPDX-License-Identifier: MIT
// CSV (RFC 4180) and TSV: a header line, then one line per entry with
// every column; the fields an entry does not have are empty. CSV ends its
// lines in CR LF and quotes a file name as RFC 4180 says; TSV, for awk and
// cut, ends them in LF and shows a file name as the table does, so that no
// tab or line break of a name reaches a line.
#include <cstring>

#include "daycat/entry_text.h"
#include "daycat/format_set.h"
#include "daycat/text_fields.h"
#include "reader/shown_name.h"

namespace daycat {

namespace {

struct Csv {
  static constexpr char kSeparator = ',';
  static constexpr const char kEnd[] = "\r\n";
  static void AppendName(fmt::memory_buffer& out, const std::string& name) {
    AppendCsvField(out, name);
  }
};

struct Tsv {
  static constexpr char kSeparator = '\t';
  static constexpr const char kEnd[] = "\n";
  static void AppendName(fmt::memory_buffer& out, const std::string& name) {
    const std::string shown = day::ShownName(name);
    out.append(shown.data(), shown.data() + shown.size());
  }
};

template <typename Dialect>
class DelimitedFormat : public FormatOf<DelimitedFormat<Dialect>> {
 public:
  DelimitedFormat(Output& out, bool header, bool host)
      : out_(out), host_field_(host) {
    if (header) {
      static constexpr const char* kColumns[] = {
          "file", "offset", "record", "length", "number", "time_ms", "time",
          "kind", "value1", "value2", "value3", "value4", "value5"};
      std::string line;
      for (const char* column : kColumns) {
        if (!line.empty()) line += Dialect::kSeparator;
        line += column;
        if (host && std::strcmp(column, "file") == 0) {
          line += Dialect::kSeparator;
          line += "host";
        }
      }
      line += Dialect::kEnd;
      out_.buffer().append(line.data(), line.data() + line.size());
    }
  }

  void BeginFile(const std::string& name) override {
    file_field_.clear();
    Dialect::AppendName(file_field_, name);
    if (host_field_) {
      // The host goes with the file, made once per file.
      file_field_.push_back(Dialect::kSeparator);
      Dialect::AppendName(file_field_, this->host_);
    }
    PadForShortCopy(file_field_);
  }

  void Add(const day::Entry& entry) {
    constexpr char kSep = Dialect::kSeparator;
    Line line(out_.buffer(), file_field_.size() + kLineRoom);
    char* p = line.begin();
    p = Put(p, file_field_);
    p = Put(p, kSep);
    p = PutInt(p, entry.offset);
    p = Put(p, kSep);
    p = Put(p, RecordName(entry.type));
    p = Put(p, kSep);
    p = PutInt(p, entry.length);
    p = Put(p, kSep);
    if (entry.type == EntryType::kMark) {
      const day::MarkRecord mark = day::DecodeMarkRecord(entry.bytes);
      p = PutInt(p, mark.number);
      p = Put(p, kSep);
      p = PutTimes(p, mark.time_ms);
      p = Put(p, mark.kind);
      p = PutValues(p, mark.values);
      p = Put(p, kSep);  // no value5
    } else if (entry.type == EntryType::kClosing) {
      const day::ClosingRecord closing = day::DecodeClosingRecord(entry.bytes);
      p = Put(p, kSep);  // no number
      p = PutTimes(p, closing.time_ms);
      p = PutValues(p, closing.values);  // no kind
    } else {
      for (int i = 0; i < 8; ++i) p = Put(p, kSep);
    }
    p = Put(p, Dialect::kEnd);
    line.End(p);
    out_.MaybeFlush();
  }

 private:
  // "time_ms,time,"
  char* PutTimes(char* p, std::int64_t time_ms) {
    times_.Set(time_ms);
    p = times_.PutMillis(p);
    p = Put(p, Dialect::kSeparator);
    p = times_.PutTime(p);
    return Put(p, Dialect::kSeparator);
  }
  // ",value1,value2,..."
  template <std::size_t N>
  static char* PutValues(char* p, const std::int32_t (&values)[N]) {
    return day::PutSignedRow(p, values, [](char* q, std::size_t) {
      return Put(q, Dialect::kSeparator);
    });
  }

  Output& out_;
  TimeFieldCache times_;
  fmt::memory_buffer file_field_;  // quoted once per file
  bool host_field_;                // --host
};

}  // namespace

std::unique_ptr<Format> MakeCsvFormat(Output& out, bool header, bool host) {
  return std::make_unique<DelimitedFormat<Csv>>(out, header, host);
}

std::unique_ptr<Format> MakeTsvFormat(Output& out, bool header, bool host) {
  return std::make_unique<DelimitedFormat<Tsv>>(out, header, host);
}

}  // namespace daycat
