// SPDX-License-Identifier: MIT
#include "reader/shown_name.h"

#include <cstring>

#include "reader/input.h"

namespace day {

namespace {

void AppendHex(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xf];
}

// Characters that are valid UTF-8 but change what a person sees around
// them, as a control byte does: C1 controls (U+0080 to U+009F), which
// terminals act on; the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069), which reorder a line; and the line
// and paragraph separators (U+2028, U+2029), which break it.
bool IsHidden(std::string_view c) {
  const auto b = [&](std::size_t i) {
    return static_cast<unsigned char>(c[i]);
  };
  if (c.size() == 2) {
    return (b(0) == 0xC2 && b(1) < 0xA0) || (b(0) == 0xD8 && b(1) == 0x9C);
  }
  if (c.size() != 3 || b(0) != 0xE2) return false;
  if (b(1) == 0x80) {
    return b(2) == 0x8E || b(2) == 0x8F || (b(2) >= 0xA8 && b(2) <= 0xAE);
  }
  return b(1) == 0x81 && b(2) >= 0xA6 && b(2) <= 0xA9;
}

}  // namespace

// The length of the valid UTF-8 sequence at text[pos], or 0 if the byte
// there does not start one (overlong forms, surrogates and values past
// U+10FFFF are not valid).
std::size_t Utf8Length(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[pos + i]);
  };
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::string ShownName(std::string_view text) {
  const bool backslash_separates =
      std::strchr(kPathSeparators, '\\') != nullptr;
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = static_cast<unsigned char>(text[pos]);
    const std::size_t length = Utf8Length(text, pos);
    if (length > 1) {
      if (IsHidden(text.substr(pos, length))) {
        for (std::size_t i = 0; i < length; ++i) {
          AppendHex(out, static_cast<unsigned char>(text[pos + i]));
        }
      } else {
        out.append(text.substr(pos, length));
      }
      pos += length;
      continue;
    }
    ++pos;
    switch (c) {
      case '\\':
        // Where a backslash is no path separator, it is doubled, so that an
        // escape in a name can be told from one the tool wrote.
        out += backslash_separates ? "\\" : "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (length == 0 || c < 0x20 || c == 0x7f) {
          AppendHex(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace day
