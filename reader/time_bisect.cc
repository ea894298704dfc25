// SPDX-License-Identifier: MIT
#include "reader/time_bisect.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>

#include "format/time_rule.h"
#include "reader/resync.h"
#include "reader/scanner.h"
#include "reader/time_range.h"

namespace day {

namespace {

// A record that holds a time, where a read of the whole file frames it.
struct Timed {
  std::uint64_t offset;
  std::uint64_t end;
  std::int64_t time;
};

// A probe looks at this much first: some hundred records, and the
// resynchronisation point is almost always within the first two. Damage
// that runs on is looked past in larger reads, as far as kLongestLook.
constexpr std::size_t kFirstLook = 4096;
constexpr std::size_t kLongestLook = 65536;
// Closer than this, the bounds are read between rather than bisected.
constexpr std::uint64_t kNear = 4 * kFirstLook;
// A bisection that has not closed in on its time by then (long damage,
// records with no time) reads forward from where it got to.
constexpr std::size_t kMostProbes = 64;
// A large file is also looked at every so often along its length, so that
// a clock that went back by more than the time between two looks (an hour
// where the clock is a zone's and summer time ends, in a large day file)
// is seen wherever the window is.
constexpr std::uint64_t kSampleEvery = std::uint64_t{4} << 20;
constexpr std::uint64_t kMostSamples = 32;
// A look along the file needs a record or two, not a hundred.
constexpr std::size_t kSampleLook = 512;
// The blocks of a read between the bounds, and of a window's own reading.
constexpr std::size_t kNearBlock = kNear;
constexpr std::size_t kReadBlock = 65536;

class Bisection {
 public:
  Bisection(ByteSource& in, std::uint64_t size, WindowSpan& span)
      : in_(in), size_(size), span_(span) {}

  // Where the records with times at or after `time` meet those before:
  // the offset of the last record before `time` (0 where none is), and the
  // end of the first at or after it (the size where none is).
  Status Boundary(std::int64_t time, std::uint64_t& before,
                  std::uint64_t& after_end);

  // Frames [from, to) as a read of the whole file frames it, `from` being
  // where an entry starts, and checks that the times ascend; `stop` is
  // asked between blocks.
  Status ReadForward(std::uint64_t from, std::uint64_t to,
                     const std::function<bool()>& stop);

  // Looks at the file's first and last few KiB (its least and greatest
  // times, which every other time must lie between), and at a few KiB
  // every kSampleEvery or so along a large file.
  Status Ends() {
    const std::vector<Timed>* found = nullptr;
    Status status = Probe(0, found);
    if (status.ok() && TailProbe() != 0) status = Probe(TailProbe(), found);
    const std::uint64_t samples = std::min(kMostSamples, size_ / kSampleEvery);
    for (std::uint64_t i = 1; status.ok() && i < samples; ++i) {
      status = Probe(size_ / samples * i, found, kSampleLook);
    }
    return status;
  }

  bool stepped_back() const { return stepped_back_; }

 private:
  // The records that a probe at `at` finds from the first
  // resynchronisation point at or after it; none where there is none
  // close, or only damage and records with no time.
  Status Probe(std::uint64_t at, const std::vector<Timed>*& found,
               std::size_t first_look = kFirstLook);
  // Records found in file order, one run of them; a step back within
  // them, or against what other runs found before and after them, is
  // noted.
  void Saw(const std::vector<Timed>& run);
  void Ascends(std::uint64_t offset, std::int64_t time);
  // Where the probe of the file's last bytes is made; 0 in a file small
  // enough for the first probe to see them.
  std::uint64_t TailProbe() const {
    return size_ > kFirstLook ? size_ - kFirstLook + RecordScanner::kMaxPending
                              : 0;
  }
  // Frames [from, to) and hands each timed record to `on`, which answers
  // whether to go on; `from` is where an entry starts.
  template <typename On>
  Status Frame(std::uint64_t from, std::uint64_t to, std::size_t block, On on,
               const std::function<bool()>& stop = nullptr);

