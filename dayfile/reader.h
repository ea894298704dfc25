// SPDX-License-Identifier: MIT
// Reading whole inputs into entries: the one way every reader (daycat in all
// its modes, following, the Python module) gets from an open Input to
// framed entries. Platform-free; the platform sits behind input.h.
#ifndef DAYFILE_READER_H_
#define DAYFILE_READER_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "input.h"
#include "record_reader.h"
#include "selection.h"

namespace dayfile {

struct ReadOptions {
  // A regular file may be scanned where it lies in a mapping, which spares
  // copying it: only for sinks that a bus error cutting the scan short
  // leaves with nothing half shown.
  bool map = false;
  // How the input ends: kFinal for a whole read, kForNow when following (a
  // record in flight stays undecided, for the next read to finish).
  ScanEnd end = ScanEnd::kFinal;
  // With kFinal: how long to wait for a record in flight at the end of a
  // file that can still grow (the writer's bytes become visible page by
  // page, so its last part may lag by microseconds).
  int settle_milliseconds = 50;
  // Called before a read of an input that is not a regular file would have
  // to wait for bytes (a pipe, a terminal): the moment to flush output.
  std::function<void()> idle;
};

// Blocks large enough that reads cost little, small enough to stay in the
// cache between the read that fills them and the scan.
constexpr std::size_t kReadBlockSize = std::size_t{1} << 17;

// Mapped windows: large, so that mapping costs little per byte. Each window
// must take the scan past at least one byte, or it would loop forever: its
// start is rounded down by up to one page, and the scan leaves up to
// kMaxPending bytes undecided at its end.
constexpr std::size_t kMapWindowSize = std::size_t{16} << 20;
constexpr std::size_t kMaxMapAlignment = std::size_t{1} << 16;
static_assert(kMapWindowSize > kMaxMapAlignment + RecordScanner::kMaxPending,
              "every mapped window makes progress");

// A buffer that keeps the undecided tail of one block before the next.
class ReadBuffer {
 public:
  ReadBuffer() : bytes_(kReadBlockSize + RecordScanner::kMaxPending) {}
  std::uint8_t* data() { return bytes_.data(); }
  std::size_t capacity() const { return bytes_.size(); }
  std::size_t pending = 0;  // undecided bytes at the front
  void Consume(std::size_t used) {
    std::memmove(bytes_.data(), bytes_.data() + used, pending - used);
    pending -= used;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

namespace read_detail {

template <typename Sink>
struct MappedScan {
  const std::uint8_t* bytes;
  std::size_t size;
  RecordScanner* scanner;
  Sink* sink;
  std::size_t used;
  static void Run(void* self) {
    auto* s = static_cast<MappedScan*>(self);
    s->used = s->scanner->Scan(s->bytes, s->size, ScanEnd::kMore, *s->sink);
  }
};

// Scans the regular file `in` up to `size` in mapped windows, from the
// scanner's offset; leaves the input's position at the first byte not yet
// decided. False if the file could not be read whole.
template <typename Sink>
bool ScanMapped(Input& in, std::uint64_t size, RecordScanner& scanner,
                Sink& sink) {
  const std::uint64_t page = Input::MapAlignment();
  if (page > kMaxMapAlignment) return true;  // the block reader does it all
  std::uint64_t done = scanner.offset();
  while (done < size && size - done > RecordScanner::kMaxPending) {
    const std::uint64_t start = done - done % page;
    const std::size_t length = static_cast<std::size_t>(
        std::min<std::uint64_t>(kMapWindowSize, size - start));
    const std::uint8_t* const view = in.Map(start, length);
    if (view == nullptr) break;  // the block reader takes over
    const std::size_t skip = static_cast<std::size_t>(done - start);
    MappedScan<Sink> scan = {view + skip, length - skip, &scanner, &sink, 0};
    const bool whole = RunGuardedAgainstBusErrors(&MappedScan<Sink>::Run, &scan);
    Input::Unmap(view, length);
    if (!whole) return false;
    done += scan.used;
  }
  in.Seek(done);
  return true;
}

}  // namespace read_detail

// Reads `in` from its position to its end, framing with `scanner` (which
// must stand at that position) and handing each entry to sink(const
// Entry&). With ScanEnd::kForNow the undecided tail stays in `buffer`, to be
// offered again by the next call. False with `error` set if it could not be
// read whole; the entries before the failure have been handed on.
template <typename Sink>
bool ReadInput(Input& in, RecordScanner& scanner, ReadBuffer& buffer,
               Sink& sink, const ReadOptions& options, std::string& error) {
  if (options.map && in.is_regular() && buffer.pending == 0 &&
      !read_detail::ScanMapped(in, in.Size(), scanner, sink)) {
    error = "could not be read whole: it shrank while being read, or the "
            "device failed";
    return false;
  }
  int waited = 0;
  for (;;) {
    if (options.idle && !in.is_regular() && !in.HasBytesNow()) options.idle();
    const long long n = in.Read(buffer.data() + buffer.pending,
                                buffer.capacity() - buffer.pending, error);
    if (n > 0) {
      buffer.pending += static_cast<std::size_t>(n);
      buffer.Consume(
          scanner.Scan(buffer.data(), buffer.pending, ScanEnd::kMore, sink));
      continue;
    }
    if (n < 0) {
      scanner.Scan(buffer.data(), buffer.pending, ScanEnd::kFinal, sink);
      buffer.pending = 0;
      return false;
    }
    if (options.end == ScanEnd::kFinal && in.is_regular() &&
        waited < options.settle_milliseconds) {
      // A record in flight at the end is given a moment to arrive whole.
      RecordScanner probe = scanner;
      bool in_flight = false;
      probe.Scan(buffer.data(), buffer.pending, ScanEnd::kFinal,
                 [&in_flight](const Entry& entry) {
                   if (entry.kind == Entry::Kind::kIncomplete) in_flight = true;
                 });
      if (in_flight) {
        SleepMilliseconds(1);
        ++waited;
        continue;
      }
    }
    buffer.Consume(
        scanner.Scan(buffer.data(), buffer.pending, options.end, sink));
    return true;
  }
}

// An entry copied out of the stream, for readers that hold entries back
// (the last N).
struct HeldEntry {
  explicit HeldEntry(const Entry& e)
      : kind(e.kind), offset(e.offset), length(e.length) {
    if (e.bytes != nullptr) {
      std::memcpy(bytes, e.bytes, static_cast<std::size_t>(e.length));
    }
  }
  Entry view() const {
    return Entry{kind, offset, length,
                 kind == Entry::Kind::kUnrecognised ? nullptr : bytes};
  }
  Entry::Kind kind;
  std::uint64_t offset, length;
  std::uint8_t bytes[kClosingRecordSize] = {};
};

// The last `count` entries that `selection` accepts, oldest first.
class LastEntries {
 public:
  LastEntries(std::size_t count, const Selection& selection)
      : count_(count), selection_(selection) {}
  void operator()(const Entry& entry) {
    if (count_ == 0 || !selection_.Accepts(entry)) return;
    if (held_.size() == count_) held_.pop_front();
    held_.emplace_back(entry);
  }
  const std::deque<HeldEntry>& held() const { return held_; }
  std::deque<HeldEntry> Take() { return std::move(held_); }
  std::size_t wanted() const { return count_; }
  void Clear() { held_.clear(); }

 private:
  std::size_t count_;
  const Selection& selection_;
  std::deque<HeldEntry> held_;
};

// A position at or after `from` where a forward scan from the start of the
// file is sure to begin a record: a whole record starts there, and no
// record starting in the bytes before it reaches over it (so no scan can
// jump past it). `bytes` holds the file from `base`; false if none lies in
// [from, base + size).
bool FindResyncPoint(const std::uint8_t* bytes, std::uint64_t base,
                     std::size_t size, std::uint64_t from,
                     std::uint64_t& point);

// Reads the last entries of the regular file `in` into `last` without
// scanning all of it: frames backwards from the end in growing windows,
// each scanned forward from a resynchronisation point, until enough
// entries are found or the window reaches the start. Leaves `scanner` and
// `buffer` where the read ended, so that following can go on from there.
bool ReadLastEntries(Input& in, LastEntries& last, RecordScanner& scanner,
                     ReadBuffer& buffer, const ReadOptions& options,
                     std::string& error);

}  // namespace dayfile

#endif  // DAYFILE_READER_H_
