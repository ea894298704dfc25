// SPDX-License-Identifier: MIT
// How a mark record's four flags fold into its one kind letter.
#ifndef DAYMARK_FOLD_KIND_H_
#define DAYMARK_FOLD_KIND_H_

#include <cstdint>

#include "format/records.h"

namespace daymark {

// A flag is set only when it is exactly 1; 0, 2, 65535 and the rest are not.
inline bool IsSet(std::uint16_t flag) { return flag == 1; }

// Exactly one set flag names the kind; none, or more than one, gives 'X'.
inline char FoldKind(std::uint16_t flag_a, std::uint16_t flag_b,
                     std::uint16_t flag_m, std::uint16_t flag_t) {
  const bool a = IsSet(flag_a), b = IsSet(flag_b), m = IsSet(flag_m),
             t = IsSet(flag_t);
  if (a + b + m + t != 1) return day::kKindX;
  if (a) return day::kKindA;
  if (b) return day::kKindB;
  if (m) return day::kKindM;
  return day::kKindT;
}

}  // namespace daymark

#endif  // DAYMARK_FOLD_KIND_H_
