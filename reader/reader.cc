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
  const std::uint64_t size = in_.Size();
  std::uint64_t window = std::max<std::uint64_t>(
      std::uint64_t{1} << 16,
      std::uint64_t{last.wanted()} * 2 * kClosingRecordSize);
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
    last.Clear();
    Status status = Restart(start);
    if (!status.ok()) return status;
    status = Read(selection, last, forward);
    if (!status.ok()) return status;
    if (start == 0 || last.held().size() >= last.wanted()) return status;
    window *= 4;
  }
}

}  // namespace day
