// SPDX-License-Identifier: MIT
#include "daycat/follow.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "daycat/change_watcher.h"
#include "daycat/file_change.h"
#include "daycat/system.h"
#include "format/day_file_name.h"

namespace daycat {

namespace {

using day::Entry;
using day::Reader;
using day::ReadOptions;
using day::Status;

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
  bool Begin() {
    folder_mode_ = day::IsDirectory(target_);
    // A link is followed to the folder its file really lies in.
    watcher_.Watch(folder_mode_ ? target_
                                : day::FolderOf(ResolvedPath(target_)));
    if (folder_mode_) {
      StartFolder();
      return true;
    }
    return Start(Add(target_), /*from_end=*/true);
  }

  // Waits up to `most_ms` (-1: until something changes) and reads on in
  // what changed. False once a stop was asked for.
  bool WaitAndCheck(int most_ms) {
    if (!watcher_.Wait(most_ms)) return false;
    Check();
    return true;
  }

 private:
  // A file followed, and where reading stands in it. Only the files read
  // last are kept open (a folder may hold years of day files); a closed one
  // is opened again where it stood when it changes.
  struct Followed {
    std::string path;
    std::string name;  // in the folder watched
    std::unique_ptr<Reader> reader;
    bool fresh = true;             // nothing read yet: read from the start
    std::uint64_t resume = 0;      // where the next entry starts
    std::uint64_t read_up_to = 0;  // with the bytes of a record in flight
    std::string seen;              // the bytes just before read_up_to
    bool seen_known = false;
    day::Input::Identity identity;
    std::uint64_t last_read = 0;
  };

  Followed& Add(const std::string& path) {
    Followed& file = files_[path];
    file.path = path;
    // A folder's day file is named in the folder by its own name, link or
    // not; a file named alone, by the name of the file it leads to.
    file.name = NameOf(folder_mode_ ? path : ResolvedPath(path));
    return file;
  }

