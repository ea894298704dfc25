// SPDX-License-Identifier: MIT
#include "daycat/change_watcher.h"

#include "daycat/system.h"
#include "reader/input.h"

namespace daycat {

void ChangeWatcher::WatchWhereItLies(const std::string& path) {
  if (poll_only_ || !day::IsLink(path)) return;
  const std::string target = ResolvedPath(path);
  std::string& watched = link_targets_[path];
  // One that led somewhere and leads nowhere now (its file deleted): where
  // it led is still watched, for the file that comes there.
  if (watched == target || (target == path && !watched.empty())) return;
  watched = target;
  const std::string::size_type slash = path.find_last_of(day::kPathSeparators);
  const std::string name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  if (target == path || !WatchLinked(target, name)) PollOnly();
}

}  // namespace daycat
