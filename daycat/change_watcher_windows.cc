// SPDX-License-Identifier: MIT
// Following on Windows looks again every kPollMilliseconds: simple, and it
// sees changes made from anywhere, network shares included.
#include <windows.h>

#include "daycat/change_watcher.h"
#include "daycat/system.h"

namespace daycat {

ChangeWatcher::ChangeWatcher() = default;
ChangeWatcher::~ChangeWatcher() = default;
void ChangeWatcher::Watch(const std::string& dir) { dir_ = dir; }
void ChangeWatcher::PollOnly() { poll_only_ = true; }
void ChangeWatcher::AddWatch() {}
void ChangeWatcher::ReadEvents() {}
bool ChangeWatcher::WatchLinked(const std::string&, const std::string&) {
  return true;  // every look sees everything
}
bool ChangeWatcher::LinkedTo(int) const { return false; }

bool ChangeWatcher::Wait(int most_ms) {
  everything_ = true;
  if (StopRequested()) return false;
  const int pause =
      most_ms >= 0 && most_ms < kPollMilliseconds ? most_ms : kPollMilliseconds;
  Sleep(static_cast<DWORD>(pause));
  return !StopRequested();
}

}  // namespace daycat
