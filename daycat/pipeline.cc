// SPDX-License-Identifier: MIT
#include "daycat/pipeline.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <set>

#include "format/day_file_name.h"
#include "reader/input.h"
#include "reader/reader.h"
#include "reader/shown_name.h"

namespace daycat {

namespace {

using day::Entry;
using day::Reader;
using day::ReadOptions;
using day::Status;

// One run of the pipeline: what every part of it shares.
class Run {
 public:
  Run(const Pipeline& pipeline, Format& format, Output& out, Output& err)
      : pipeline_(pipeline), format_(format), out_(out), err_(err) {}

  const Pipeline& pipeline() const { return pipeline_; }
  Format& format() { return format_; }
  bool trouble() const { return trouble_; }
  // Nothing more can be shown: the output failed.
  bool cut_off() const { return out_.failed() || err_.failed(); }

  // "daycat: NAME: WHAT" on standard error, after everything shown before
  // it, so that the message stands where it happened.
  void Say(const std::string& name, const std::string& what) {
    out_.Flush();
    err_.Flush();
    const std::string line =
        "daycat: " + day::ShownName(name) + ": " + what + "\n";
    err_.buffer().append(line.data(), line.data() + line.size());
    err_.Flush();
  }
  void Fail(const std::string& name, const Status& status) {
    Say(name, status.message());
    trouble_ = true;
  }
  void Flush() {
    out_.Flush();
    err_.Flush();
  }

  // How a read goes on: stopping once the output failed, flushing before a
  // pipe or terminal would make it wait.
  ReadOptions Options(const Reader& reader, ReadOptions options) {
    options.stop = [this] { return cut_off() || day::StopRequested(); };
    if (!reader.input().is_regular()) options.idle = [this] { Flush(); };
    return options;
  }

  // Reads from where `reader` stands into the format, through the
  // selection.
  Status Read(Reader& reader, const ReadOptions& options) {
    return format_.Read(reader, pipeline_.selection, Options(reader, options));
  }

 private:
  const Pipeline& pipeline_;
  Format& format_;
  Output& out_;
  Output& err_;
  bool trouble_ = false;
};

// What the inputs stand for, in order: a file, or a folder's day files in
// name order, or a folder that could not be listed, whose error is said in
// its place among the others.
struct Source {
  std::string path;
  Status listing;
};

std::vector<Source> ExpandInputs(const std::vector<std::string>& inputs) {
  std::vector<Source> sources;
  for (const std::string& input : inputs) {
    if (!day::IsDirectory(input)) {
      sources.push_back({input, Status()});
      continue;
    }
    std::vector<std::string> day_files;
    const Status status = day::ListDayFiles(input, day_files);
    if (!status.ok()) {
      sources.push_back({input, status});
      continue;
    }
    if (day_files.empty()) {
      // Said, not passed over: a folder given by mistake reads as nothing.
      sources.push_back({input, Status(ENOENT, "no day files")});
      continue;
    }
    for (std::string& path : day_files) sources.push_back({path, Status()});
  }
  return sources;
}

void ReadEverything(Run& run, const std::vector<Source>& sources) {
  Reader reader;
  for (const Source& source : sources) {
    if (run.cut_off()) return;
    const std::string& name = source.path;
    if (!source.listing.ok()) {
      run.Fail(name, source.listing);
      continue;
    }
    Status status = reader.Open(name);
    if (!status.ok()) {
      run.Fail(name, status);
      continue;
    }
    run.format().BeginFile(name);
    ReadOptions options;
    options.map = true;  // where the format allows
    status = run.Read(reader, options);
    if (!status.ok()) run.Fail(name, status);
    run.format().EndFile();
  }
}

// -n: the last entries of the whole input, found from the last file back.
// Regular files are framed backwards from their end and nothing is held:
// each is read again from where its share begins. Other inputs (a pipe,
// standard input) can be read only once: their last entries are held.
void ReadLast(Run& run, const std::vector<Source>& sources, std::size_t count) {
  struct Part {
    Status status;
    bool regular = false;
    Reader::LastPlace place;
    std::deque<day::HeldEntry> held;
  };
  std::vector<Part> parts(sources.size());
  std::size_t found = 0;
  Reader reader;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    parts[i].status = sources[i].listing;
  }
  for (std::size_t i = sources.size(); i-- > 0 && found < count;) {
    Part& part = parts[i];
    if (!part.status.ok()) continue;
    part.status = reader.Open(sources[i].path);
    if (!part.status.ok()) continue;
    const ReadOptions options = run.Options(reader, ReadOptions());
    // Standard input cannot be opened again where it stood.
    part.regular = reader.input().is_regular() && sources[i].path != "-";
    if (part.regular) {
      part.status = reader.FindLast(run.pipeline().selection, count - found,
                                    part.place, options);
      found += part.place.count;
    } else {
      day::LastEntries last(count - found);
      part.status = reader.ReadLast(run.pipeline().selection, last, options);
      part.held = last.Take();
      found += part.held.size();
    }
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& name = sources[i].path;
    Part& part = parts[i];
    if (part.status.ok() && part.regular && part.place.count > 0) {
      part.status = reader.Open(name);
      if (part.status.ok()) part.status = reader.Restart(part.place.from);
      if (part.status.ok()) {
        run.format().BeginFile(name);
        part.status = run.format().Read(reader, run.pipeline().selection,
                                        run.Options(reader, ReadOptions()),
                                        part.place.count);
        run.format().EndFile();
      }
    } else if (!part.held.empty()) {
      run.format().BeginFile(name);
      for (const day::HeldEntry& entry : part.held) {
        run.format().Show(entry.view());
      }
      run.format().EndFile();
    }
    if (!part.status.ok()) run.Fail(name, part.status);
  }
}

// -f: one file, or the newest day file of a folder, read as it grows.
class Follower {
 public:
  explicit Follower(Run& run) : run_(run), target_(run.pipeline().inputs[0]) {}