  // The newest day file that holds something shows its last entries; the
  // others are followed from their ends.
  void StartFolder() {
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

  // The day files of the folder, in name order, that hold something and
  // can be read as files: an empty name or a FIFO with a day file's name is
  // not followed until it is a file with records in it.
  std::vector<std::string> Candidates() {
    std::vector<std::string> paths, candidates;
    if (!day::ListDayFiles(target_, paths).ok()) return candidates;
    for (const std::string& path : paths) {
      WatchWhereItLies(path);
      if (IsCandidate(path)) candidates.push_back(path);
    }
    return candidates;
  }
  static bool IsCandidate(const std::string& path) {
    std::uint64_t size = 0;
    return day::IsRegularFile(path, size) && size > 0;
  }

  // A day file of the folder that is a link is written without notice to
  // the folder: where it leads is watched as well, or, where that cannot
  // be (it leads nowhere yet, or to a network file system), the folder is
  // looked at again every little while from then on.
  void WatchWhereItLies(const std::string& path) {
    if (polled_ || !day::IsLink(path)) return;
    const std::string target = ResolvedPath(path);
    std::string& watched = links_[path];
    // One that led somewhere and leads nowhere now (its file deleted): where
    // it led is still watched, for the file that comes there.
    if (watched == target || (target == path && !watched.empty())) return;
    watched = target;
    if (target == path || !watcher_.WatchLinked(target, NameOf(path))) {
      polled_ = true;
      watcher_.PollOnly();
    }
  }

  // A file that cannot be read: said once for each name (not at every
  // change after) until it is read again, and the run ends in trouble.
  void Trouble(const Followed& file, const Status& status) {
    if (failing_.insert(file.path).second) run_.Fail(file.path, status);
  }

  bool Open(Followed& file) {
    if (file.reader && file.reader->is_open()) return true;
    file.reader = std::make_unique<Reader>();
    const Status status = file.reader->Open(file.path);
    if (!status.ok()) {
      file.reader.reset();
      Trouble(file, status);
      return false;
    }
    CloseAllBut(file);
    return true;
  }

  // Keeps kOpenAtOnce files open at most, closing the one read longest ago.
  void CloseAllBut(const Followed& kept) {
    std::size_t open = 0;
    Followed* oldest = nullptr;
    for (auto& [path, file] : files_) {
      if (!file.reader) continue;
      ++open;
      if (&file != &kept &&
          (oldest == nullptr || file.last_read < oldest->last_read)) {
        oldest = &file;
      }
    }
    if (open > kOpenAtOnce && oldest != nullptr) oldest->reader.reset();
  }

  // Opens `file` and shows its last entries (from_end) or all of it.
  bool Start(Followed& file, bool from_end) {
    if (!Open(file)) return false;
    Reader& reader = *file.reader;
    // What is not a regular file (a FIFO) is read as a stream: no sizes,
    // no truncation, and its writes say nothing to the folder.
    if (!reader.input().is_regular()) watcher_.PollOnly();
    Show(file);
    if (from_end && reader.input().is_regular()) {
      // The last entries, then on from there as the file grows.
      Reader::LastPlace place;
      Status status = reader.FindLast(run_.pipeline().selection,
                                      run_.pipeline().last.value_or(10), place,
                                      run_.Options(reader, Options()));
      if (status.ok()) status = reader.Restart(place.from, place.time_before);
      if (!status.ok()) Trouble(file, status);
    }
    ReadMore(file);
    return true;
  }

  // Stands at the end of what `file` holds now, showing nothing: after its
  // last entry, with a record in flight kept to be framed when it is whole.
  bool SkipToEnd(Followed& file) {
    if (!Open(file)) return false;
    Reader& reader = *file.reader;
    Reader::LastPlace place;
    const day::Selection everything;
    Status status =
        reader.FindLast(everything, 1, place, run_.Options(reader, Options()));
    if (status.ok()) status = reader.Restart(place.from);
    auto ignore = [](const Entry&) {};
    if (status.ok()) {
      status = reader.Read(ignore, run_.Options(reader, Options()));
    }
    if (!status.ok()) Trouble(file, status);
    Remember(file);
    file.reader.reset();
    return true;
  }

  // The format names the file whose entries come next when it changes.
  void Show(const Followed& file) {
    if (shown_ == file.path) return;
    shown_ = file.path;
    run_.format().SetHost(day::HostOf(file.path));
    run_.format().BeginFile(file.path);
  }

  void ReadMore(Followed& file) {
    Reader& reader = *file.reader;
    Status status;
    // A change that added nothing (a touch, a look at the whole folder)
    // names no file in the table.
    if (!reader.input().is_regular() ||
        reader.input().Size() != reader.read_up_to()) {
      Show(file);
      status = run_.Read(reader, Options());
    }
    if (!status.ok()) {
      Trouble(file, status);
      Remember(file);
    } else if (Remember(file)) {
      failing_.erase(file.path);
    }
  }

  // Where reading stands, and the bytes just before it, to tell a file
  // rewritten from one that only grew. False when those bytes could not be
  // read (said): the file is then told rewritten only by its size.
  bool Remember(Followed& file) {
    Reader& reader = *file.reader;
    file.fresh = false;
    file.last_read = ++reads_;
    file.resume = reader.offset();
    file.read_up_to = reader.read_up_to();
    file.seen.clear();
    file.seen_known = false;
    if (!reader.input().is_regular()) return true;
    reader.input().Identify(file.identity);
    const Status status =
        reader.BytesBefore(file.read_up_to, kSeenBytes, file.seen);
    file.seen_known = status.ok();
    if (!status.ok()) Trouble(file, status);
    return status.ok();
  }

  // Whether a change may concern `name` of the watched folder.
  bool Changed(const std::string& name) const {
    return watcher_.everything_changed() || Named(name);
  }

  void Check() {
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
        WatchWhereItLies(path);
        if (IsCandidate(path)) came.push_back(path);
      }
    }
    for (const std::string& path : came) {
      if (files_.count(path) > 0) continue;
      if (!Start(Add(path), false)) files_.erase(path);
    }
  }

