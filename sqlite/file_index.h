// SPDX-License-Identifier: MIT
// What one scan learns of a day file, kept per connection so that a time
// window is found without reading the file again: the range of its stored
// times, whether they ascend, and every so often where an entry starts and
// the time of the first record from there on. A file that changed (another
// file, another size, written or changed since) is learnt afresh, and so is
// one whose bytes where a scan would start differ from those learnt: a
// rewrite can keep the size and the times a coarse clock gives.
#ifndef SQLITE_FILE_INDEX_H_
#define SQLITE_FILE_INDEX_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "reader/input.h"
#include "reader/reader.h"
#include "reader/status.h"
#include "reader/time_range.h"

namespace daysql {

struct FileFacts {
  day::Input::Identity identity;
  // Where the times of an ascending file lie can be looked up, not
  // scanned for.
  day::TimeRange times;
  // Entry starts, in file order, each with the time of the first record
  // with a time at or after it (or of none: past every time).
  struct Point {
    std::uint64_t offset;
    std::int64_t first_time;
    bool has_time;
    std::uint64_t digest;  // of the bytes from `offset` on (kCheckBytes)
  };
  std::vector<Point> points;

  // Where a scan for times at or after `since` may start: every record
  // before it is earlier. Only for ascending files.
  std::uint64_t StartFor(std::int64_t since) const;
  // Whether the bytes a scan from StartFor(since) relies on are still
  // those learnt, in the file `reader` has open: where it starts, and
  // where the last times lie.
  bool StillHolds(day::Reader& reader, std::int64_t since) const;
};

class FileIndex {
 public:
  // The facts of the file `reader` has open as `path` if a scan has learnt
  // them for the file as it is, for a scan from StartFor(since); null
  // otherwise.
  const FileFacts* Known(const std::string& path, day::Reader& reader,
                         std::int64_t since);

  // The facts of the file `reader` has open as `path`, learnt now by one
  // scan unless known for the file as it is, for a scan from
  // StartFor(since). `stop` is asked between the blocks of that scan: true
  // ends it with EINTR.
  day::Status FactsOf(const std::string& path, day::Reader& reader,
                      std::int64_t since, const std::function<bool()>& stop,
                      const FileFacts*& facts);

  static constexpr std::uint64_t kPointEvery = std::uint64_t{1} << 16;
  static constexpr std::size_t kCheckBytes = 64;

 private:
  std::map<std::string, FileFacts> known_;
};

}  // namespace daysql

#endif  // SQLITE_FILE_INDEX_H_