  void Go() {
    if (target_ == "-") {
      ReadEverything(run_, {Source{target_, Status()}});
      return;
    }
    day::CatchStopSignals();
    folder_mode_ = day::IsDirectory(target_);
    // A link is followed to the folder its file really lies in.
    watcher_.Watch(folder_mode_ ? target_
                                : day::FolderOf(day::ResolvedPath(target_)));
    const std::string first = folder_mode_ ? Newest() : target_;
    if (!first.empty() && !Start(first, /*from_end=*/true)) {
      if (!folder_mode_) return;  // named and missing: nothing to follow
    }
    run_.Flush();
    while (!run_.cut_off() && watcher_.Wait()) {
      Check();
      run_.Flush();
    }
    run_.Flush();
  }

 private:
  // Opens `path` and shows the last entries (from_end) or all of it.
  bool Start(const std::string& path, bool from_end) {
    Status status = reader_.Open(path);
    if (!status.ok()) {
      // Said once for each name, not at every change after.
      if (unopenable_.insert(path).second) run_.Fail(path, status);
      return false;
    }
    unopenable_.erase(path);
    path_ = path;
    name_ = NameOf(day::ResolvedPath(path));
    // What is not a regular file (a FIFO) is read as a stream: no sizes,
    // no truncation, and its writes say nothing to the folder.
    if (!reader_.input().is_regular()) watcher_.PollOnly();
    run_.format().BeginFile(path);
    if (from_end && reader_.input().is_regular()) {
      // The last entries, then on from there as the file grows.
      Reader::LastPlace place;
      status = reader_.FindLast(run_.pipeline().selection,
                                run_.pipeline().last.value_or(10), place,
                                run_.Options(reader_, Options()));
      if (status.ok()) status = reader_.Restart(place.from);
      if (!status.ok()) run_.Say(path, status.message());
    }
    ReadMore();
    return true;
  }

  void ReadMore() {
    const Status status = run_.Read(reader_, Options());
    if (!status.ok()) run_.Say(path_, status.message());
    Remember();
  }

