// SPDX-License-Identifier: MIT
// Counts and first and last times per file.
#include "day_tally.h"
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
    tally_ = DayTally();
  }

  void Add(const dayfile::Entry& entry) override { tally_.Add(entry); }
  DayTally* tally() override { return &tally_; }

  void EndFile() override {
    auto it = std::back_inserter(out_.buffer());
    const char letters[] = {dayfile::kKindA, dayfile::kKindB, dayfile::kKindM,
                            dayfile::kKindT, dayfile::kKindX};
    std::uint64_t marks = 0;
    for (const char letter : letters) marks += tally_.marks(letter);
    it = fmt::format_to(it,
                        "{}\n  mark records:       {} (A {}, B {}, M {}, T {}, "
                        "X {})\n  closing records:    {}\n"
                        "  unrecognised bytes: {}\n"
                        "  incomplete bytes:   {}\n",
                        name_, marks, tally_.marks(dayfile::kKindA),
                        tally_.marks(dayfile::kKindB), tally_.marks(dayfile::kKindM),
                        tally_.marks(dayfile::kKindT), tally_.marks(dayfile::kKindX),
                        tally_.closing, tally_.unrecognised_bytes,
                        tally_.incomplete_bytes);
    if (tally_.has_time) {
      char first[dayfile::kMaxTimeText], last[dayfile::kMaxTimeText];
      const std::size_t first_size = dayfile::FormatTime(tally_.first, first);
      const std::size_t last_size = dayfile::FormatTime(tally_.last, last);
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
  Output& out_;
  std::string name_;
  DayTally tally_;
};

}  // namespace

std::unique_ptr<Format> MakeSummaryFormat(Output& out) {
  return std::make_unique<SummaryFormat>(out);
}

}  // namespace daycat
