// SPDX-License-Identifier: MIT
// Counts and first and last times per file, and a total over them.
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

  void Absorb(Format& part) override {
    Format::Absorb(part);
    tally_.Merge(static_cast<SummaryFormat&>(part).tally_);
  }

  void EndFile() override {
    Write(day::SummaryText(name_, tally_));
    total_.Merge(tally_);
    ++files_;
  }

  // More than one file: a total over them all.
  void EndInput() override {
    if (files_ > 1) {
      Write(day::SummaryText("total of " + std::to_string(files_) + " files",
                             total_));
    }
  }

 private:
  void Write(const std::string& text) {
    out_.buffer().append(text.data(), text.data() + text.size());
    out_.MaybeFlush();
  }

  Output& out_;
  std::string name_;
  day::Tally tally_, total_;
  std::size_t files_ = 0;
};

}  // namespace

std::unique_ptr<Format> MakeSummaryFormat(Output& out) {
  return std::make_unique<SummaryFormat>(out);
}

}  // namespace daycat
