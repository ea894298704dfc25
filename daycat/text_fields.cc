// SPDX-License-Identifier: MIT
#include "daycat/text_fields.h"

#include <cstdint>

#include "reader/shown_name.h"

namespace daycat {

// Both functions append to the caller's buffer without clearing it; the CSV one copies plain text
// through unquoted, the JSON one steps through it by UTF-8 sequence.
void AppendCsvField(fmt::memory_buffer& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text.data(), text.data() + text.size());
    return;
  }
  out.push_back('"');
  for (const char c : text) {
    // The field a"b comes out as "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendJsonString(fmt::memory_buffer& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = static_cast<unsigned char>(text[pos]);
    const std::size_t length = day::Utf8Length(text, pos);
    // Length 0 means no valid sequence starts here; just this one byte is replaced and the scan
    // resumes at the next, so 0xFF 0xFF gives two U+FFFD.
    if (length == 0) {
      out.append(kReplacement, kReplacement + 3);
      ++pos;
      continue;
    }
    if (length > 1) {
      out.append(text.data() + pos, text.data() + pos + length);
      pos += length;
      continue;
    }
    ++pos;
    switch (c) {
      case '"':
        out.append(std::string_view("\\\""));
        break;
      case '\\':
        out.append(std::string_view("\\\\"));
        break;
      case '\n':
        out.append(std::string_view("\\n"));
        break;
      case '\r':
        out.append(std::string_view("\\r"));
        break;
      case '\t':
        out.append(std::string_view("\\t"));
        break;
      default:
        if (c < 0x20) {
          const char escape[] = {'\\', 'u',          '0',
                                 '0',  kHex[c >> 4], kHex[c & 0xf]};
          out.append(escape, escape + sizeof escape);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

}  // namespace daycat
