// SPDX-License-Identifier: MIT
// Waiting for a followed folder to change, by platform
// (change_watcher_posix.cc, change_watcher_windows.cc; what every platform
// shares in change_watcher.cc).
#ifndef DAYCAT_CHANGE_WATCHER_H_
#define DAYCAT_CHANGE_WATCHER_H_

#include <map>
#include <string>
#include <vector>

namespace daycat {

// Wakes a follower when a watched folder or file may have changed, or when
// a stop was asked for. Uses change notification where the platform and
// file system give it, and otherwise looks again every kPollMilliseconds.
// A watched folder that is moved away or deleted is watched again by its
// name once a folder stands there.
class ChangeWatcher {
 public:
  static constexpr int kPollMilliseconds = 100;

  ChangeWatcher();
  ~ChangeWatcher();
  ChangeWatcher(const ChangeWatcher&) = delete;
  ChangeWatcher& operator=(const ChangeWatcher&) = delete;

  // Replaces what is watched: the folder `dir` and everything in it.
  void Watch(const std::string& dir);
  // Looks again every kPollMilliseconds from now on, for what changes
  // without notice to the folder (the bytes written into a FIFO).
  void PollOnly();
  // Also watches where one of the folder's files, a link, leads: changes to
  // the file `target` (a resolved path), and to whatever comes under its
  // name, are told as changes to `name` of the folder. False where they
  // cannot be told so (a network file system, no notification): then only
  // PollOnly sees them.
  bool WatchLinked(const std::string& target, const std::string& name);
  // For `path`, a file of the watched folder: where it is a link, it is
  // written without notice to the folder, so where it leads is watched as
  // well (WatchLinked), or, where that cannot be (it leads nowhere yet, or
  // to a network file system), the folder is looked at again every little
  // while from then on. Called again for the same path, only a link that
  // leads elsewhere now is watched anew.
  void WatchWhereItLies(const std::string& path);
  // Waits until something may have changed, or `most_ms` went by (-1: no
  // limit; 0: only looks). False once a stop was asked.
  bool Wait(int most_ms = -1);

  // After Wait: whether anything at all may have changed (when looking
  // again rather than notified, or when notice was lost), and otherwise
  // the names in the folder that did. The cost of a change does not grow
  // with the number of other files in the folder.
  bool everything_changed() const { return everything_; }
  const std::vector<std::string>& changed() const { return changed_; }

 private:
  void AddWatch();
  void ReadEvents();
  bool LinkedTo(int watch) const;

  std::string dir_;
  int notify_ = -1;
  int watch_ = -1;
  bool polling_ = true;
  bool poll_only_ = false;
  bool everything_ = true;
  std::vector<std::string> changed_;
  struct Linked {
    int watch;
    std::string leaf;  // the target's name in the folder watched
    std::string name;  // the link's name
  };
  std::vector<Linked> linked_;
  // The folder's files that are links, and where each led when last looked.
  std::map<std::string, std::string> link_targets_;
};

}  // namespace daycat

#endif  // DAYCAT_CHANGE_WATCHER_H_
