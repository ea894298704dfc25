// SPDX-License-Identifier: MIT
// Each format's maker, for MakeFormat to choose from.
#ifndef DAYCAT_FORMAT_SET_H_
#define DAYCAT_FORMAT_SET_H_

#include <memory>
#include <optional>

#include "daycat/format.h"

namespace daycat {

std::unique_ptr<Format> MakeTableFormat(Output& out, bool header);
std::unique_ptr<Format> MakeTerminalTableFormat(Output& out,
                                                const FormatOptions& options);
std::unique_ptr<Format> MakeCsvFormat(Output& out, bool header);
std::unique_ptr<Format> MakeTsvFormat(Output& out, bool header);
std::unique_ptr<Format> MakeJsonFormat(Output& out);
std::unique_ptr<Format> MakeShortFormat(Output& out);
std::unique_ptr<Format> MakeSummaryFormat(Output& out);
std::unique_ptr<Format> MakeCheckFormat(
    Output& err, const std::optional<day::Selection>& window);

}  // namespace daycat

#endif  // DAYCAT_FORMAT_SET_H_
