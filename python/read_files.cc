// SPDX-License-Identifier: MIT
#include "python/read_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

#include "reader/input.h"
#include "reader/read_in_parts.h"
#include "reader/reader.h"
#include "reader/sources.h"

namespace dayfile_python {

namespace {

// One file into `rows`; false with `failure` set if it could not be read.
template <typename Sink>
bool ReadOne(day::Reader& reader, const std::string& path,
             const day::Selection& selection, const day::ReadOptions& options,
             Sink& rows, std::optional<Failure>& failure, std::size_t index) {
  try {
    day::Status status = reader.Open(path);
    if (status.ok()) status = reader.ReadWindow(selection, rows, options);
    if (!status.ok()) {
      failure = Failure{Failure::Why::kStatus, status, index};
    }
  } catch (const std::bad_alloc&) {
    failure = Failure{Failure::Why::kMemory, {}, index};
  }
  return !failure;
}

std::optional<Failure> ReadInTurn(const std::vector<std::string>& paths,
                                  const day::Selection& selection,
                                  const std::function<bool()>& interrupted,
                                  RowSink& rows) {
  day::ReadOptions options;
  bool stopped = false;
  options.stop = [&] { return stopped = interrupted(); };
  day::Reader reader;
  std::optional<Failure> failure;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    rows.file = static_cast<std::uint32_t>(i);
    const bool read =
        ReadOne(reader, paths[i], selection, options, rows, failure, i);
    if (stopped) return Failure{Failure::Why::kInterrupted, {}, i};
    if (!read) return failure;
  }
  return std::nullopt;
}

// How many rows of each table a part gives.
struct Counts {
  std::size_t marks = 0, closings = 0, damage = 0;
  void operator()(const day::Entry& entry) {
    switch (entry.type) {
      case day::EntryType::kMark:
        ++marks;
        break;
      case day::EntryType::kClosing:
        ++closings;
        break;
      default:
        ++damage;
    }
  }
};

// Writes a part's rows into its place in the arrays, found beforehand;
// `overran` once the part gives more rows than were counted (its file was
// rewritten in between), and nothing is written past the place.
struct PlacedRows {
  std::uint32_t file;
  MarkRow* marks;
  ClosingRow* closings;
  DamageRow* damage;
  Counts room, written;
  bool overran = false;

  void operator()(const day::Entry& entry) {
    switch (entry.type) {
      case day::EntryType::kMark:
        if (written.marks == room.marks) break;
        marks[written.marks++] = MarkRowOf(entry, file);
        return;
      case day::EntryType::kClosing:
        if (written.closings == room.closings) break;
        closings[written.closings++] = ClosingRowOf(entry, file);
        return;
      default:
        if (written.damage == room.damage) break;
        damage[written.damage++] = DamageRowOf(entry, file);
        return;
    }
    overran = true;
  }
  bool exact() const {
    return !overran && written.marks == room.marks &&
           written.closings == room.closings && written.damage == room.damage;
  }
};

using Clock = std::chrono::steady_clock;
// How often the calling thread asks whether to stop: often enough for
// Ctrl+C to feel immediate.
constexpr std::chrono::milliseconds kAskEvery{20};
// How long a part is read on the pool before the rest of it is left to
// the calling thread, which asks whether to stop while it reads: parts
// are quick, but one over a long run of damage (a sparse file) has no cut
// in it, however large it is.
constexpr std::chrono::milliseconds kPartTime{200};
// The parts each thread has, at the most, of files too large for parts of
// kPartBytes: cutting (a few KiB read at each cut, on the calling thread,
// where no stop can be asked) stays quick however large they are, and the
// threads still share them evenly.
constexpr std::uint64_t kPartsPerThread = 16;

// What a part that was counted gives, in file order.
struct Counted {
  std::size_t source = 0;
  std::uint64_t from = 0;
  Counts counts, start;
  std::uint64_t end = 0;  // where the count ended: the fill goes no further
  bool operator<(const Counted& o) const {
    return source != o.source ? source < o.source : from < o.from;
  }
};

// Several files, each cut into parts, in two passes of one PartedRead. The
// first counts the rows each part gives and notes where its read ended;
// then the arrays are made at their size, and the second pass reads each
// part again, no further than the first did, writing its rows straight
// into their place. Each row is written once, into memory made resident
// once.
class InParts : public day::PartsWork {
 public:
  InParts(const std::vector<std::string>& paths,
          const day::Selection& selection,
          const std::function<bool()>& interrupted)
      : paths_(paths), selection_(selection), interrupted_(interrupted) {
    for (const std::string& path : paths) sources_.emplace_back(path);
  }

