// SPDX-License-Identifier: MIT
// Following one input (-f): what is watched and the day files that come
// and go in follow_folder.cc; each file read on as it grows, whatever
// became of it, in follow_file.cc.
#ifndef DAYCAT_FOLLOWER_H_
#define DAYCAT_FOLLOWER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "daycat/change_watcher.h"
#include "daycat/run.h"

namespace daycat {

// One FILE or DIR followed. A folder starts with the last entries of its
// newest day file; after that a record appended to any of its day files (a
// late one to yesterday's) is shown, and a day file that comes is read from
// its start. `shown` is the file entries came from last, shared by all the
// inputs followed, so that the format names a file whenever they switch.
class Follower {
 public:
  Follower(Run& run, const std::string& target, std::string& shown)
      : run_(run), target_(target), shown_(shown) {}

  // Shows where the input stands; false when there is nothing to follow
  // (a file named and missing).
  bool Begin();

  // Waits up to `most_ms` (-1: until something changes) and reads on in
  // what changed. False once a stop was asked for.
  bool WaitAndCheck(int most_ms);

 private:
  // A file followed, and where reading stands in it. Only the files read
  // last are kept open (a folder may hold years of day files); a closed one
  // is opened again where it stood when it changes.
  struct Followed {
    std::string path;
    std::string name;  // in the folder watched
    std::unique_ptr<day::Reader> reader;
    bool fresh = true;             // nothing read yet: read from the start
    std::uint64_t resume = 0;      // where the next entry starts
    std::uint64_t read_up_to = 0;  // with the bytes of a record in flight
    std::string seen;              // the bytes just before read_up_to
    bool seen_known = false;
    day::Input::Identity identity;
    std::uint64_t last_read = 0;
  };

  Followed& Add(const std::string& path);

  // The newest day file that holds something shows its last entries; the
  // others are followed from their ends.
  void StartFolder();

  // The day files of the folder, in name order, that hold something and
  // can be read as files: an empty name or a FIFO with a day file's name is
  // not followed until it is a file with records in it.
  std::vector<std::string> Candidates();
  static bool IsCandidate(const std::string& path);

  // A file that cannot be read: said once for each name (not at every
  // change after) until it is read again, and the run ends in trouble.
  void Trouble(const Followed& file, const day::Status& status);

  bool Open(Followed& file);

  // Keeps kOpenAtOnce files open at most, closing the one read longest ago.
  void CloseAllBut(const Followed& kept);

  // Opens `file` and shows its last entries (from_end) or all of it.
  bool Start(Followed& file, bool from_end);

  // Stands at the end of what `file` holds now, showing nothing: after its
  // last entry, with a record in flight kept to be framed when it is whole.
  bool SkipToEnd(Followed& file);

  // The format names the file whose entries come next when it changes.
  void Show(const Followed& file);

  void ReadMore(Followed& file);

  // Where reading stands, and the bytes just before it, to tell a file
  // rewritten from one that only grew. False when those bytes could not be
  // read (said): the file is then told rewritten only by its size.
  bool Remember(Followed& file);

  // Whether a change may concern `name` of the watched folder.
  bool Changed(const std::string& name) const;

  void Check();

  // Whether the watcher named `name` among the changes.
  bool Named(const std::string& name) const;

  // Reads on in `file` after a change that may concern it, whatever became
  // of it; false once it has gone. A closed file is opened again where it
  // stood; `by_size`: only a size other than the one read says a closed
  // file changed (a look at the whole folder, not a change named).
  bool CheckFile(Followed& file, bool by_size);

  // Frames `file` afresh from `offset`; false (said, and the file closed,
  // to be tried again at its next change) where that fails.
  bool Restart(Followed& file, std::uint64_t offset);

  static std::string NameOf(const std::string& path);

  static day::ReadOptions Options();

  static constexpr std::size_t kOpenAtOnce = 4;

  Run& run_;
  const std::string target_;
  std::string& shown_;
  bool folder_mode_ = false;
  ChangeWatcher watcher_;
  std::map<std::string, Followed> files_;  // by path: in name order
  std::uint64_t reads_ = 0;
  std::set<std::string> failing_;  // said to be unreadable, not read since
};

}  // namespace daycat

#endif  // DAYCAT_FOLLOWER_H_
