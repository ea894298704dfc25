// SPDX-License-Identifier: MIT
// Counts and first and last times per file.
#include "daycat/format_set.h"
#include "reader/shown_name.h"
#include "reader/tally.h"

namespace daycat {

namespace {

class SummaryFormat : public FormatOf<SummaryFormat, true> {
 public:
  explicit SummaryFormat(Output& out) : out_(out) {}

  void BeginFile(const std::string& name) override {
    name_ = day::ShownName(name);
    tally_ = day::Tally();
  }

  void Add(const day::Entry& entry) { tally_.Add(entry); }

  void EndFile() override {
    const std::string text = day::SummaryText(name_, tally_);
    out_.buffer().append(text.data(), text.data() + text.size());
    out_.MaybeFlush();
  }

 private:
  Output& out_;
  std::string name_;
  day::Tally tally_;
};

}  // namespace

std::unique_ptr<Format> MakeSummaryFormat(Output& out) {
  return std::make_unique<SummaryFormat>(out);
}

}  // namespace daycat
