// SPDX-License-Identifier: MIT
// Where a time window lies in a regular file whose times ascend, found by
// bisecting over resynchronisation points: a few dozen reads of a few KiB
// in place of a scan of the whole file. Each probe frames from a
// resynchronisation point, so it sees the records a read of the whole file
// sees there, and the times of every record a probe finds must ascend with
// their offsets, within the probe and across the probes (the file's first
// and last KiB, and a look every 4 MiB or so along a large one, among
// them); a step back means the file is to be read whole. One that no
// probe crosses is not seen.
#ifndef READER_TIME_BISECT_H_
#define READER_TIME_BISECT_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "reader/byte_source.h"
#include "reader/status.h"

namespace day {

struct WindowSpan {
  // The times seen ascended. False: the clock stepped back, and only a
  // read of the whole file finds every record of the window.
  bool ascending = false;
  // Where a read of the window starts: at the last record whose time is
  // before the window, so that damage between it and the window's first
  // record is read with what lies on both sides of it; 0 where there is
  // none.
  std::uint64_t from = 0;
  // Where that read may end: just past the first record whose time is
  // after the window (the damage before it is read whole, and the time
  // after it known), or the size where there is none.
  std::uint64_t to = 0;
  // The size of the file the span was found in.
  std::uint64_t size = 0;
  // The offset of each read made, in order: how the window was found.
  std::vector<std::uint64_t> probes;
};

struct WindowOptions {
  // The records from `from` to `to` are read too, and must ascend as well:
  // the window's own reading, for a front end that hands rows on before
  // it has read them all.
  bool check_window = false;
  // Asked between the blocks of that reading: true ends it with EINTR.
  std::function<bool()> stop;
};

// The span of the records of the first `size` bytes of `in` whose times
// lie in [lowest, highest] (kNoTime, never a record's time, for lowest:
// from the start), framed from the file's first byte. Reads at offsets,
// wherever `in` stands.
Status FindWindow(ByteSource& in, std::uint64_t size, std::int64_t lowest,
                  std::int64_t highest, const WindowOptions& options,
                  WindowSpan& span);

}  // namespace day

#endif  // READER_TIME_BISECT_H_
