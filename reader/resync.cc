// SPDX-License-Identifier: MIT
#include "reader/resync.h"

#include <algorithm>
#include <vector>

#include "reader/scanner.h"

namespace day {

// Tests each position for a whole record, then looks back over the bytes before it for a record
// that would run across it. ProbeResyncPoint supplies those bytes, starting its read early enough
// for the look back. It repeats the search over larger reads until a point turns up or its limit
// is reached.
bool FindResyncPoint(const std::uint8_t* bytes, std::uint64_t base,
                     std::size_t size, std::uint64_t from,
                     std::uint64_t& point) {
  const std::uint64_t end = base + size;
  auto record_length_at = [&](std::uint64_t at) -> std::uint64_t {
    const std::uint8_t* p = bytes + (at - base);
    // The room left is tested first, since the record tests read a full record.
    if (end - at >= kMarkRecordSize && IsMarkRecordAt(p))
      return kMarkRecordSize;
    if (end - at >= kClosingRecordSize && IsClosingRecordAt(p)) {
      return kClosingRecordSize;
    }
    return 0;
  };
  for (std::uint64_t at = std::max(from, base); at < end; ++at) {
    if (record_length_at(at) == 0) continue;
    // The bytes before `at` must be there to be looked at, back to the
    // start of the file or a whole record's worth.
    const std::uint64_t reach =
        at >= RecordScanner::kMaxPending ? at - RecordScanner::kMaxPending : 0;
    if (reach < base) continue;
    bool covered = false;
    // A closing record of 40 bytes at 61 covers 100, while one at 60 ends just before it, so 39
    // positions back suffice. A q without a record adds 0 and cannot cover.
    for (std::uint64_t q = reach; q < at && !covered; ++q) {
      covered = q + record_length_at(q) > at;
    }
    if (!covered) {
      point = at;
      return true;
    }
  }
  return false;
}

Status ProbeResyncPoint(ByteSource& in, std::uint64_t size, std::uint64_t from,
                        bool& found, std::uint64_t& point) {
  found = false;
  constexpr std::size_t kFirstLook = 4096;
  constexpr std::size_t kLongestLook = 65536;
  // Without these earlier bytes a record at `from` itself would be passed over, its look back
  // falling before `base`.
  const std::uint64_t base = from >= RecordScanner::kMaxPending
                                 ? from - RecordScanner::kMaxPending
                                 : 0;
  if (base >= size) return Status();
  std::vector<std::uint8_t> probe;
  for (std::size_t look = kFirstLook;; look *= 4) {
    probe.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(look, size - base)));
    std::size_t got = 0;
    const Status status = in.ReadAt(base, probe.data(), probe.size(), got);
    if (!status.ok()) return status;
    if (FindResyncPoint(probe.data(), base, got, from, point)) {
      found = true;
      return Status();
    }
    if (look >= kLongestLook || got < probe.size()) return Status();
  }
}

}  // namespace day
