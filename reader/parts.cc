// SPDX-License-Identifier: MIT
#include "reader/parts.h"

#include <algorithm>

#include "reader/resync.h"

namespace day {

// Probes at multiples of part_bytes below size; a failed probe returns at once, leaving bounds
// without the closing size.
Status SplitAtResyncPoints(ByteSource& in, std::uint64_t size,
                           std::uint64_t part_bytes,
                           std::vector<std::uint64_t>& bounds) {
  bounds.assign(1, 0);
  part_bytes = std::max<std::uint64_t>(part_bytes, 1);
  for (std::uint64_t cut = part_bytes; cut < size; cut += part_bytes) {
    // If the cut at 100 found its point at 250, 200 is skipped and 300 probed next.
    if (cut <= bounds.back()) continue;  // a point found past this cut
    bool found = false;
    std::uint64_t point = 0;
    const Status status = ProbeResyncPoint(in, size, cut, found, point);
    if (!status.ok()) return status;
    if (found) bounds.push_back(point);
  }
  bounds.push_back(size);
  return Status();
}

}  // namespace day
