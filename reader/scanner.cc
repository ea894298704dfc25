// SPDX-License-Identifier: MIT
#include "reader/scanner.h"

#include "format/coding.h"

namespace day {

namespace scan_detail {

namespace {

// Tells whether a tail shorter than a record could still grow into one, by comparing the tag bytes
// already there and letting those past `size` pass.
bool MatchesTag(const std::uint8_t* bytes, std::size_t size, std::size_t at,
                const char (&tag)[kTagSize + 1]) {
  for (std::size_t i = 0; i < kTagSize && at + i < size; ++i) {
    if (bytes[at + i] != static_cast<unsigned char>(tag[i])) return false;
  }
  return true;
}

}  // namespace

bool IsPrefixOf(const std::uint8_t* bytes, std::size_t size, bool mark) {
  if (size == 0) return false;
  if (mark) {
    namespace L = mark_layout;
    // A full record's worth of bytes is no proper prefix, whatever it holds.
    if (size >= L::kSize) return false;
    return MatchesTag(bytes, size, L::kBeginTag, L::kBegin) &&
           (size <= L::kKind ||
            IsKindLetter(static_cast<char>(bytes[L::kKind]))) &&
           MatchesTag(bytes, size, L::kEndTag, L::kEnd);
  }
  namespace L = closing_layout;
  if (size >= L::kSize) return false;
  // With 36 bytes, the first six and those at 34 and 35 are compared; the last tag passes unread.
  return MatchesTag(bytes, size, L::kBeginTag1, L::kBegin1) &&
         MatchesTag(bytes, size, L::kBeginTag2, L::kBegin2) &&
         MatchesTag(bytes, size, L::kEndTag1, L::kEnd1) &&
         MatchesTag(bytes, size, L::kEndTag2, L::kEnd2);
}

}  // namespace scan_detail

}  // namespace day
