// SPDX-License-Identifier: MIT
#include "reader/parts.h"

#include <algorithm>

#include "reader/reader.h"

namespace day {

Status SplitAtResyncPoints(Input& in, std::uint64_t size,
                           std::uint64_t part_bytes,
                           std::vector<std::uint64_t>& bounds) {
  bounds.assign(1, 0);
  part_bytes = std::max<std::uint64_t>(part_bytes, 1);
  // Most cuts find a point within a record or two; a few KiB are read
  // first, more only where damage runs on.
  constexpr std::size_t kFirstLook = 4096;
  constexpr std::size_t kLongestLook = 65536;
  std::vector<std::uint8_t> probe;
  for (std::uint64_t cut = part_bytes; cut < size; cut += part_bytes) {
    if (cut <= bounds.back()) continue;  // a point found past this cut
    const std::uint64_t base = cut >= RecordScanner::kMaxPending
                                   ? cut - RecordScanner::kMaxPending
                                   : 0;
    for (std::size_t look = kFirstLook;; look *= 4) {
      probe.resize(
          static_cast<std::size_t>(std::min<std::uint64_t>(look, size - base)));
      std::size_t got = 0;
      const Status status = in.ReadAt(base, probe.data(), probe.size(), got);
      if (!status.ok()) return status;
      std::uint64_t point = 0;
      if (FindResyncPoint(probe.data(), base, got, cut, point)) {
        if (point < size) bounds.push_back(point);
        break;
      }
      if (look >= kLongestLook || got < probe.size()) break;
    }
  }
  bounds.push_back(size);
  return Status();
}

}  // namespace day
