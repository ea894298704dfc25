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
  }

  void Add(const dayfile::Entry& entry) override {
    const Decoded d(entry);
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
      if (d.is_record()) {
        if (entry.kind == Kind::kMark) {
          line.Put(",\"number\":");
          line.PutInt(d.mark.number);
        }
        line.Put(",\"time_ms\":");
        line.PutInt(d.time());
        if (d.time() != dayfile::kNoTime) {
          line.Put(",\"time\":\"");
          line.PutTime(d.time(), times_);
          line.Put('"');
        }
        if (entry.kind == Kind::kMark) {
          line.Put(",\"kind\":\"");
          line.Put(d.mark.kind);
          line.Put('"');
        }
        static constexpr const char* kNames[] = {
            ",\"value1\":", ",\"value2\":", ",\"value3\":", ",\"value4\":",
            ",\"value5\":"};
        for (int i = 0; i < d.value_count(); ++i) {
          line.Put(kNames[i]);
          line.PutInt(d.values()[i]);
        }
      }
      line.Put("}\n");
    }
    out_.MaybeFlush();
  }

 private:
  Output& out_;
  dayfile::TimeFormatter times_;
  fmt::memory_buffer file_field_;
};

}  // namespace

std::unique_ptr<Format> MakeJsonFormat(Output& out) {
  return std::make_unique<JsonFormat>(out);
}

}  // namespace daycat
