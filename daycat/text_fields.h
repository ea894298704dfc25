// SPDX-License-Identifier: MIT
// Text from outside (file names) as each output writes it, so that nothing
// a name holds can break a line, reach the terminal or make invalid CSV or
// JSON.
#ifndef DAYCAT_TEXT_FIELDS_H_
#define DAYCAT_TEXT_FIELDS_H_

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace daycat {

// For tables, summaries and messages: printable UTF-8 as it is; a backslash
// as "\\" (not on Windows, where it separates folders); tab, line feed and
// carriage return as "\t", "\n", "\r"; every other control character, DEL,
// and each byte that is not part of valid UTF-8 as "\xHH".
std::string ShownName(std::string_view text);

// RFC 4180: a field with a comma, quote or line break is quoted, quotes
// doubled; every other byte is kept.
void AppendCsvField(fmt::memory_buffer& out, std::string_view text);

// A JSON string (RFC 8259): quotes, backslashes and control characters
// escaped; bytes that are not valid UTF-8 become U+FFFD.
void AppendJsonString(fmt::memory_buffer& out, std::string_view text);

}  // namespace daycat

#endif  // DAYCAT_TEXT_FIELDS_H_
