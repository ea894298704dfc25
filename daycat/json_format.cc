// SPDX-License-Identifier: MIT
// JSON Lines: one object per entry, with the keys the entry has.
#include "daycat/entry_text.h"
#include "daycat/format_set.h"
#include "daycat/text_fields.h"
#include "format/time_rule.h"

namespace daycat {

namespace {

// Writes each entry as one JSON object on a line of its own. BeginFile builds the file's part, the
// escaped name and the optional host, so that Add copies it instead of escaping it per entry;
// SetHost must therefore come before BeginFile. Add takes room for the line, moves a pointer
// through the fields and gives the end to the Line before the buffer may flush.
class JsonFormat : public FormatOf<JsonFormat> {
 public:
  JsonFormat(Output& out, bool host) : out_(out), host_field_(host) {}

  void BeginFile(const std::string& name) override {
    file_field_.clear();
    AppendJsonString(file_field_, name);
    if (host_field_) {
      // The host goes with the file, made once per file.
      static constexpr const char kHostKey[] = ",\"host\":";
      // sizeof counts the closing zero byte, which is left out: 8 of the 9 bytes are copied.
      file_field_.append(kHostKey, kHostKey + sizeof kHostKey - 1);
      AppendJsonString(file_field_, host_);
    }
    PadForShortCopy(file_field_);
  }

  void Add(const day::Entry& entry) {
    // The host lies in file_field_, so its length is counted here along with the name's.
    Line line(out_.buffer(), file_field_.size() + kLineRoom);
    char* p = line.begin();
    p = Put(p, "{\"file\":");
    p = Put(p, file_field_);
    p = Put(p, ",\"offset\":");
    p = PutInt(p, entry.offset);
    p = Put(p, ",\"record\":\"");
    p = Put(p, RecordName(entry.type));
    p = Put(p, "\",\"length\":");
    p = PutInt(p, entry.length);
    if (entry.type == EntryType::kMark) {
      const day::MarkRecord mark = day::DecodeMarkRecord(entry.bytes);
      p = Put(p, ",\"number\":");
      p = PutInt(p, mark.number);
      p = PutTimes(p, mark.time_ms);
      p = Put(p, ",\"kind\":\"");
      p = Put(p, mark.kind);
      p = Put(p, '"');
      p = PutValues(p, mark.values);
    } else if (entry.type == EntryType::kClosing) {
      const day::ClosingRecord closing = day::DecodeClosingRecord(entry.bytes);
      p = PutTimes(p, closing.time_ms);
      p = PutValues(p, closing.values);
    }
    p = Put(p, "}\n");
    line.End(p);
    out_.MaybeFlush();
  }

 private:
  // "time_ms" always, "time" when there is one.
  char* PutTimes(char* p, std::int64_t time_ms) {
    // Set comes first: PutMillis and PutTime are handed no time and rely on the one set here.
    times_.Set(time_ms);
    p = Put(p, ",\"time_ms\":");
    p = times_.PutMillis(p);
    if (time_ms != day::kNoTime) {
      p = Put(p, ",\"time\":\"");
      p = times_.PutTime(p);
      p = Put(p, '"');
    }
    return p;
  }
  template <std::size_t N>
  static char* PutValues(char* p, const std::int32_t (&values)[N]) {
    static_assert(N <= 5, "a name for every value");
    // The names are of equal length, so they fit one array of 11 bytes each, the zero byte
    // included.
    static constexpr const char kNames[5][sizeof ",\"value1\":"] = {
        ",\"value1\":", ",\"value2\":", ",\"value3\":", ",\"value4\":",
        ",\"value5\":"};
    return day::PutSignedRow(
        p, values, [](char* q, std::size_t i) { return Put(q, kNames[i]); });
  }

  Output& out_;
  TimeFieldCache times_;
  fmt::memory_buffer file_field_;
  bool host_field_;  // --host
};

}  // namespace

std::unique_ptr<Format> MakeJsonFormat(Output& out, bool host) {
  return std::make_unique<JsonFormat>(out, host);
}

}  // namespace daycat
