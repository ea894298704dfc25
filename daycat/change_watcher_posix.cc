// SPDX-License-Identifier: MIT
// Following on POSIX systems: by inotify on Linux, looking again every
// kPollMilliseconds elsewhere and on network file systems. A stop asked for
// ends a wait through the stop signals' descriptor.
#include <poll.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/statfs.h>
#endif

#include <cstring>

#include "daycat/change_watcher.h"
#include "daycat/system.h"
#include "reader/input.h"

namespace daycat {

namespace {

#if defined(__linux__)
// File systems whose changes made elsewhere never reach inotify.
bool IsNetworkFileSystem(const std::string& path) {
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x564CUL:      // NCP
      return true;
    default:
      return false;
  }
}

// Changes to a folder's files and to the folder itself: bytes appended, a
// file created (the next day), deleted, renamed or truncated, the folder
// moved away or deleted.
constexpr std::uint32_t kFolderEvents =
    IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
    IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
#endif

}  // namespace

ChangeWatcher::ChangeWatcher() {
#if defined(__linux__)
  notify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
#endif
}

ChangeWatcher::~ChangeWatcher() {
  if (notify_ >= 0) close(notify_);
}

void ChangeWatcher::Watch(const std::string& dir) {
  dir_ = dir;
  AddWatch();
}

void ChangeWatcher::AddWatch() {
  polling_ = true;
  everything_ = true;
#if defined(__linux__)
  if (notify_ < 0) return;
  if (watch_ >= 0) inotify_rm_watch(notify_, watch_);
  watch_ = inotify_add_watch(notify_, dir_.c_str(), kFolderEvents);
  polling_ = watch_ < 0 || IsNetworkFileSystem(dir_);
#endif
}

void ChangeWatcher::PollOnly() {
  poll_only_ = true;
  polling_ = true;
}

bool ChangeWatcher::WatchLinked(const std::string& target,
                                const std::string& name) {
#if defined(__linux__)
  // The folder the target lies in, not the target itself: a file that
  // replaces it there is seen too.
  const std::string::size_type slash = target.find_last_of('/');
  if (notify_ < 0 || slash == std::string::npos) return false;
  const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
  if (IsNetworkFileSystem(folder)) return false;
  const int watch = inotify_add_watch(notify_, folder.c_str(), kFolderEvents);
  if (watch < 0) return false;
  const std::string leaf = target.substr(slash + 1);
  for (const Linked& linked : linked_) {
    if (linked.watch == watch && linked.leaf == leaf && linked.name == name) {
      return true;
    }
  }
  linked_.push_back({watch, leaf, name});
  return true;
#else
  (void)target;
  (void)name;
  return false;
#endif
}

bool ChangeWatcher::Wait(int most_ms) {
  changed_.clear();
  everything_ = polling_ || poll_only_;
  if (StopRequested()) return false;
#if defined(__linux__)
  // The folder went (moved away, deleted): it is watched again by its name
  // once something is there, a new folder made in its place.
  if (notify_ >= 0 && watch_ < 0 && !poll_only_ && day::IsDirectory(dir_)) {
    AddWatch();
    // What changed in it before the watch began was never told: look at
    // all of it now rather than wait for the next change.
    everything_ = true;
    return !StopRequested();
  }
#endif
  const bool notified = !polling_ && !poll_only_ && notify_ >= 0;
  pollfd fds[2] = {{StopDescriptor(), POLLIN, 0}, {notify_, POLLIN, 0}};
  const nfds_t count = notified ? 2 : 1;
  int timeout = notified ? -1 : kPollMilliseconds;
  if (most_ms >= 0 && (timeout < 0 || most_ms < timeout)) timeout = most_ms;
  const int ready = poll(fds, count, timeout);
  if (ready > 0 && notified && (fds[1].revents & POLLIN)) ReadEvents();
  return !StopRequested();
}

bool ChangeWatcher::LinkedTo(int watch) const {
  for (const Linked& linked : linked_) {
    if (linked.watch == watch) return true;
  }
  return false;
}

void ChangeWatcher::ReadEvents() {
#if defined(__linux__)
  alignas(inotify_event) char events[16384];
  ssize_t n;
  while ((n = read(notify_, events, sizeof events)) > 0) {
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      const bool went =
          (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
      if (went && event.wd == watch_) {
        // The watch stays on the folder that moved, not on its name.
        inotify_rm_watch(notify_, watch_);
        watch_ = -1;
        polling_ = true;
        everything_ = true;
      }
      if (went && event.wd != watch_ && LinkedTo(event.wd)) {
        // A folder links lead into went: nothing tells of it any more.
        poll_only_ = true;
        everything_ = true;
      } else if (event.mask & IN_Q_OVERFLOW) {
        everything_ = true;
      } else if (!went && event.len > 0) {
        const std::string changed = events + at + sizeof event;
        if (event.wd == watch_) changed_.push_back(changed);
        for (const Linked& linked : linked_) {
          if (linked.watch == event.wd && linked.leaf == changed) {
            changed_.push_back(linked.name);
          }
        }
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
#endif
}

}  // namespace daycat
