// SPDX-License-Identifier: MIT
// The reader: one object that owns what reading a day file needs (the open
// input, the framing scanner and the buffer that keeps an undecided tail
// between blocks) and hands each entry found to a sink. Every front end
// reads through it: daycat in all its modes and when following, the Python
// module. Platform-free; the platform sits behind reader/input.h.
#ifndef READER_READER_H_
#define READER_READER_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "reader/input.h"
#include "reader/scanner.h"
#include "reader/selection.h"
#include "reader/sinks.h"
#include "reader/status.h"
#include "reader/time_bisect.h"

namespace day {

struct ReadOptions {
  // A regular file may be scanned where it lies in a mapping, which spares
  // copying it: only for sinks that a bus error cutting the scan short
  // leaves with nothing half shown.
  bool map = false;
  // How the input ends: kFinal for a whole read, kForNow when following (a
  // record in flight stays undecided, for the next read to finish),
  // kBeforeRecord for a part of a file that ends at a resynchronisation
  // point (`limit`), framed as the whole file's read frames it.
  ScanEnd end = ScanEnd::kFinal;
  // With kFinal: how long to wait for a record in flight at the end of a
  // file that a writer may still be writing, one changed in the last
  // kWritingSeconds (the writer's bytes become visible page by page, so its
  // last part may lag by microseconds). A file left alone longer is not
  // waited for: its last bytes are all there will be.
  int settle_milliseconds = 50;
  // Called before a read of an input that is not a regular file would have
  // to wait for bytes (a pipe, a terminal): the moment to flush output.
  std::function<void()> idle;
  // Asked between blocks and when a signal interrupts a wait for bytes:
  // true ends the read there, with success (the sink can take no more, or
  // a stop was asked for).
  std::function<bool()> stop;
  // No byte at or past this offset of the input is read: the input ends
  // there for this read (with kFinal, a record cut by it is incomplete,
  // and not waited for). A second read of a file that is being appended
  // to, limited to where the first one ended, frames exactly as it did.
  std::uint64_t limit = UINT64_MAX;
};

// How recently a file must have changed for a writer to be still writing
// it: a record is written whole in one call, so a record in flight is
// finished within moments.
constexpr int kWritingSeconds = 2;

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

class Reader {
 public:
  Reader() : buffer_(kReadBlockSize + RecordScanner::kMaxPending) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Opens `path` ("-" is standard input) and stands at its start. Whatever
  // was open before is closed.
  Status Open(const std::string& path);
  // Reads `in`, opened already, from its start instead.
  void Adopt(Input&& in) {
    Close();
    in_ = std::move(in);
  }
  // Reads `source` from its start instead, until Open, Adopt or Close;
  // `source` must outlive that. input() is then a closed Input.
  void ReadFrom(ByteSource& source) {
    Close();
    source_ = &source;
  }
  void Close();
  bool is_open() const { return source_ != &in_ || in_.is_open(); }
  const Input& input() const { return in_; }

  // Where the next entry found will start: the stream offset of the first
  // byte not yet decided.
  std::uint64_t offset() const { return scanner_.offset(); }
  // How far the input has been read: offset() and the undecided bytes kept.
  std::uint64_t read_up_to() const { return scanner_.offset() + pending_; }

  // Up to `count` bytes of a regular file that end at `end` (fewer at its
  // start, or where it is shorter now) into `bytes`; nothing for other
  // inputs. A failed read is a failure, not bytes that changed.
  Status BytesBefore(std::uint64_t end, std::size_t count, std::string& bytes);

  // Frames afresh from `offset`: nothing undecided is kept, and a regular
  // file is read on from there. `time_before`: the time of the record
  // before `offset` (kNoTime for none), for damage a window may keep.
  Status Restart(std::uint64_t offset, std::int64_t time_before = kNoTime);

  // Where the records of a regular file with times in [lowest, highest]
  // lie, should its times ascend, found by bisection (reader/time_bisect.h)
  // wherever the reader stands; not ascending for any other input.
  Status FindWindow(std::int64_t lowest, std::int64_t highest,
                    const WindowOptions& options, WindowSpan& span);

