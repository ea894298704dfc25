// SPDX-License-Identifier: MIT
#include "daycat/format.h"

#include "daycat/format_set.h"

namespace daycat {

std::unique_ptr<Format> MakeFormat(Mode mode, const FormatOptions& options,
                                   Output& out, Output& err) {
  switch (mode) {
    case Mode::kCsv:
      return MakeCsvFormat(out, options.header);
    case Mode::kTsv:
      return MakeTsvFormat(out, options.header);
    case Mode::kJson:
      return MakeJsonFormat(out);
    case Mode::kShort:
      return MakeShortFormat(out);
    case Mode::kSummary:
      return MakeSummaryFormat(out);
    case Mode::kCheck:
      return MakeCheckFormat(err, options.check_window);
    case Mode::kTable:
      break;
  }
  if (options.for_person) return MakeTerminalTableFormat(out, options);
  return MakeTableFormat(out, options.header);
}

}  // namespace daycat
