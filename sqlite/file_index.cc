// SPDX-License-Identifier: MIT
#include "sqlite/file_index.h"

#include <algorithm>

#include "format/records.h"
#include "format/time_rule.h"

namespace daysql {

namespace {

// FNV-1a over the bytes from a point on, as far as kCheckBytes.
std::uint64_t DigestAt(day::Reader& reader, std::uint64_t offset,
                       std::uint64_t size) {
  const std::uint64_t end =
      std::min<std::uint64_t>(size, offset + FileIndex::kCheckBytes);
  // Bytes that cannot be read digest as none: the index is then not
  // trusted, and the scan learns the file again.
  std::string bytes;
  if (end > offset && !reader.BytesBefore(end, end - offset, bytes).ok()) {
    bytes.clear();
  }
  std::uint64_t digest = 14695981039346656037ull;
  for (const char c : bytes) {
    digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return digest;
}

std::size_t PointFor(const FileFacts& facts, std::int64_t since) {
  auto after = std::partition_point(
      facts.points.begin(), facts.points.end(),
      [since](const auto& p) { return p.has_time && p.first_time < since; });
  return after == facts.points.begin()
             ? 0
             : static_cast<std::size_t>(after - facts.points.begin()) - 1;
}

}  // namespace

std::uint64_t FileFacts::StartFor(std::int64_t since) const {
  // The last point whose first time is before `since`: everything before
  // it is earlier still.
  if (points.empty()) return 0;
  return points[PointFor(*this, since)].offset;
}

bool FileFacts::StillHolds(day::Reader& reader, std::int64_t since) const {
  if (points.empty()) return true;
  for (const std::size_t i : {PointFor(*this, since), points.size() - 1}) {
    if (DigestAt(reader, points[i].offset, identity.size) != points[i].digest) {
      return false;
    }
  }
  return true;
}

const FileFacts* FileIndex::Known(const std::string& path, day::Reader& reader,
                                  std::int64_t since) {
  day::Input::Identity identity;
  auto it = known_.find(path);
  if (it == known_.end() || !reader.input().Identify(identity) ||
      !(it->second.identity == identity) ||
      !it->second.StillHolds(reader, since)) {
    return nullptr;
  }
  return &it->second;
}

day::Status FileIndex::FactsOf(const std::string& path, day::Reader& reader,
                               std::int64_t since,
                               const std::function<bool()>& stop,
                               const FileFacts*& facts) {
  facts = nullptr;
  day::Input::Identity identity;
  if (!reader.input().is_regular() || !reader.input().Identify(identity)) {
    return day::Status(EINVAL, "not a regular file");
  }
  facts = Known(path, reader, since);
  if (facts != nullptr) return day::Status();
  FileFacts learnt;
  learnt.identity = identity;
  std::uint64_t next_point = 0;
  // Points waiting for the time of the first record after them.
  std::size_t waiting = 0;
  auto learn = [&](const day::Entry& entry) {
    if (entry.offset >= next_point) {
      learnt.points.push_back({entry.offset, 0, false, 0});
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
  bool stopped = false;
  day::Status status = reader.Restart(0);
  day::ReadOptions options;
  options.stop = [&stop, &stopped] { return stopped = stop && stop(); };
  if (status.ok()) status = reader.Read(learn, options);
  if (status.ok() && stopped) return day::Status(EINTR, "interrupted");
  if (status.ok() && reader.read_up_to() < identity.size) {
    status = day::Status(EIO, "shrank while being read");
  }
  if (!status.ok()) return status;
  for (FileFacts::Point& p : learnt.points) {
    p.digest = DigestAt(reader, p.offset, identity.size);
  }
  // Learnt as the file was when the scan began: one that changed while it
  // ran is learnt again next time.
  FileFacts& kept = known_[path] = std::move(learnt);
  facts = &kept;
  return status;
}

}  // namespace daysql
