// SPDX-License-Identifier: MIT
#include "daycat/format.h"

#include "daycat/format_set.h"
#include "reader/shown_name.h"

namespace daycat {

// Picks the format for a mode and names a file together with its host. With the name a and the
// host b the text is "a (host b)", without a host "a (no host)". The name must come in its shown
// form, since the host alone is passed through ShownName here.
std::string Format::NameWithHost(const std::string& shown_name) const {
  return shown_name + " (" +
         (host_.empty() ? std::string("no host")
                        : "host " + day::ShownName(host_)) +
         ")";
}

std::unique_ptr<Format> MakeFormat(Mode mode, const FormatOptions& options,
                                   Output& out, Output& err) {
  switch (mode) {
    case Mode::kCsv:
      return MakeCsvFormat(out, options.header, options.host);
    case Mode::kTsv:
      return MakeTsvFormat(out, options.header, options.host);
    case Mode::kJson:
      return MakeJsonFormat(out, options.host);
    case Mode::kShort:
      return MakeShortFormat(out, options.hosts_differ);
    case Mode::kSummary:
      return MakeSummaryFormat(out);
    case Mode::kCheck:
      return MakeCheckFormat(err);
    case Mode::kTable:
      break;
  }
  // The table for a person takes all the options, colour and width among them.
  if (options.for_person) return MakeTerminalTableFormat(out, options);
  return MakeTableFormat(out, options.header, options.hosts_differ);
}

}  // namespace daycat
