// SPDX-License-Identifier: MIT
// Each format's maker, for MakeFormat to choose from.
#ifndef DAYCAT_FORMAT_SET_H_
#define DAYCAT_FORMAT_SET_H_

#include <memory>
#include <optional>

#include "daycat/format.h"

namespace daycat {

// Declares a maker per format, so that MakeFormat can build them through the Format interface
// without seeing their classes. The makers hand ownership to the caller; the one for the check
// report is given the error output, the others the normal one.
std::unique_ptr<Format> MakeTableFormat(Output& out, bool header,
                                        bool hosts_differ);
std::unique_ptr<Format> MakeTerminalTableFormat(Output& out,
                                                const FormatOptions& options);
std::unique_ptr<Format> MakeCsvFormat(Output& out, bool header, bool host);
std::unique_ptr<Format> MakeTsvFormat(Output& out, bool header, bool host);
std::unique_ptr<Format> MakeJsonFormat(Output& out, bool host);
std::unique_ptr<Format> MakeShortFormat(Output& out, bool hosts_differ);
std::unique_ptr<Format> MakeSummaryFormat(Output& out);
std::unique_ptr<Format> MakeCheckFormat(Output& err);

}  // namespace daycat

#endif  // DAYCAT_FORMAT_SET_H_