  // The bytes just before where reading stands, to tell a file rewritten
  // from one that only grew.
  void Remember() {
    seen_.clear();
    if (!reader_.input().is_regular()) return;
    seen_ = Before(reader_.read_up_to());
  }
  std::string Before(std::uint64_t end) {
    return reader_.BytesBefore(end, kSeenBytes);
  }

  // Whether a change may concern `name` of the watched folder.
  bool Changed(const std::string& name) const {
    if (watcher_.everything_changed()) return true;
    const auto& names = watcher_.changed();
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  void Check() {
    if (reader_.is_open() && Changed(name_)) CheckCurrent();
    if (folder_mode_) {
      // The host starts the next day's file at midnight; only a day file
      // that came or changed can be a newer one.
      bool day_file_came = watcher_.everything_changed();
      for (const std::string& name : watcher_.changed()) {
        day_file_came =
            day_file_came || (name != name_ && day::IsDayFileName(name));
      }
      if (!day_file_came && reader_.is_open()) return;
      // A file deleted under us is taken up again only once it is back.
      const std::string newest = Newest();
      if (!newest.empty() &&
          (newest > path_ || (!reader_.is_open() && newest == path_))) {
        Start(newest, false);
      }
    } else if (!reader_.is_open() && day::Exists(target_)) {
      Start(target_, false);  // it came back: read the new file from its start
    }
  }

  void CheckCurrent() {
    const day::Input& in = reader_.input();
    if (!in.is_regular()) {
      ReadMore();
      return;
    }
    if (!in.IsStill(path_)) {
      ReadMore();  // what was written before it went
      run_.Say(path_, "has been deleted or replaced; following goes on");
      reader_.Close();
      return;
    }
    // Cut back, or cut back and written again past where reading stood
    // (the bytes before it are not the ones read): read again from the
    // start, so that no record written since is missed.
    if (in.Size() < reader_.read_up_to() ||
        Before(reader_.read_up_to()) != seen_) {
      run_.Say(path_, "file truncated; reading it again from the start");
      reader_.Restart(0);
    }
    ReadMore();
  }

  // The newest day file of the folder by name that holds something and
  // can be read as a file: an empty name or a FIFO with a day file's name
  // does not take over.
  std::string Newest() {
    std::vector<std::string> paths;
    if (!day::ListDayFiles(target_, paths).ok()) return "";
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
      std::uint64_t size = 0;
      if (day::IsRegularFile(*it, size) && (size > 0 || *it == path_)) {
        return *it;
      }
    }
    return "";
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

  Run& run_;
  const std::string target_;
  bool folder_mode_ = false;
  day::ChangeWatcher watcher_;
  std::string path_;
  std::string name_;  // of the file read, in the folder watched
  std::string seen_;
  std::set<std::string> unopenable_;
  Reader reader_;
};

}  // namespace

int RunPipeline(const Pipeline& pipeline, Output& out, Output& err) {
  const std::unique_ptr<Format> format =
      MakeFormat(pipeline.mode, pipeline.format, out, err);
  Run run(pipeline, *format, out, err);
  if (pipeline.follow) {
    Follower(run).Go();
  } else {
    const std::vector<Source> sources = ExpandInputs(pipeline.inputs);
    if (pipeline.last) {
      ReadLast(run, sources, *pipeline.last);
    } else {
      ReadEverything(run, sources);
    }
    if (!run.cut_off()) format->EndInput();
  }
  run.Flush();
  if (out.failed()) {
    // The reader has gone (daycat ... | head): quietly, as on a closed pipe.
    if (out.status().code() == EPIPE) return kClean;
    // A stop asked for (SIGINT, SIGTERM): as quiet as any other stop.
    if (out.status().code() == EINTR && day::StopRequested()) return kClean;
    run.Say("standard output", out.status().message());
    return kTrouble;
  }
  if (err.failed()) return kTrouble;
  if (run.trouble()) return kTrouble;
  return !pipeline.follow && format->found_damage() ? kDamaged : kClean;
}

}  // namespace daycat
