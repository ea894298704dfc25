// SPDX-License-Identifier: MIT
// Text from outside (file names) as CSV and JSON write it, so that nothing
// a name holds can make invalid CSV or JSON. Tables, summaries and messages
// show names through day::ShownName.
#ifndef DAYCAT_TEXT_FIELDS_H_
#define DAYCAT_TEXT_FIELDS_H_

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace daycat {

// RFC 4180: a field with a comma, quote or line break is quoted, quotes
// doubled; every other byte is kept.
void AppendCsvField(fmt::memory_buffer& out, std::string_view text);

// A JSON string (RFC 8259): quotes, backslashes and control characters
// escaped; bytes that are not valid UTF-8 become U+FFFD.
void AppendJsonString(fmt::memory_buffer& out, std::string_view text);

}  // namespace daycat

#endif  // DAYCAT_TEXT_FIELDS_H_