  // The failure of the first file that failed; `in_turn` where the files
  // are to be read in turn instead: one gave other rows the second time
  // (it was rewritten), or became a stream.
  std::optional<Failure> Run(unsigned threads, std::uint64_t part_bytes,
                             RowSink& rows, bool& in_turn) {
    day::PartsOptions options;
    options.threads = threads;
    options.part_bytes = part_bytes;
    day::PartedRead read(sources_, options);
    if (read.threads() < 2) {
      in_turn = true;  // one part, or one core: a single pass does it
      return std::nullopt;
    }
    read_ = &read;
    slots_.assign(read.slots(), Slot());
    filling_ = false;
    read.Run(*this);
    if (interrupted_now_) return Failure{Failure::Why::kInterrupted, {}, 0};
    if (failure_ || stream_) {
      in_turn = stream_;
      return failure_;
    }
    Counts total;
    for (Counted& part : counted_) {
      part.start = total;
      total.marks += part.counts.marks;
      total.closings += part.counts.closings;
      total.damage += part.counts.damage;
    }
    if (!rows.marks.ReserveInPlace(total.marks) ||
        !rows.closings.ReserveInPlace(total.closings) ||
        !rows.damage.ReserveInPlace(total.damage)) {
      return Failure{Failure::Why::kMemory, {}, paths_.size()};
    }
    rows.marks.Resize(total.marks);
    rows.closings.Resize(total.closings);
    rows.damage.Resize(total.damage);
    rows_ = &rows;
    filling_ = true;
    read.Run(*this);
    if (interrupted_now_) return Failure{Failure::Why::kInterrupted, {}, 0};
    in_turn = changed_ || stream_;
    return failure_;
  }

  void Read(const day::Part& part, day::Reader& reader,
            const day::ReadOptions& options) override {
    Slot& slot = slots_[part.slot];
    slot = Slot();
    slot.reader = &reader;
    slot.options = options;
    if (filling_) {
      const Counted* counted = Find(part);
      if (counted == nullptr) {
        slot.changed = true;
        return;
      }
      const Counts& room = counted->counts;
      // Nothing of it to place (a window that keeps none of it): read once.
      if (room.marks == 0 && room.closings == 0 && room.damage == 0) return;
      slot.place =
          PlacedRows{static_cast<std::uint32_t>(part.source),
                     rows_->marks.mutable_data() + counted->start.marks,
                     rows_->closings.mutable_data() + counted->start.closings,
                     rows_->damage.mutable_data() + counted->start.damage,
                     counted->counts,
                     {}};
      // No further than the count went: the file may have grown since.
      if (part.last) slot.options.limit = counted->end;
    }
    const Clock::time_point until = Clock::now() + kPartTime;
    day::ReadOptions timed = slot.options;
    timed.stop = [&slot, &options, until] {
      if (options.stop && options.stop()) return true;
      if (Clock::now() < until) return false;
      slot.cut_short = true;
      return true;
    };
    ReadInto(slot, timed);
  }

  void Done(const day::Part& part, const day::Status& opened) override {
    Slot& slot = slots_[part.slot];
    if (!opened.ok()) {
      Fail(Failure{Failure::Why::kStatus, opened, part.source});
      return;
    }
    if (slot.cut_short && !read_->stopped()) {
      // The rest of a slow part, read on here where a stop can be asked.
      slot.cut_short = false;
      day::ReadOptions options = slot.options;
      options.stop = [this] { return AskedToStop(); };
      ReadInto(slot, options);
    }
    AskedToStop();
    if (read_->stopped()) return;
    if (slot.memory) {
      Fail(Failure{Failure::Why::kMemory, {}, part.source});
    } else if (!slot.status.ok()) {
      Fail(Failure{Failure::Why::kStatus, slot.status, part.source});
    } else if (filling_) {
      if (slot.changed || !slot.place.exact()) changed_ = true;
    } else {
      Counted counted;
      counted.source = part.source;
      counted.from = part.from;
      counted.counts = slot.counts;
      counted.end = slot.reader->offset();
      counted_.push_back(counted);
    }
  }

  void ReadStream(std::size_t, day::Reader*) override {
    // A path that became a stream since it was looked at.
    stream_ = true;
    read_->Stop();
  }

  void Failed(std::size_t source, const day::Status& status) override {
    Fail(Failure{Failure::Why::kStatus, status, source});
  }

