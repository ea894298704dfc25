// SPDX-License-Identifier: MIT
// --check: nothing for whole records, a line on standard error for each
// unrecognised run and for a record left incomplete at the end. With a
// time window, only the damage that lies between records the window keeps.
#include <optional>
#include <vector>

#include "daycat/entry_text.h"
#include "daycat/format_set.h"
#include "daycat/text_fields.h"
#include "reader/shown_name.h"

namespace daycat {

namespace {

class CheckFormat : public FormatOf<CheckFormat, true> {
 public:
  CheckFormat(Output& err, const std::optional<day::Selection>& window)
      : err_(err), window_(window) {}

  void BeginFile(const std::string& name) override {
    name_ = day::ShownName(name);
    kept_any_ = false;
    waiting_.clear();
    more_waiting_ = 0;
  }

  // With a window, damage waits for the next kept record, which may lie
  // in the part after.
  bool ShowsInParts() const override { return !window_; }

  // Inline, once per entry: a whole record outside a window is passed
  // over without a call.
  void Add(const day::Entry& entry) {
    if (window_) {
      AddInWindow(entry);
    } else if (!day::IsRecord(entry.type)) {
      Report(Waiting::Of(entry));
    }
  }

 private:
  void AddInWindow(const day::Entry& entry) {
    if (day::IsRecord(entry.type)) {
      if (!window_->Accepts(entry)) return;
      // A record the window keeps: the damage since the last one lies
      // between two of them.
      for (const Waiting& run : waiting_) Report(run);
      if (more_waiting_ > 0) {
        fmt::format_to(std::back_inserter(err_.buffer()),
                       "{}: {} more damaged runs before offset {}\n", name_,
                       more_waiting_, entry.offset);
        err_.MaybeFlush();
      }
      waiting_.clear();
      more_waiting_ = 0;
      kept_any_ = true;
    } else if (kept_any_) {
      // Held until a kept record comes; a file that has none after it ends
      // past the window, and the damage is not reported.
      if (waiting_.size() < kMostWaiting) {
        waiting_.push_back(Waiting::Of(entry));
      } else {
        ++more_waiting_;
      }
    }
  }

  // A damaged run, as much of it as the report says.
  struct Waiting {
    EntryType type;
    std::uint64_t offset, length, whole_length;
    static Waiting Of(const day::Entry& e) {
      return {e.type, e.offset, e.length,
              e.type == EntryType::kIncomplete ? e.whole_length() : 0};
    }
  };
  // Runs held at most, each reported in full; past it, counted.
  static constexpr std::size_t kMostWaiting = 10000;

  void Report(const Waiting& run) {
    found_damage_ = true;
    auto it = std::back_inserter(err_.buffer());
    if (run.type == EntryType::kIncomplete) {
      fmt::format_to(it,
                     "{}: offset {}: incomplete record at end of file "
                     "({} of {} bytes)\n",
                     name_, run.offset, run.length, run.whole_length);
    } else {
      fmt::format_to(it, "{}: offset {}: {} unrecognised bytes\n", name_,
                     run.offset, run.length);
    }
    err_.MaybeFlush();
  }

  Output& err_;
  std::optional<day::Selection> window_;
  std::string name_;
  bool kept_any_ = false;
  std::vector<Waiting> waiting_;
  std::uint64_t more_waiting_ = 0;
};

}  // namespace

std::unique_ptr<Format> MakeCheckFormat(
    Output& err, const std::optional<day::Selection>& window) {
  return std::make_unique<CheckFormat>(err, window);
}

}  // namespace daycat