  // Whether the watcher named `name` among the changes.
  bool Named(const std::string& name) const {
    const auto& names = watcher_.changed();
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  // Reads on in `file` after a change that may concern it, whatever became
  // of it; false once it has gone. A closed file is opened again where it
  // stood; `by_size`: only a size other than the one read says a closed
  // file changed (a look at the whole folder, not a change named).
  bool CheckFile(Followed& file, bool by_size) {
    if (file.reader && !file.reader->input().is_regular()) {
      ReadMore(file);  // a stream only grows
      return true;
    }
    const bool was_open = file.reader != nullptr;
    FileSighting sighting;
    sighting.read_up_to = file.read_up_to;
    if (was_open) {
      const day::Input& in = file.reader->input();
      sighting.same_file = in.IsStill(file.path);
      sighting.exists = sighting.same_file || day::Exists(file.path);
      sighting.size = in.Size();
    } else {
      sighting.exists = day::IsRegularFile(file.path, sighting.size);
      if (sighting.exists && by_size && sighting.size == file.read_up_to) {
        return true;
      }
      if (sighting.exists) {
        if (!Open(file)) return false;
        day::Input::Identity now;
        sighting.same_file = file.reader->input().Identify(now) &&
                             now.device == file.identity.device &&
                             now.inode == file.identity.inode;
        sighting.size = now.size;
      }
    }
    if (sighting.same_file && sighting.size >= sighting.read_up_to) {
      std::string bytes;
      const Status status =
          file.reader->BytesBefore(file.read_up_to, kSeenBytes, bytes);
      if (!status.ok()) {
        // Unreadable, not rewritten: tried again at the next change.
        Trouble(file, status);
        file.reader.reset();
        return true;
      }
      sighting.bytes_kept = !file.seen_known || bytes == file.seen;
    }
    const FileChange change = ClassifyChange(sighting);
    if (was_open &&
        (change == FileChange::kGone || change == FileChange::kReplaced)) {
      ReadMore(file);  // what was written before it went
    }
    if (const char* notice = ChangeNotice(change)) run_.Say(file.path, notice);
    switch (change) {
      case FileChange::kGone:
        return false;
      case FileChange::kReplaced:
        // An open file's successor is followed as a file that came; a
        // closed one's was just opened at its start.
        if (was_open) return false;
        break;
      case FileChange::kRewritten:
        if (was_open && !Restart(file, 0)) return true;
        break;
      case FileChange::kGrew:
      case FileChange::kUnchanged:
        if (!was_open && !Restart(file, file.resume)) return true;
        break;
    }
    ReadMore(file);
    return true;
  }

  // Frames `file` afresh from `offset`; false (said, and the file closed,
  // to be tried again at its next change) where that fails.
  bool Restart(Followed& file, std::uint64_t offset) {
    const Status status = file.reader->Restart(offset);
    if (status.ok()) return true;
    Trouble(file, status);
    file.reader.reset();
    return false;
  }

  static std::string NameOf(const std::string& path) {
    const std::string::size_type slash =
        path.find_last_of(day::kPathSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  static ReadOptions Options() {
    ReadOptions options;
    options.end = day::ScanEnd::kForNow;
    return options;
  }

  static constexpr std::size_t kSeenBytes = 64;
  static constexpr std::size_t kOpenAtOnce = 4;

  Run& run_;
  const std::string target_;
  std::string& shown_;
  bool folder_mode_ = false;
  bool polled_ = false;  // looked at again every little while
  // The day files that are links, and where each leads.
  std::map<std::string, std::string> links_;
  ChangeWatcher watcher_;
  std::map<std::string, Followed> files_;  // by path: in name order
  std::uint64_t reads_ = 0;
  std::set<std::string> failing_;  // said to be unreadable, not read since
};

}  // namespace

void Follow(Run& run) {
  const std::vector<std::string>& inputs = run.pipeline().inputs;
  if (inputs.size() == 1 && inputs[0] == "-") {
    Reader reader;
    const Status status = reader.Open(inputs[0]);
    if (status.ok()) {
      ReadOne(run, reader, inputs[0], std::string());
    } else {
      run.Fail(inputs[0], status);
    }
    return;
  }
  CatchStopSignals();
  std::string shown;
  std::vector<std::unique_ptr<Follower>> followers;
  for (const std::string& input : inputs) {
    if (run.cut_off() || StopRequested()) break;
    auto follower = std::make_unique<Follower>(run, input, shown);
    // A file named and missing is said; among several it is watched for,
    // and read from its start once it comes, as the others are followed.
    if (follower->Begin() || inputs.size() > 1) {
      followers.push_back(std::move(follower));
    }
  }
  run.Flush();
  // One input waits until it changes. With several, the first waits a
  // little while and the others are only looked at, so that a change to
  // any of them is seen within that while.
  const bool one = followers.size() == 1;
  while (!followers.empty() && !run.cut_off()) {
    bool stop = false;
    for (std::size_t i = 0; i < followers.size() && !stop; ++i) {
      const int most = one ? -1 : i == 0 ? ChangeWatcher::kPollMilliseconds : 0;
      stop = !followers[i]->WaitAndCheck(most);
    }
    run.Flush();
    if (stop) break;
  }
  run.Flush();
}

}  // namespace daycat
