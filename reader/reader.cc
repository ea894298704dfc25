// SPDX-License-Identifier: MIT
#include "reader/reader.h"

namespace day {

bool FindResyncPoint(const std::uint8_t* bytes, std::uint64_t base,
                     std::size_t size, std::uint64_t from,
                     std::uint64_t& point) {
  const std::uint64_t end = base + size;
  auto record_length_at = [&](std::uint64_t at) -> std::uint64_t {
    const std::uint8_t* p = bytes + (at - base);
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

Status Reader::Open(const std::string& path) {
  Close();
  return in_.Open(path);
}

void Reader::Close() {
  in_ = Input();
  scanner_ = RecordScanner();
  pending_ = 0;
}

std::string Reader::BytesBefore(std::uint64_t end, std::size_t count) {
  if (!in_.is_regular()) return "";
  const std::uint64_t size = std::min<std::uint64_t>(end, count);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  if (!in_.ReadAt(end - size, reinterpret_cast<std::uint8_t*>(&bytes[0]),
                  bytes.size(), got)
           .ok()) {
    got = 0;
  }
  bytes.resize(got);
  return bytes;
}

Status Reader::Restart(std::uint64_t offset) {
  scanner_ = RecordScanner(offset);
  pending_ = 0;
  return in_.is_regular() ? in_.Seek(offset) : Status();
}

Status Reader::ReadLast(const Selection& selection, LastEntries& last,
                        const ReadOptions& options) {
  ReadOptions forward = options;
  forward.map = false;
  if (!in_.is_regular()) return Read(selection, last, forward);
  LastPlace place;
  Status status = FindLast(selection, last.wanted(), place, options);
  if (!status.ok()) return status;
  status = Restart(place.from);
  if (!status.ok()) return status;
  last.Clear();
  return Read(selection, last, forward);
}

Status Reader::FindLast(const Selection& selection, std::size_t count,
                        LastPlace& place, const ReadOptions& options,
                        std::uint64_t first_window) {
  place = LastPlace();
  ReadOptions forward = options;
  forward.map = false;
  const std::uint64_t size = in_.Size();
  std::uint64_t window = std::max<std::uint64_t>(
      std::max<std::uint64_t>(first_window, kClosingRecordSize),
      std::uint64_t{count} * 2 * kClosingRecordSize);
  std::vector<std::uint8_t> probe;
  for (;;) {
    std::uint64_t start = 0;
    if (size > window) {
      // Look for a resynchronisation point in the bytes after size - window.
      const std::uint64_t from = size - window;
      const std::uint64_t base = from >= RecordScanner::kMaxPending
                                     ? from - RecordScanner::kMaxPending
                                     : 0;
      probe.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(size - base, std::uint64_t{1} << 16)));
      std::size_t got = 0;
      Status status = in_.ReadAt(base, probe.data(), probe.size(), got);
      if (!status.ok()) return status;
      if (!FindResyncPoint(probe.data(), base, got, from, start)) {
        window *= 4;
        continue;
      }
    }
    // Counted, not held: memory stays the same however many are wanted.
    std::uint64_t total = 0;
    auto counter = [&total](const Entry&) { ++total; };
    Status status = Restart(start);
    if (status.ok()) status = Read(selection, counter, forward);
    if (!status.ok()) return status;
    if (start > 0 && total < count) {
      window *= 4;
      continue;
    }
    // The entry where the last `count` begin. Framing goes on from any
    // entry's start as from the resynchronisation point before it.
    const std::uint64_t skip = total > count ? total - count : 0;
    place.count = static_cast<std::size_t>(total - skip);
    place.from = start;
    if (skip > 0) {
      std::uint64_t seen = 0;
      auto finder = [&](const Entry& entry) {
        if (seen++ == skip) place.from = entry.offset;
      };
      status = Restart(start);
      if (status.ok()) status = Read(selection, finder, forward);
      if (!status.ok()) return status;
    }
    return Status();
  }
}

}  // namespace day
