// SPDX-License-Identifier: MIT
// Counts and first and last times per file, a total per host where the
// files are of more than one, and a total over them all.
#include "daycat/format_set.h"
#include "reader/shown_name.h"
#include "reader/tally.h"

namespace daycat {

namespace {

class SummaryFormat : public FormatOf<SummaryFormat, Shows::kLittleText> {
 public:
  explicit SummaryFormat(Output& out) : out_(out) {}

  void BeginFile(const std::string& name) override {
    name_ = day::ShownName(name);
    tally_ = day::Tally();
  }

  void Add(const day::Entry& entry) { tally_.Add(entry); }

  void Absorb(Format& part) override {
    Format::Absorb(part);
    tally_.Merge(static_cast<SummaryFormat&>(part).tally_);
  }

  void EndFile() override {
    Write(day::SummaryText(name_, tally_));
    totals_.Add(host_, tally_);
  }

  void EndInput() override { Write(totals_.Text()); }

 private:
  void Write(const std::string& text) {
    out_.buffer().append(text.data(), text.data() + text.size());
    out_.MaybeFlush();
  }

  Output& out_;
  std::string name_;
  day::Tally tally_;
  day::SummaryTotals totals_;
};

}  // namespace

std::unique_ptr<Format> MakeSummaryFormat(Output& out) {
  return std::make_unique<SummaryFormat>(out);
}

}  // namespace daycat
