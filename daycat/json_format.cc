// SPDX-License-Identifier: MIT
// JSON Lines: one object per entry, with the keys the entry has.
#include "entry_text.h"
#include "format_set.h"
#include "text_fields.h"
#include "time_rule.h"

namespace daycat {

namespace {

class JsonFormat : public Format {
 public:
  explicit JsonFormat(Output& out) : out_(out) {}

  void BeginFile(const std::string& name) override {
    file_field_.clear();
    AppendJsonString(file_field_, name);
    PadForShortCopy(file_field_);
  }

  void Add(const dayfile::Entry& entry) override {
    {
      LineWriter line(out_.buffer(), file_field_.size() + kLineRoom);
      line.Put("{\"file\":");
      line.Put(file_field_);
      line.Put(",\"offset\":");
      line.PutInt(entry.offset);
      line.Put(",\"record\":\"");
      line.Put(RecordName(entry.kind));
      line.Put("\",\"length\":");
      line.PutInt(entry.length);
      if (entry.kind == Kind::kMark) {
        const dayfile::MarkRecord mark = dayfile::DecodeMarkRecord(entry.bytes);
        line.Put(",\"number\":");
        line.PutInt(mark.number);
        PutTimes(line, mark.time_ms);
        line.Put(",\"kind\":\"");
        line.Put(mark.kind);
        line.Put('"');
        PutValues(line, mark.values);
      } else if (entry.kind == Kind::kClosing) {
        const dayfile::ClosingRecord closing =
            dayfile::DecodeClosingRecord(entry.bytes);
        PutTimes(line, closing.time_ms);
        PutValues(line, closing.values);
      }
      line.Put("}\n");
    }
    out_.MaybeFlush();
  }

 private:
  // "time_ms" always, "time" when there is one.
  void PutTimes(LineWriter& line, std::int64_t time_ms) {
    line.Put(",\"time_ms\":");
    line.PutMillis(time_ms, millis_);
    if (time_ms != dayfile::kNoTime) {
      line.Put(",\"time\":\"");
      line.PutTime(time_ms, times_);
      line.Put('"');
    }
  }
  template <std::size_t N>
  static void PutValues(LineWriter& line, const std::int32_t (&values)[N]) {
    static_assert(N <= 5, "a name for every value");
    static constexpr const char kNames[5][sizeof ",\"value1\":"] = {
        ",\"value1\":", ",\"value2\":", ",\"value3\":", ",\"value4\":",
        ",\"value5\":"};
    for (std::size_t i = 0; i < N; ++i) {
      line.Put(kNames[i]);
      line.PutInt(values[i]);
    }
  }

  Output& out_;
  MillisText millis_;
  dayfile::TimeFormatter times_;
  fmt::memory_buffer file_field_;
};

}  // namespace

std::unique_ptr<Format> MakeJsonFormat(Output& out) {
  return std::make_unique<JsonFormat>(out);
}

}  // namespace daycat
