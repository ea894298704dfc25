// SPDX-License-Identifier: MIT
#include "reader/reader.h"

#include "reader/resync.h"

namespace day {

// Opens and resets the reader, and finds places in a regular file without reading all of it where
// it can. The scanner, the undecided bytes, the damage wait and the input's position must agree,
// so Restart sets them together. ReadLast builds on this: FindLast counts entries back from the
// end, Restart stands at the place found, and a last read fills the sink.
Status Reader::Open(const std::string& path) {
  Close();
  return in_.Open(path);
}

void Reader::Close() {
  in_ = Input();
  source_ = &in_;
  scanner_ = RecordScanner();
  pending_ = 0;
  wait_.Reset(kNoTime);
}

Status Reader::BytesBefore(std::uint64_t end, std::size_t count,
                           std::string& bytes) {
  bytes.clear();
  if (!source_->is_regular()) return Status();
  // With end 10 and count 64 this reads 10 bytes from offset 0; with count 4, 4 bytes from offset
  // 6.
  const std::uint64_t size = std::min<std::uint64_t>(end, count);
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  const Status status =
      source_->ReadAt(end - size, reinterpret_cast<std::uint8_t*>(&bytes[0]),
                      bytes.size(), got);
  bytes.resize(status.ok() ? got : 0);
  return status;
}

// An input that is not regular is not moved: there `offset` only sets the number its next byte is
// given.
Status Reader::Restart(std::uint64_t offset, std::int64_t time_before) {
  scanner_ = RecordScanner(offset);
  pending_ = 0;
  wait_.Reset(time_before);
  return source_->is_regular() ? source_->Seek(offset) : Status();
}

// Uses a scanner and buffer of its own, so what the reader has framed and kept is untouched.
std::int64_t Reader::RecordTimeAt(std::uint64_t offset) {
  if (!source_->is_regular()) return kNoTime;
  std::uint8_t bytes[kClosingRecordSize];
  std::size_t got = 0;
  if (!source_->ReadAt(offset, bytes, sizeof bytes, got).ok()) return kNoTime;
  std::int64_t time = kNoTime;
  bool first = true;
  RecordScanner scanner(offset);
  scanner.Scan(bytes, got, ScanEnd::kFinal, [&](const Entry& entry) {
    // Only the first entry counts, and only if it starts right at `offset`; a later record in
    // these bytes is not the one asked for.
    if (first && entry.offset == offset && IsRecord(entry.type)) {
      time = entry.type == EntryType::kMark ? MarkTimeAt(entry.bytes)
                                            : ClosingTimeAt(entry.bytes);
    }
    first = false;
  });
  return time;
}

Status Reader::FindWindow(std::int64_t lowest, std::int64_t highest,
                          const WindowOptions& options, WindowSpan& span) {
  span = WindowSpan();
  if (!source_->is_regular()) return Status();
  return day::FindWindow(*source_, source_->Size(), lowest, highest, options,
                         span);
}

Status Reader::ReadLast(const Selection& selection, LastEntries& last,
                        const ReadOptions& options) {
  ReadOptions forward = options;
  forward.map = false;
  if (!source_->is_regular()) return Read(selection, last, forward);
  LastPlace place;
  Status status = FindLast(selection, last.wanted(), place, options);
  if (!status.ok()) return status;
  status = Restart(place.from, place.time_before);
  if (!status.ok()) return status;
  // Cleared only after the search, so a failure before this leaves the caller's entries as they
  // were.
  last.Clear();
  return Read(selection, last, forward);
}

Status Reader::FindLast(const Selection& selection, std::size_t count,
                        LastPlace& place, const ReadOptions& options,
                        std::uint64_t first_window) {
  place = LastPlace();
  ReadOptions forward = options;
  forward.map = false;
  const std::uint64_t size = source_->Size();
  // Room for at least two closing records per wanted entry, so a large count does not begin with a
  // window far too small.
  std::uint64_t window = std::max<std::uint64_t>(
      std::max<std::uint64_t>(first_window, kClosingRecordSize),
      std::uint64_t{count} * 2 * kClosingRecordSize);
  for (;;) {
    std::uint64_t start = 0;
    if (size > window) {
      // Look for a resynchronisation point in the bytes after size - window.
      bool found = false;
      Status status =
          ProbeResyncPoint(*source_, size, size - window, found, start);
      if (!status.ok()) return status;
      if (!found) {
        // Growing fourfold ends the search: once the window covers the file, start stays 0 and no
        // point is needed.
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
    // At start 0 a short count is accepted, since the file holds no more.
    if (start > 0 && total < count) {
      window *= 4;
      continue;
    }
    // The entry where the last `count` begin. Framing goes on from any
    // entry's start as from the resynchronisation point before it.
    const std::uint64_t skip = total > count ? total - count : 0;
    // With total 130 and count 100, skip is 30 and the 31st entry is the place; with only 40 in
    // the file, skip is 0 and all 40 count.
    place.count = static_cast<std::size_t>(total - skip);
    place.from = start;
    if (skip > 0) {
      std::uint64_t seen = 0;
      auto finder = [&](const Entry& entry) {
        if (seen++ == skip) {
          place.from = entry.offset;
          // Damage is handed on while the record before it is the last
          // one seen: a read from here keeps it as this one did.
          place.time_before = wait_.time_before;
        }
      };
      // A second pass from the same start, to get the offset that counting did not keep.
      status = Restart(start);
      if (status.ok()) status = Read(selection, finder, forward);
      if (!status.ok()) return status;
    }
    return Status();
  }
}

}  // namespace day
