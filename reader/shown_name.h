// SPDX-License-Identifier: MIT
// Text from outside (file names) as people are shown it in tables,
// summaries and messages, so that nothing a name holds can break a line or
// reach the terminal as a control.
#ifndef READER_SHOWN_NAME_H_
#define READER_SHOWN_NAME_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace day {

// Printable UTF-8 as it is; a backslash as "\\" (not where it separates
// folders, as on Windows); tab, line feed and carriage return as "\t",
// "\n", "\r"; every other control character, DEL, the bidirectional
// controls and the line and paragraph separators (each byte of them), and
// each byte that is not part of valid UTF-8 as "\xHH".
std::string ShownName(std::string_view text);

// The length of the valid UTF-8 sequence at text[pos], or 0 if the byte
// there does not start one (overlong forms, surrogates and values past
// U+10FFFF are not valid).
std::size_t Utf8Length(std::string_view text, std::size_t pos);

}  // namespace day

#endif  // READER_SHOWN_NAME_H_