  ByteSource& in_;
  const std::uint64_t size_;
  WindowSpan& span_;
  std::map<std::uint64_t, std::vector<Timed>> probed_;  // by where probed
  // The first and last times of each run seen, by offset: ascending
  // unless stepped_back_.
  std::map<std::uint64_t, std::int64_t> seen_;
  bool stepped_back_ = false;
  std::vector<std::uint8_t> bytes_;
};

void Bisection::Ascends(std::uint64_t offset, std::int64_t time) {
  const auto it = seen_.emplace(offset, time).first;
  if (it->second != time) stepped_back_ = true;  // cannot be: framed alike
  if (it != seen_.begin() && std::prev(it)->second > time) {
    stepped_back_ = true;
  }
  const auto next = std::next(it);
  if (next != seen_.end() && next->second < time) stepped_back_ = true;
}

void Bisection::Saw(const std::vector<Timed>& run) {
  if (run.empty()) return;
  for (std::size_t i = 1; i < run.size(); ++i) {
    if (run[i].time < run[i - 1].time) stepped_back_ = true;
  }
  Ascends(run.front().offset, run.front().time);
  Ascends(run.back().offset, run.back().time);
}

template <typename On>
Status Bisection::Frame(std::uint64_t from, std::uint64_t to, std::size_t block,
                        On on, const std::function<bool()>& stop) {
  to = std::max(from, std::min(to, size_));
  RecordScanner scanner(from);
  bytes_.resize(block + RecordScanner::kMaxPending);
  std::uint64_t read_to = from;
  std::size_t pending = 0;
  bool going = true;
  auto sink = [&](const Entry& entry) {
    if (!going || !IsRecord(entry.type)) return;
    const std::int64_t time = EntryTime(entry);
    if (time != kNoTime) {
      going = on(Timed{entry.offset, entry.offset + entry.length, time});
    }
  };
  while (going) {
    if (stop && stop()) return Status(EINTR, "interrupted");
    const std::size_t room = static_cast<std::size_t>(
        std::min<std::uint64_t>(bytes_.size() - pending, to - read_to));
    std::size_t got = 0;
    if (room > 0) {
      const Status status =
          in_.ReadAt(read_to, bytes_.data() + pending, room, got);
      if (!status.ok()) return status;
    }
    read_to += got;
    pending += got;
    // A read that ends at the end of a record before the file's end decides
    // what it holds as a read of the whole does.
    const bool last = got < room || read_to >= to;
    const ScanEnd end = !last                       ? ScanEnd::kMore
                        : got == room && to < size_ ? ScanEnd::kBeforeRecord
                                                    : ScanEnd::kFinal;
    const std::size_t used = scanner.Scan(bytes_.data(), pending, end, sink);
    std::memmove(bytes_.data(), bytes_.data() + used, pending - used);
    pending -= used;
    if (last) break;
  }
  return Status();
}

Status Bisection::Probe(std::uint64_t at, const std::vector<Timed>*& found,
                        std::size_t first_look) {
  auto known = probed_.find(at);
  if (known != probed_.end()) {
    found = &known->second;
    return Status();
  }
  std::vector<Timed>& run = probed_[at];
  found = &run;
  // The bytes before `at` that a record over it could start in are read
  // too, to tell whether one does.
  const std::uint64_t base =
      at >= RecordScanner::kMaxPending ? at - RecordScanner::kMaxPending : 0;
  if (base >= size_) return Status();
  for (std::size_t look = first_look;; look *= 4) {
    bytes_.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(look, size_ - base)));
    std::size_t got = 0;
    span_.probes.push_back(base);
    const Status status = in_.ReadAt(base, bytes_.data(), bytes_.size(), got);
    if (!status.ok()) return status;
    std::uint64_t point = 0;
    // The file's first byte is where a read of the whole begins.
    const bool framed =
        at == 0 ? true : FindResyncPoint(bytes_.data(), base, got, at, point);
    if (framed) {
      const ScanEnd end =
          base + got >= size_ ? ScanEnd::kFinal : ScanEnd::kMore;
      RecordScanner scanner(point);
      const std::size_t skip = static_cast<std::size_t>(point - base);
      scanner.Scan(
          bytes_.data() + skip, got - skip, end, [&run](const Entry& entry) {
            if (!IsRecord(entry.type)) return;
            const std::int64_t time = EntryTime(entry);
            if (time == kNoTime) return;
            run.push_back({entry.offset, entry.offset + entry.length, time});
          });
    }
    if (!run.empty() || look >= kLongestLook || base + got >= size_) break;
  }
  Saw(run);
  return Status();
}

