// SPDX-License-Identifier: MIT
#include "daycat/serve/json.h"

#include <cmath>
#include <cstdio>

namespace daycat {

namespace {

// Builds JSON text by appending to one string, with keys and string values both escaped by
// AppendJsonString. Separate runs before each key and value and writes the comma where one is due,
// using has_member_ as a stack with one entry per open object or array. The caller has to pair
// Begin and End calls and, inside an object, give a Key before each value.
void AppendEscape(std::string& out, unsigned code) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\u%04x", code);
  out += hex;
}

// The length of the UTF-8 sequence that starts at `i`, 0 where it is not
// one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) {
    return static_cast<unsigned char>(s[i + k]);
  };
  const unsigned c = b(0);
  // 0xc0 and 0xc1 could only start overlong forms, so two-byte sequences begin at 0xc2.
  std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
  // The length is tested before any later byte is read, so a sequence cut off by the end of the
  // text gives 0.
  if (n == 0 || c > 0xf4 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xc0) != 0x80) return 0;
  }
  if (c == 0xe0 && b(1) < 0xa0) return 0;   // overlong
  if (c == 0xed && b(1) >= 0xa0) return 0;  // a surrogate
  if (c == 0xf0 && b(1) < 0x90) return 0;   // overlong
  if (c == 0xf4 && b(1) >= 0x90) return 0;  // past U+10FFFF
  return n;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = Utf8Length(text, i);
      if (n == 0) {
        // Only one byte is passed over, so reading picks up again at the next valid start; a text
        // ending in the bytes e2 80 gives two replacements.
        out += "\\ufffd";
        ++i;
        continue;
      }
      // U+2028 and U+2029 end a line in a script.
      if (n == 3 && c == 0xe2 &&
          static_cast<unsigned char>(text[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(text[i + 2]) & 0xfe) == 0xa8) {
        // The last byte is 0xa8 or 0xa9, so its low bit picks 2028 or 2029.
        AppendEscape(out,
                     0x2028 + (static_cast<unsigned char>(text[i + 2]) & 1));
      } else {
        out.append(text.data() + i, n);
      }
      i += n;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
      case '>':
      case '&':
        AppendEscape(out, c);
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          AppendEscape(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

void Json::Separate() {
  // A value right after its key takes no comma; the key already wrote the one before the pair.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_member_.empty()) {
    if (has_member_.back()) text_ += ',';
    has_member_.back() = true;
  }
}

Json& Json::BeginObject() {
  Separate();
  text_ += '{';
  has_member_.push_back(false);
  return *this;
}

Json& Json::EndObject() {
  text_ += '}';
  has_member_.pop_back();
  return *this;
}

Json& Json::BeginArray() {
  Separate();
  text_ += '[';
  has_member_.push_back(false);
  return *this;
}

Json& Json::EndArray() {
  text_ += ']';
  has_member_.pop_back();
  return *this;
}

Json& Json::Key(std::string_view name) {
  Separate();
  AppendJsonString(text_, name);
  text_ += ':';
  after_key_ = true;
  return *this;
}

Json& Json::String(std::string_view value) {
  Separate();
  AppendJsonString(text_, value);
  return *this;
}

Json& Json::Int(std::int64_t value) {
  Separate();
  text_ += std::to_string(value);
  return *this;
}

Json& Json::Double(double value) {
  Separate();
  // JSON has no form for infinity or NaN, such as 0.0 divided by 0.0.
  if (!std::isfinite(value)) {
    text_ += "null";
    return *this;
  }
  char number[40];
  // 17 significant digits bring back the same double when read.
  std::snprintf(number, sizeof number, "%.17g", value);
  text_ += number;
  return *this;
}

Json& Json::Bool(bool value) {
  Separate();
  text_ += value ? "true" : "false";
  return *this;
}

Json& Json::Null() {
  Separate();
  text_ += "null";
  return *this;
}

}  // namespace daycat
