// SPDX-License-Identifier: MIT
#include "sqlite/file_index.h"

#include <algorithm>

#include "format/records.h"
#include "format/time_rule.h"

namespace daysql {

std::uint64_t FileFacts::StartFor(std::int64_t since) const {
  // The last point whose first time is before `since`: everything before
  // it is earlier still.
  auto after = std::partition_point(
      points.begin(), points.end(),
      [since](const Point& p) { return p.has_time && p.first_time < since; });
  if (after == points.begin()) return 0;
  return std::prev(after)->offset;
}

day::Status FileIndex::FactsOf(const std::string& path, day::Reader& reader,
                               const FileFacts*& facts) {
  facts = nullptr;
  day::Input::Identity identity;
  if (!reader.input().is_regular() || !reader.input().Identify(identity)) {
    return day::Status(EINVAL, "not a regular file");
  }
  auto it = known_.find(path);
  if (it != known_.end() && it->second.identity == identity) {
    facts = &it->second;
    return day::Status();
  }
  FileFacts learnt;
  learnt.identity = identity;
  std::uint64_t next_point = 0;
  // Points waiting for the time of the first record after them.
  std::size_t waiting = 0;
  auto learn = [&](const day::Entry& entry) {
    if (entry.offset >= next_point) {
      learnt.points.push_back({entry.offset, 0, false});
      next_point = entry.offset + kPointEvery;
    }
    if (!day::IsRecord(entry.type)) return;
    const std::int64_t time = day::EntryTime(entry);
    learnt.times.Add(time);
    if (time == day::kNoTime) return;
    for (; waiting < learnt.points.size(); ++waiting) {
      learnt.points[waiting].first_time = time;
      learnt.points[waiting].has_time = true;
    }
  };
  day::Status status = reader.Restart(0);
  day::ReadOptions options;
  if (status.ok()) status = reader.Read(learn, options);
  if (status.ok() && reader.read_up_to() < identity.size) {
    status = day::Status(EIO, "shrank while being read");
  }
  if (!status.ok()) return status;
  // Learnt as the file was when the scan began: one that changed while it
  // ran is learnt again next time.
  FileFacts& kept = known_[path] = std::move(learnt);
  facts = &kept;
  return status;
}

}  // namespace daysql
