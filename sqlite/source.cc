// SPDX-License-Identifier: MIT
#include "sqlite/source.h"

#include <cerrno>
#include <cstdint>

#include "reader/input.h"

namespace daysql {

namespace {

day::Status NotRegular() { return day::Status(EINVAL, "not a regular file"); }

}  // namespace

day::Status CheckSource(const std::string& source) {
  std::uint64_t size = 0;
  if (day::IsDirectory(source) || day::IsRegularFile(source, size)) {
    return day::Status();
  }
  if (day::Exists(source)) return NotRegular();
  // A pattern is expanded when the scan starts, and each file it gives is
  // looked at then.
  if (day::HoldsPattern(source)) return day::Status();
  // Nothing can be seen there: the open says why (no such file, a name
  // too long, a folder that cannot be searched), and opens no device.
  day::Input probe;
  const day::Status status = probe.Open(source == "-" ? "./-" : source);
  if (!status.ok()) return status;
  return probe.is_regular() ? day::Status() : NotRegular();
}

day::Status ExpandSource(const std::string& source,
                         std::vector<day::Source>& files) {
  files.clear();
  // A file named "-" here: a scan never reads the host's standard input.
  if (source == "-") {
    files.emplace_back(source, day::Status(), day::HostOf("./-"));
    return day::Status();
  }
  day::ExpandSource(source, files);
  for (const day::Source& found : files) {
    // The first that failed fails the scan, with what it is said as.
    if (!found.status.ok()) return found.status;
  }
  return day::Status();
}

day::Status OpenSourceFile(const std::string& path, day::Reader& reader) {
  std::uint64_t size = 0;
  if (!day::IsRegularFile(path, size)) {
    // Refused before it is opened: opening a device may act on it.
    const day::Status status = CheckSource(path);
    return status.ok() ? NotRegular() : status;
  }
  day::Status status = reader.Open(path == "-" ? "./-" : path);
  if (status.ok() && !reader.input().is_regular()) {
    reader.Close();
    status = NotRegular();  // replaced since it was looked at
  }
  return status;
}

}  // namespace daysql