  // Reads from where the reader stands to the end (for now, with
  // ScanEnd::kForNow, keeping a record in flight for the next call) and
  // hands each entry to sink(const Entry&). On failure the entries before
  // it have been handed on.
  template <typename Sink>
  Status Read(Sink& sink, const ReadOptions& options);

  // The same through `selection`, which costs nothing when it selects all.
  // Damage the window may keep waits for the record after it: at the end
  // of a part (ScanEnd::kBeforeRecord) that record is the one at `limit`;
  // when following (kForNow) it waits in the reader for the next call.
  template <typename Sink>
  Status Read(const Selection& selection, Sink& sink,
              const ReadOptions& options) {
    if (selection.selects_all()) return Read(sink, options);
    Selected<Sink> selected(selection, sink, wait_);
    const Status status = Read(selected, options);
    if (wait_.waiting.empty() || (options.stop && options.stop())) {
      return status;
    }
    if (!status.ok()) {
      selected.Decide(kNoTime);
    } else if (options.end == ScanEnd::kBeforeRecord) {
      selected.Decide(RecordTimeAt(options.limit));
    } else if (options.end == ScanEnd::kFinal) {
      selected.Decide(kNoTime);
    }
    return status;
  }

  // The same from a reader that stands at the start of a file, where the
  // selection has a time window: in a regular file whose times ascend,
  // only the span FindWindow finds is read, and its records are checked
  // for a step back before any is handed on; any other file is read whole.
  template <typename Sink>
  Status ReadWindow(const Selection& selection, Sink& sink,
                    const ReadOptions& options);

  // The last `last.wanted()` entries that `selection` accepts, into `last`.
  // A regular file is framed backwards from its end (FindLast), not read
  // whole; anything else is read to its end. Leaves the reader at the end,
  // so that following can go on from there.
  Status ReadLast(const Selection& selection, LastEntries& last,
                  const ReadOptions& options);

  // Where the last `count` entries that `selection` accepts begin in a
  // regular file, and how many there are (fewer where the file holds
  // fewer): found by counting them in growing windows back from the end,
  // each framed from a resynchronisation point, so that nothing is held
  // however many are wanted. Restart(place.from) and a read then give
  // exactly those entries, and whatever was written after.
  struct LastPlace {
    std::uint64_t from = 0;
    std::size_t count = 0;
    std::int64_t time_before = kNoTime;  // of the record before `from`
  };
  // `first_window`: the bytes the first count looks back over (the tests
  // make it small, so that the windows grow and resynchronise often).
  Status FindLast(const Selection& selection, std::size_t count,
                  LastPlace& place, const ReadOptions& options,
                  std::uint64_t first_window = std::uint64_t{1} << 16);

 private:
  template <typename Sink>
  struct MappedScan;
  template <typename Sink>
  Status ScanMapped(Sink& sink, const ReadOptions& options);

  std::uint8_t* data() { return buffer_.data(); }
  // The time of the record that starts at `offset` of a regular file;
  // kNoTime where none does, it has none, or it cannot be read.
  std::int64_t RecordTimeAt(std::uint64_t offset);
  // Drops the first `used` of the undecided bytes, keeping the rest.
  void Consume(std::size_t used) {
    std::memmove(buffer_.data(), buffer_.data() + used, pending_ - used);
    pending_ -= used;
  }

