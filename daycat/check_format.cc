// SPDX-License-Identifier: MIT
// --check: nothing for whole records, a line on standard error for each
// unrecognised run and for a record left incomplete at the end: the damage
// the selection keeps (with a time window, by the window's rule).
#include "daycat/entry_text.h"
#include "daycat/format_set.h"
#include "daycat/text_fields.h"
#include "reader/shown_name.h"

namespace daycat {

namespace {

class CheckFormat : public FormatOf<CheckFormat, Shows::kLittleText> {
 public:
  explicit CheckFormat(Output& err) : err_(err) {}

  void BeginFile(const std::string& name) override {
    name_ = day::ShownName(name);
  }

  // Inline, once per entry: a whole record is passed over without a call.
  void Add(const day::Entry& entry) {
    if (!day::IsRecord(entry.type)) Report(entry);
  }

 private:
  void Report(const day::Entry& run) {
    found_damage_ = true;
    auto it = std::back_inserter(err_.buffer());
    if (run.type == EntryType::kIncomplete) {
      fmt::format_to(it,
                     "{}: offset {}: incomplete record at end of file "
                     "({} of {} bytes)\n",
                     name_, run.offset, run.length, run.whole_length());
    } else {
      fmt::format_to(it, "{}: offset {}: {} unrecognised bytes\n", name_,
                     run.offset, run.length);
    }
    err_.MaybeFlush();
  }

  Output& err_;
  std::string name_;
};

}  // namespace

std::unique_ptr<Format> MakeCheckFormat(Output& err) {
  return std::make_unique<CheckFormat>(err);
}

}  // namespace daycat