 private:
  // What a part out makes, in the slot the read gives it.
  struct Slot {
    day::Reader* reader = nullptr;
    day::ReadOptions options;  // as the part is framed
    Counts counts;
    PlacedRows place{};
    day::Status status;
    bool memory = false;
    bool changed = false;
    bool cut_short = false;  // read no further than its time on the pool
  };

  void ReadInto(Slot& slot, const day::ReadOptions& options) {
    try {
      slot.status = filling_
                        ? slot.reader->Read(selection_, slot.place, options)
                        : slot.reader->Read(selection_, slot.counts, options);
    } catch (const std::bad_alloc&) {
      slot.memory = true;
    }
  }

  const Counted* Find(const day::Part& part) const {
    Counted key;
    key.source = part.source;
    key.from = part.from;
    const auto at = std::lower_bound(counted_.begin(), counted_.end(), key);
    if (at == counted_.end() || at->source != part.source ||
        at->from != part.from) {
      return nullptr;
    }
    return &*at;
  }

  // The first failure in file order ends the read: the parts come here in
  // that order.
  void Fail(const Failure& failure) {
    if (!failure_) failure_ = failure;
    read_->Stop();
  }

  // Whether the read is to stop, asked of `interrupted_` once a while.
  bool AskedToStop() {
    if (interrupted_now_) return true;
    if (Clock::now() - asked_ < kAskEvery) return false;
    asked_ = Clock::now();
    if (interrupted_()) {
      interrupted_now_ = true;
      read_->Stop();
    }
    return interrupted_now_;
  }

  const std::vector<std::string>& paths_;
  const day::Selection& selection_;
  const std::function<bool()>& interrupted_;
  std::vector<day::Source> sources_;
  day::PartedRead* read_ = nullptr;
  std::vector<Slot> slots_;
  std::vector<Counted> counted_;  // in file order
  RowSink* rows_ = nullptr;
  bool filling_ = false;
  std::optional<Failure> failure_;
  bool changed_ = false, stream_ = false, interrupted_now_ = false;
  Clock::time_point asked_ = Clock::now();
};

// Whether the time window of `selection` is found by bisection in every
// one of `paths` and spans so few bytes that reading them in turn is
// quicker than cutting the files into parts.
bool WindowsAreSmall(const std::vector<std::string>& paths,
                     const day::Selection& selection) {
  if (!selection.bounded() || selection.KeepsDamage()) return false;
  std::uint64_t total = 0;
  day::Reader reader;
  for (const std::string& path : paths) {
    std::uint64_t size = 0;
    day::WindowSpan span;
    if (path == "-" || !day::IsRegularFile(path, size) ||
        !reader.Open(path).ok() ||
        !reader
             .FindWindow(selection.first_time(), selection.last_time(), {},
                         span)
             .ok() ||
        !span.ascending) {
      return false;
    }
    total += span.to - span.from;
    if (total > kPartBytes) return false;
  }
  return true;
}

}  // namespace

std::optional<Failure> ReadFiles(const std::vector<std::string>& paths,
                                 const day::Selection& selection,
                                 unsigned threads,
                                 const std::function<bool()>& interrupted,
                                 RowSink& rows, std::uint64_t part_bytes) {
  // A pipe, a terminal or standard input may wait for bytes without end,
  // where only the calling thread could be woken by a signal, and can be
  // read once only: all is read in turn then. (A path that is not there
  // fails at once, wherever it is read.)
  std::uint64_t total = 0;
  if (threads > 1 && WindowsAreSmall(paths, selection)) threads = 1;
  for (std::size_t i = 0; threads > 1 && i < paths.size(); ++i) {
    std::uint64_t size = 0;
    if (paths[i] != "-" && day::IsRegularFile(paths[i], size)) {
      total += size;
    } else if (paths[i] == "-" || day::Exists(paths[i])) {
      threads = 1;
    }
  }
  if (threads > 1) {
    if (part_bytes == 0) {
      const std::uint64_t cores = std::min<std::uint64_t>(
          threads, std::max<std::size_t>(day::AvailableCores(), 1));
      part_bytes = std::max(kPartBytes, total / (cores * kPartsPerThread));
    }
    bool in_turn = false;
    std::optional<Failure> failure =
        InParts(paths, selection, interrupted)
            .Run(threads, part_bytes, rows, in_turn);
    if (!in_turn) return failure;
    rows.Clear();
  }
  return ReadInTurn(paths, selection, interrupted, rows);
}

}  // namespace dayfile_python
