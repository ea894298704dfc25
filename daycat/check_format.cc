// SPDX-License-Identifier: MIT
// --check: nothing for whole records, a line on standard error for each
// unrecognised run and for a record left incomplete at the end.
#include "entry_text.h"
#include "format_set.h"
#include "text_fields.h"

namespace daycat {

namespace {

class CheckFormat : public Format {
 public:
  explicit CheckFormat(Output& err) : err_(err) {
    wants_records_ = false;
    reads_mapped_ = true;
  }

  void BeginFile(const std::string& name) override { name_ = ShownName(name); }

  void Add(const dayfile::Entry& entry) override {
    if (dayfile::IsRecord(entry.kind)) return;
    found_damage_ = true;
    auto it = std::back_inserter(err_.buffer());
    if (entry.kind == Kind::kIncomplete) {
      fmt::format_to(it,
                     "{}: offset {}: incomplete record at end of file "
                     "({} of {} bytes)\n",
                     name_, entry.offset, entry.length, entry.whole_length());
    } else {
      fmt::format_to(it, "{}: offset {}: {} unrecognised bytes\n", name_,
                     entry.offset, entry.length);
    }
    err_.MaybeFlush();
  }

 private:
  Output& err_;
  std::string name_;
};

}  // namespace

std::unique_ptr<Format> MakeCheckFormat(Output& err) {
  return std::make_unique<CheckFormat>(err);
}

}  // namespace daycat