  Input in_;
  ByteSource* source_ = &in_;  // in_, or what ReadFrom was given
  RecordScanner scanner_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pending_ = 0;  // undecided bytes at the front of buffer_
  DamageWait wait_;          // what a selection's read keeps between calls
};

template <typename Sink>
struct Reader::MappedScan {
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

// Scans the regular file up to its size now in mapped windows, from the
// scanner's offset; leaves the input's position at the first byte not yet
// decided.
template <typename Sink>
Status Reader::ScanMapped(Sink& sink, const ReadOptions& options) {
  const std::uint64_t page = Input::MapAlignment();
  if (page > kMaxMapAlignment) return Status();  // the block reader does it all
  const std::uint64_t size = std::min(source_->Size(), options.limit);
  std::uint64_t done = scanner_.offset();
  while (done < size && size - done > RecordScanner::kMaxPending) {
    if (options.stop && options.stop()) break;
    const std::uint64_t start = done - done % page;
    const std::size_t length = static_cast<std::size_t>(
        std::min<std::uint64_t>(kMapWindowSize, size - start));
    const std::uint8_t* const view = source_->Map(start, length);
    if (view == nullptr) break;  // the block reader takes over
    const std::size_t skip = static_cast<std::size_t>(done - start);
    MappedScan<Sink> scan = {view + skip, length - skip, &scanner_, &sink, 0};
    const bool whole =
        RunGuardedAgainstBusErrors(&MappedScan<Sink>::Run, &scan);
    source_->Unmap(view, length);
    if (!whole) {
      return Status(EIO,
                    "could not be read whole: it shrank while being read, or "
                    "the device failed");
    }
    done += scan.used;
  }
  return source_->Seek(done);
}

template <typename Sink>
Status Reader::Read(Sink& sink, const ReadOptions& options) {
  if (options.map && source_->is_regular() && pending_ == 0) {
    Status status = ScanMapped(sink, options);
    if (!status.ok()) return status;
  }
  int waited = 0;
  for (;;) {
    if (options.stop && options.stop()) return Status();
    const bool follows = options.end == ScanEnd::kForNow;
    if ((options.idle || follows) && !source_->is_regular() &&
        !source_->HasBytesNow()) {
      // A stream that pauses (a FIFO its writer keeps open): when following,
      // what is there is decided now, not once more bytes come.
      if (follows) Consume(scanner_.Scan(data(), pending_, options.end, sink));
      if (options.idle) options.idle();
    }
    std::size_t room = buffer_.size() - pending_;
    const std::uint64_t read_to = read_up_to();
    const bool limited = read_to + room >= options.limit;
    if (limited) {
      room = static_cast<std::size_t>(
          options.limit > read_to ? options.limit - read_to : 0);
    }
    std::size_t got = 0;
    Status status;
    if (room > 0) status = source_->Read(data() + pending_, room, got);
    if (status.code() == EINTR) {
      if (options.stop && options.stop()) return Status();
      continue;
    }
    if (!status.ok()) {
      scanner_.Scan(data(), pending_, ScanEnd::kFinal, sink);
      pending_ = 0;
      return status;
    }
    if (got > 0) {
      pending_ += got;
      Consume(scanner_.Scan(data(), pending_, ScanEnd::kMore, sink));
      continue;
    }
    if (options.end == ScanEnd::kFinal && source_->is_regular() && !limited &&
        waited < options.settle_milliseconds &&
        (waited > 0 || source_->ChangedWithin(kWritingSeconds))) {
      // A record in flight at the end is given a moment to arrive whole.
      RecordScanner probe = scanner_;
      bool in_flight = false;
      probe.Scan(data(), pending_, ScanEnd::kFinal,
                 [&in_flight](const Entry& entry) {
                   if (entry.type == EntryType::kIncomplete) in_flight = true;
                 });
      if (in_flight) {
        SleepMilliseconds(1);
        ++waited;
        continue;
      }
    }
    Consume(scanner_.Scan(data(), pending_, options.end, sink));
    return Status();
  }
}

template <typename Sink>
Status Reader::ReadWindow(const Selection& selection, Sink& sink,
                          const ReadOptions& options) {
  // Damage beside a record with no time reaches past any window (the
  // window's rule for damage), wherever in the file it lies: a selection
  // that keeps damage reads the whole file.
  if (!selection.bounded() || selection.KeepsDamage() ||
      !source_->is_regular() || read_up_to() != 0) {
    return Read(selection, sink, options);
  }
  WindowOptions look;
  look.check_window = true;
  look.stop = options.stop;
  WindowSpan span;
  Status status =
      FindWindow(selection.first_time(), selection.last_time(), look, span);
  if (status.code() == EINTR && options.stop) return Status();  // stopped
  if (!status.ok()) return status;
  if (!span.ascending) return Read(selection, sink, options);
  status = Restart(span.from);
  if (!status.ok()) return status;
  ReadOptions window = options;
  if (span.to < span.size && span.to < options.limit) {
    // It ends at the end of a record, which is framed as the whole
    // file's read frames it.
    window.limit = span.to;
    window.end = ScanEnd::kBeforeRecord;
  }
  return Read(selection, sink, window);
}

}  // namespace day

#endif  // READER_READER_H_
