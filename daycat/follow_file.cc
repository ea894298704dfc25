// SPDX-License-Identifier: MIT
// One file followed: opened, shown from its last entries or its start, read
// on as it grows, and told what became of it (grew, rewritten, replaced,
// gone) when it changes.
#include <memory>
#include <string>

#include "daycat/file_change.h"
#include "daycat/follower.h"
#include "daycat/system.h"

namespace daycat {

namespace {

using day::Entry;
using day::Reader;
using day::ReadOptions;
using day::Status;

}  // namespace

Follower::Followed& Follower::Add(const std::string& path) {
  Followed& file = files_[path];
  file.path = path;
  // A folder's day file is named in the folder by its own name, link or
  // not; a file named alone, by the name of the file it leads to.
  file.name = NameOf(folder_mode_ ? path : ResolvedPath(path));
  return file;
}

void Follower::Trouble(const Followed& file, const Status& status) {
  if (failing_.insert(file.path).second) run_.Fail(file.path, status);
}

bool Follower::Open(Followed& file) {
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

void Follower::CloseAllBut(const Followed& kept) {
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

bool Follower::Start(Followed& file, bool from_end) {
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

bool Follower::SkipToEnd(Followed& file) {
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

void Follower::Show(const Followed& file) {
  if (shown_ == file.path) return;
  shown_ = file.path;
  run_.format().SetHost(day::HostOf(file.path));
  run_.format().BeginFile(file.path);
}

void Follower::ReadMore(Followed& file) {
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

bool Follower::Remember(Followed& file) {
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

bool Follower::CheckFile(Followed& file, bool by_size) {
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

bool Follower::Restart(Followed& file, std::uint64_t offset) {
  const Status status = file.reader->Restart(offset);
  if (status.ok()) return true;
  Trouble(file, status);
  file.reader.reset();
  return false;
}

std::string Follower::NameOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of(day::kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

ReadOptions Follower::Options() {
  ReadOptions options;
  options.end = day::ScanEnd::kForNow;
  return options;
}

}  // namespace daycat
