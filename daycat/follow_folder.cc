// SPDX-License-Identifier: MIT
// Following an input: what is watched of it, and in a folder the day files
// that come, go or change between one look and the next.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "daycat/follower.h"
#include "daycat/system.h"
#include "format/day_file_name.h"

namespace daycat {

bool Follower::Begin() {
  folder_mode_ = day::IsDirectory(target_);
  // A link is followed to the folder its file really lies in.
  watcher_.Watch(folder_mode_ ? target_ : day::FolderOf(ResolvedPath(target_)));
  if (folder_mode_) {
    StartFolder();
    return true;
  }
  return Start(Add(target_), /*from_end=*/true);
}

bool Follower::WaitAndCheck(int most_ms) {
  if (!watcher_.Wait(most_ms)) return false;
  Check();
  return true;
}

void Follower::StartFolder() {
  const std::vector<std::string> paths = Candidates();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Followed& file = Add(paths[i]);
    if (i + 1 == paths.size()) {
      if (!Start(file, /*from_end=*/true)) files_.erase(paths[i]);
    } else if (!SkipToEnd(file)) {
      files_.erase(paths[i]);
    }
  }
}

std::vector<std::string> Follower::Candidates() {
  std::vector<std::string> paths, candidates;
  if (!day::ListDayFiles(target_, paths).ok()) return candidates;
  for (const std::string& path : paths) {
    watcher_.WatchWhereItLies(path);
    if (IsCandidate(path)) candidates.push_back(path);
  }
  return candidates;
}

bool Follower::IsCandidate(const std::string& path) {
  std::uint64_t size = 0;
  return day::IsRegularFile(path, size) && size > 0;
}

bool Follower::Changed(const std::string& name) const {
  return watcher_.everything_changed() || Named(name);
}

void Follower::Check() {
  if (!folder_mode_) {
    Followed& file = files_.begin()->second;
    if (file.fresh) {
      // It came back: read the new file from its start.
      if (day::Exists(target_)) Start(file, false);
    } else if (Changed(file.name) && !CheckFile(file, !Named(file.name))) {
      file.reader.reset();
      file.fresh = true;
    }
    return;
  }
  std::vector<std::string> gone;
  for (auto& [path, file] : files_) {
    if (!Changed(file.name)) continue;
    if (!CheckFile(file, !Named(file.name))) gone.push_back(path);
  }
  for (const std::string& path : gone) files_.erase(path);
  // The host starts the next day's file at midnight: a day file that
  // came, or came back, is read from its start.
  std::vector<std::string> came;
  if (watcher_.everything_changed()) {
    came = Candidates();
  } else {
    const std::set<std::string> names(watcher_.changed().begin(),
                                      watcher_.changed().end());
    for (const std::string& name : names) {
      if (!day::IsDayFileName(name)) continue;
      const std::string path = day::JoinPath(target_, name);
      watcher_.WatchWhereItLies(path);
      if (IsCandidate(path)) came.push_back(path);
    }
  }
  for (const std::string& path : came) {
    if (files_.count(path) > 0) continue;
    if (!Start(Add(path), false)) files_.erase(path);
  }
}

bool Follower::Named(const std::string& name) const {
  const auto& names = watcher_.changed();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace daycat
