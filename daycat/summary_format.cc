// SPDX-License-Identifier: MIT
// Counts and first and last times per file.
#include "entry_text.h"
#include "format_set.h"
#include "text_fields.h"
#include "time_rule.h"

namespace daycat {

namespace {

class SummaryFormat : public Format {
 public:
  explicit SummaryFormat(Output& out) : out_(out) { reads_mapped_ = true; }

  void BeginFile(const std::string& name) override {
    name_ = ShownName(name);
    for (auto& count : kinds_) count = 0;
    closing_ = unrecognised_bytes_ = incomplete_bytes_ = 0;
    has_time_ = false;
  }

  // Only the kind letter and the time are read: nothing else is shown.
  void Add(const dayfile::Entry& entry) override {
    std::int64_t time;
    switch (entry.kind) {
      case Kind::kMark:
        ++kinds_[KindIndex(
            static_cast<char>(entry.bytes[dayfile::mark_layout::kKind]))];
        time = dayfile::MarkTimeAt(entry.bytes);
        break;
      case Kind::kClosing:
        ++closing_;
        time = dayfile::ClosingTimeAt(entry.bytes);
        break;
      case Kind::kIncomplete:
        incomplete_bytes_ += entry.length;
        return;
      case Kind::kUnrecognised:
      default:
        unrecognised_bytes_ += entry.length;
        return;
    }
    if (time == dayfile::kNoTime) return;
    if (!has_time_) first_ = time;
    last_ = time;
    has_time_ = true;
  }

  void EndFile() override {
    auto it = std::back_inserter(out_.buffer());
    const std::uint64_t marks =
        kinds_[0] + kinds_[1] + kinds_[2] + kinds_[3] + kinds_[4];
    it = fmt::format_to(it,
                        "{}\n  mark records:       {} (A {}, B {}, M {}, T {}, "
                        "X {})\n  closing records:    {}\n"
                        "  unrecognised bytes: {}\n"
                        "  incomplete bytes:   {}\n",
                        name_, marks, kinds_[0], kinds_[1], kinds_[2],
                        kinds_[3], kinds_[4], closing_, unrecognised_bytes_,
                        incomplete_bytes_);
    if (has_time_) {
      char first[dayfile::kMaxTimeText], last[dayfile::kMaxTimeText];
      const std::size_t first_size = dayfile::FormatTime(first_, first);
      const std::size_t last_size = dayfile::FormatTime(last_, last);
      it = fmt::format_to(it, "  first time:         {}\n"
                              "  last time:          {}\n",
                          fmt::string_view(first, first_size),
                          fmt::string_view(last, last_size));
    } else {
      it = fmt::format_to(it, "  first time:         (none)\n"
                              "  last time:          (none)\n");
    }
    out_.MaybeFlush();
  }

 private:
  static int KindIndex(char kind) {
    switch (kind) {
      case dayfile::kKindA:
        return 0;
      case dayfile::kKindB:
        return 1;
      case dayfile::kKindM:
        return 2;
      case dayfile::kKindT:
        return 3;
      default:
        return 4;
    }
  }

  Output& out_;
  std::string name_;
  std::uint64_t kinds_[5] = {};
  std::uint64_t closing_ = 0;
  std::uint64_t unrecognised_bytes_ = 0;
  std::uint64_t incomplete_bytes_ = 0;
  bool has_time_ = false;
  std::int64_t first_ = 0, last_ = 0;
};

}  // namespace

std::unique_ptr<Format> MakeSummaryFormat(Output& out) {
  return std::make_unique<SummaryFormat>(out);
}

}  // namespace daycat