Status Bisection::Boundary(std::int64_t time, std::uint64_t& before,
                           std::uint64_t& after_end) {
  before = 0;
  after_end = size_;
  // The last record before `time` lies at or after `lo` (the start, or a
  // record before `time`) and before `hi` (a record at or after it, or the
  // end). The first and the last few KiB are looked at first: a window
  // before or after every time is found there.
  std::uint64_t lo = 0;
  std::uint64_t hi = size_;
  for (std::size_t probes = 0;; ++probes) {
    const bool at_tail = probes == 1 && TailProbe() != 0;
    std::uint64_t at = 0;
    if (at_tail) {
      at = TailProbe();
    } else if (probes > 0) {
      if (hi - lo <= kNear || probes >= kMostProbes) break;
      at = lo + (hi - lo) / 2;
    }
    const std::vector<Timed>* found = nullptr;
    const Status status = Probe(at, found);
    if (!status.ok()) return status;
    if (stepped_back_) return Status();
    if (found->empty()) {
      if (probes > 1) break;  // no time to go by here: read on from `lo`
      continue;
    }
    const auto first_after = std::partition_point(
        found->begin(), found->end(),
        [time](const Timed& record) { return record.time < time; });
    if (first_after != found->begin() && first_after != found->end()) {
      // The two sides meet inside what this probe framed.
      before = std::prev(first_after)->offset;
      after_end = first_after->end;
      return Status();
    }
    if (first_after == found->end()) {
      lo = found->back().offset;
      if (at_tail) {  // the file's last records are all before `time`
        before = lo;
        return Status();
      }
    } else if (at == 0) {  // none is before `time`
      after_end = first_after->end;
      return Status();
    } else if (first_after->offset < hi) {
      hi = first_after->offset;
    } else {
      break;  // no resynchronisation point closer: read on from `lo`
    }
  }
  // Read on from the last record known to lie before `time` (or the start)
  // to the first at or after it.
  before = lo;
  std::int64_t last = kNoTime;
  return Frame(lo, size_, kNearBlock, [&](const Timed& record) {
    if (record.time < last) stepped_back_ = true;
    last = record.time;
    if (record.time < time) {
      before = record.offset;
      return true;
    }
    after_end = record.end;
    Ascends(record.offset, record.time);
    return false;
  });
}

Status Bisection::ReadForward(std::uint64_t from, std::uint64_t to,
                              const std::function<bool()>& stop) {
  std::vector<Timed> ends;  // its first and last, against the probes'
  const Status status = Frame(
      from, to, kReadBlock,
      [&](const Timed& record) {
        if (!ends.empty() && record.time < ends.back().time) {
          stepped_back_ = true;
        }
        if (ends.size() < 2) ends.push_back(record);
        ends.back() = record;
        return !stepped_back_;
      },
      stop);
  Saw(ends);
  return status;
}

}  // namespace

Status FindWindow(ByteSource& in, std::uint64_t size, std::int64_t lowest,
                  std::int64_t highest, const WindowOptions& options,
                  WindowSpan& span) {
  span = WindowSpan();
  span.to = span.size = size;
  Bisection bisection(in, size, span);
  std::uint64_t unused = 0;
  Status status = bisection.Ends();
  if (status.ok() && !bisection.stepped_back() && lowest != kNoTime &&
      size > 0) {
    status = bisection.Boundary(lowest, span.from, unused);
  }
  if (status.ok() && !bisection.stepped_back() &&
      highest != std::numeric_limits<std::int64_t>::max() && size > 0) {
    status = bisection.Boundary(highest + 1, unused, span.to);
    span.to = std::max(span.to, span.from);
  }
  if (status.ok() && options.check_window && !bisection.stepped_back()) {
    status = bisection.ReadForward(span.from, span.to, options.stop);
  }
  span.ascending = status.ok() && !bisection.stepped_back();
  return status;
}

}  // namespace day
