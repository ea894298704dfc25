// SPDX-License-Identifier: MIT
// A whole read of sources on several threads, in parts: each regular file
// is cut where a read from its start is sure to begin a record
// (SplitAtResyncPoints), each part is read on a pool of threads by the
// front end's own work, and what follows each part is done on the calling
// thread strictly in order, with a bound on the parts out. Other sources
// (standard input, a FIFO) are handed back to be read whole, in their turn.
//
//   class Count : public day::PartsWork { ... };
//   day::PartedRead read(sources, options);
//   std::vector<Counted> counted(read.slots());  // state of each part out
//   read.Run(count);  // and again, with the same parts, for a second pass
#ifndef READER_READ_IN_PARTS_H_
#define READER_READ_IN_PARTS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "reader/reader.h"
#include "reader/sources.h"
#include "reader/status.h"

namespace day {

// One part of one source.
struct Part {
  std::size_t source = 0;  // its index among the sources
  // Its bytes. The last part's `to` is the file's size when it was cut: it
  // is read on to the file's end, as the end of a whole read is.
  std::uint64_t from = 0, to = 0;
  bool first = false, last = false;  // of its file
  // Which of PartedRead::slots() is this part's until its Done returns:
  // where a front end keeps what a part makes, reused part after part.
  std::size_t slot = 0;
};

// What a front end does with the parts; every call but Read is made on
// the thread that called PartedRead::Run.
class PartsWork {
 public:
  virtual ~PartsWork() = default;
  // On a pool thread: reads `part` from `reader`, which stands at
  // part.from in the part's file. `options` frames the part as one read of
  // the whole file frames it (its limit and end) and stops when the read is
  // stopped; a front end adds what it wants (map, idle) and keeps those.
  // Several parts are read at once, each touching only its slot's state. A
  // front end that reads twice ends its second read of a last part where
  // the first ended (ReadOptions::limit): the file may have grown since.
  virtual void Read(const Part& part, Reader& reader,
                    const ReadOptions& options) = 0;
  // Each part in order, once it and every part before it were read.
  // `opened` is how opening the file at the part went: where it failed,
  // Read was not called. After a stop, parts already out still come here
  // (read or not).
  virtual void Done(const Part& part, const Status& opened) = 0;
  // In its turn, a source that is no regular file: read it whole from
  // `reader`, which has it open. Null in a later run of the same read: a
  // stream can be read once only.
  virtual void ReadStream(std::size_t source, Reader* reader) = 0;
  // In its turn, a source that failed: its listing, opening or cutting.
  virtual void Failed(std::size_t source, const Status& status) = 0;
};

struct PartsOptions {
  // Asked for; the threads started are no more than the cores this
  // process may run on and the parts there are.
  std::size_t threads = 1;
  std::uint64_t part_bytes = std::uint64_t{1} << 19;
  // Asked now and then, from any of the threads: true stops the read as
  // Stop() does (a front end's own stop request: a signal, an interrupt).
  std::function<bool()> stop;
};

class PartedRead {
 public:
  // `sources` are read in place: they outlive the read.
  PartedRead(const std::vector<Source>& sources, const PartsOptions& options);
  ~PartedRead();
  PartedRead(const PartedRead&) = delete;
  PartedRead& operator=(const PartedRead&) = delete;

  // Reads every source in order into `work`. A later run reads the same
  // parts of the same files (cut once, at the first run).
  void Run(PartsWork& work);
  // Gives no more parts: called from Done, ReadStream or Failed (or from
  // any thread). Parts out are not read, or stop between blocks.
  void Stop() { stopped_ = true; }
  bool stopped() const;

  // The threads the pool runs, and how many parts may be out at once (each
  // in a slot of its own).
  std::size_t threads() const { return threads_; }
  std::size_t slots() const { return threads_ + 2; }

 private:
  // What a source is to the read, once it was reached.
  struct Plan {
    bool known = false;
    Status status;
    bool stream = false;
    std::vector<std::uint64_t> bounds;
  };
  struct Slot;

  void Reach(std::size_t index, Input& in);

  const std::vector<Source>& sources_;
  const std::uint64_t part_bytes_;
  const std::function<bool()> stop_;
  std::size_t threads_ = 1;
  std::vector<Plan> plans_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::atomic<bool> stopped_{false};
};

}  // namespace day

#endif  // READER_READ_IN_PARTS_H_
