// SPDX-License-Identifier: MIT
#include "daycat/pipeline.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "format/day_file_name.h"
#include "reader/input.h"
#include "reader/ordered_work.h"
#include "reader/parts.h"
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
    format_.Flush();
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
  Output& out() { return out_; }
  Output& err() { return err_; }
  void Flush() {
    format_.Flush();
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

// Reads one opened input whole into the format.
void ReadOne(Run& run, Reader& reader, const std::string& name) {
  run.format().BeginFile(name);
  ReadOptions options;
  options.map = true;  // where the format allows
  const Status status = run.Read(reader, options);
  if (!status.ok()) run.Fail(name, status);
  run.format().EndFile();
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
    const Status status = reader.Open(name);
    if (!status.ok()) {
      run.Fail(name, status);
      continue;
    }
    ReadOne(run, reader, name);
  }
}

// The regular files among the sources hold at least `bytes` in all.
bool HoldAtLeast(const std::vector<Source>& sources, std::uint64_t bytes) {
  std::uint64_t total = 0;
  for (const Source& source : sources) {
    std::uint64_t size = 0;
    if (source.path != "-" && day::IsRegularFile(source.path, size)) {
      total += size;
      if (total >= bytes) return true;
    }
  }
  return false;
}

constexpr std::size_t kTextRoom = 8;

// How many times larger the parts of a format that writes little are: its
// parts hold no text to speak of, and fewer parts mean fewer files opened
// and fewer hand-overs between threads.
constexpr std::uint64_t kQuietPartScale = 8;

std::uint64_t PartBytes(const Pipeline& pipeline, const Format& format) {
  return pipeline.part_bytes * (format.WritesLittle() ? kQuietPartScale : 1);
}

// A whole read on several threads. Each regular file is cut into parts at
// resynchronisation points; each part is framed, selected and shown by a
// format of its own on the pool, and the parts' text is written here in
// order, so that the output is byte for byte what one thread writes.
// Inputs that are no regular file are read here, in their turn.
void ReadInParts(Run& run, const std::vector<Source>& sources) {
  const Pipeline& pipeline = run.pipeline();
  FormatOptions part_options = pipeline.format;
  part_options.header = false;  // the heads are the whole read's format's
  const std::uint64_t part_bytes = PartBytes(pipeline, run.format());
  const bool writes_little = run.format().WritesLittle();
  std::atomic<bool> stop{false};
  auto stopped = [&stop] { return stop.load() || day::StopRequested(); };
  // Each part's reader and buffers are kept for a later part: memory the
  // system has just handed over costs a fault per page on first touch.
  struct Part {
    Reader reader;
    // Which source the reader has open (counted from 1, 0 for none): the
    // next part of the same file reads on from where it is cut, with no
    // opening again.
    std::size_t source = 0;
    Output out{Output::InMemory()};
    Output err{Output::InMemory()};
    std::unique_ptr<Format> format;
    Status status;
  };
  std::vector<std::shared_ptr<Part>> spare;
  day::OrderedWork work(pipeline.threads, pipeline.threads + 2);
  std::size_t number = 0;
  for (const Source& source : sources) {
    ++number;
    if (run.cut_off()) break;
    const std::string& name = source.path;
    day::Input in;
    Status status = source.listing.ok() ? in.Open(name) : source.listing;
    if (!status.ok()) {
      work.Give(nullptr, [&run, name, status] { run.Fail(name, status); });
      continue;
    }
    std::vector<std::uint64_t> bounds;
    if (in.is_regular() && name != "-") {
      status = day::SplitAtResyncPoints(in, in.Size(), part_bytes, bounds);
    }
    if (!status.ok()) {
      work.Give(nullptr, [&run, name, status] { run.Fail(name, status); });
      continue;
    }
    if (bounds.empty()) {
      // A stream: read here, once everything before it is written.
      work.Finish();
      Reader reader;
      reader.Adopt(std::move(in));
      ReadOne(run, reader, name);
      continue;
    }
    in = day::Input();
    auto failed = std::make_shared<bool>(false);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
      const std::uint64_t from = bounds[i], to = bounds[i + 1];
      const bool first = i == 0, last = i + 2 == bounds.size();
      std::shared_ptr<Part> part;
      if (spare.empty()) {
        part = std::make_shared<Part>();
        // Room for the longest text a part's bytes make (JSON of marks
        // with ten-digit values takes about six times their size), had at
        // once: grown step by step it would be new memory at every step.
        // Untouched room costs nothing.
        if (!writes_little) {
          const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(
              kTextRoom * part_bytes, std::uint64_t{1} << 26));
          part->out.buffer().reserve(room);
          part->err.buffer().reserve(room);
        }
      } else {
        part = std::move(spare.back());
        spare.pop_back();
      }
      part->format =
          MakeFormat(pipeline.mode, part_options, part->out, part->err);
      part->status = Status();
      auto read = [part, number, name, from, to, last, writes_little, &pipeline,
                   &stopped] {
        if (stopped()) return;
        Reader& reader = part->reader;
        if (part->source != number) {
          part->status = reader.Open(name);
          part->source = part->status.ok() ? number : 0;
        }
        if (part->status.ok()) part->status = reader.Restart(from);
        if (!part->status.ok()) return;
        part->format->BeginFile(name);
        ReadOptions options;
        // Mapped where the format allows (it writes little, and its parts
        // are large, so that threads seldom wait on each other to map or
        // unmap); read into a buffer where it shows every entry.
        options.map = writes_little;
        options.stop = stopped;
        if (!last) {
          // Framed as the whole read frames it: a record starts at `to`.
          options.limit = to;
          options.end = day::ScanEnd::kBeforeRecord;
        }
        part->status = part->format->Read(reader, pipeline.selection, options);
      };
      auto write = [part, name, first, last, failed, &run, &stop, &spare] {
        if (first) run.format().BeginFile(name);
        if (!*failed) {
          run.out().Write(part->out);
          run.err().Write(part->err);
          run.format().Absorb(*part->format);
          if (!part->status.ok()) {
            *failed = true;
            run.Fail(name, part->status);
          }
        }
        if (last) run.format().EndFile();
        if (run.cut_off()) stop = true;
        part->out.buffer().clear();
        part->err.buffer().clear();
        spare.push_back(part);
      };
      work.Give(std::move(read), std::move(write));
    }
  }
  work.Finish();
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

// -f: one file, or every day file of a folder, read as they grow. A
// folder starts with the last entries of its newest day file; after that a
// record appended to any of its day files (a late one to yesterday's) is
// shown, and a day file that comes is read from its start.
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
    if (folder_mode_) {
      StartFolder();
    } else if (!Start(Add(target_), /*from_end=*/true)) {
      return;  // named and missing: nothing to follow
    }
    run_.Flush();
    while (!run_.cut_off() && watcher_.Wait()) {
      Check();
      run_.Flush();
    }
    run_.Flush();
  }

 private:
  // A file followed, and where reading stands in it. Only the files read
  // last are kept open (a folder may hold years of day files); a closed one
  // is opened again where it stood when it changes.
  struct Followed {
    std::string path;
    std::string name;  // in the folder watched
    std::unique_ptr<Reader> reader;
    std::uint64_t resume = 0;      // where the next entry starts
    std::uint64_t read_up_to = 0;  // with the bytes of a record in flight
    std::string seen;              // the bytes just before read_up_to
    day::Input::Identity identity;
    std::uint64_t last_read = 0;
  };

  Followed& Add(const std::string& path) {
    Followed& file = files_[path];
    file.path = path;
    file.name = NameOf(day::ResolvedPath(path));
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
      if (IsCandidate(path)) candidates.push_back(path);
    }
    return candidates;
  }
  static bool IsCandidate(const std::string& path) {
    std::uint64_t size = 0;
    return day::IsRegularFile(path, size) && size > 0;
  }

  bool Open(Followed& file) {
    if (file.reader && file.reader->is_open()) return true;
    file.reader = std::make_unique<Reader>();
    const Status status = file.reader->Open(file.path);
    if (!status.ok()) {
      file.reader.reset();
      // Said once for each name, not at every change after.
      if (unopenable_.insert(file.path).second) run_.Fail(file.path, status);
      return false;
    }
    unopenable_.erase(file.path);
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
      if (status.ok()) status = reader.Restart(place.from);
      if (!status.ok()) run_.Say(file.path, status.message());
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
    if (!status.ok()) run_.Say(file.path, status.message());
    Remember(file);
    file.reader.reset();
    return true;
  }

  // The format names the file whose entries come next when it changes.
  void Show(const Followed& file) {
    if (shown_ == file.path) return;
    shown_ = file.path;
    run_.format().BeginFile(file.path);
  }

  void ReadMore(Followed& file) {
    Reader& reader = *file.reader;
    // A change that added nothing (a touch, a look at the whole folder)
    // names no file in the table.
    if (reader.input().is_regular() &&
        reader.input().Size() == reader.read_up_to()) {
      Remember(file);
      return;
    }
    Show(file);
    const Status status = run_.Read(*file.reader, Options());
    if (!status.ok()) run_.Say(file.path, status.message());
    Remember(file);
  }

  // Where reading stands, and the bytes just before it, to tell a file
  // rewritten from one that only grew.
  void Remember(Followed& file) {
    Reader& reader = *file.reader;
    file.last_read = ++reads_;
    file.resume = reader.offset();
    file.read_up_to = reader.read_up_to();
    file.seen.clear();
    if (!reader.input().is_regular()) return;
    reader.input().Identify(file.identity);
    file.seen = reader.BytesBefore(file.read_up_to, kSeenBytes);
  }

  // Whether a change may concern `name` of the watched folder.
  bool Changed(const std::string& name) const {
    return watcher_.everything_changed() || Named(name);
  }

  void Check() {
    if (!folder_mode_) {
      Followed& file = files_.begin()->second;
      if (file.reader) {
        if (Changed(file.name) && !CheckOpen(file)) file.reader.reset();
      } else if (day::Exists(target_)) {
        Start(file, false);  // it came back: read the new file from its start
      }
      return;
    }
    std::vector<std::string> gone;
    for (auto& [path, file] : files_) {
      if (!Changed(file.name)) continue;
      const bool still =
          file.reader ? CheckOpen(file) : CheckClosed(file, !Named(file.name));
      if (!still) gone.push_back(path);
    }
    for (const std::string& path : gone) files_.erase(path);
    // The host starts the next day's file at midnight: a day file that
    // came, or came back, is read from its start.
    std::vector<std::string> came;
    if (watcher_.everything_changed()) {
      came = Candidates();
    } else {
      for (const std::string& name : watcher_.changed()) {
        if (!day::IsDayFileName(name)) continue;
        const std::string path = day::JoinPath(target_, name);
        if (IsCandidate(path)) came.push_back(path);
      }
      std::sort(came.begin(), came.end());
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

  // Reads on in an open file; false once it has gone.
  bool CheckOpen(Followed& file) {
    Reader& reader = *file.reader;
    const day::Input& in = reader.input();
    if (!in.is_regular()) {
      ReadMore(file);
      return true;
    }
    if (!in.IsStill(file.path)) {
      ReadMore(file);  // what was written before it went
      run_.Say(file.path, "has been deleted or replaced; following goes on");
      return false;
    }
    // Cut back, or cut back and written again past where reading stood
    // (the bytes before it are not the ones read): read again from the
    // start, so that no record written since is missed.
    if (in.Size() < file.read_up_to ||
        reader.BytesBefore(file.read_up_to, kSeenBytes) != file.seen) {
      run_.Say(file.path, "file truncated; reading it again from the start");
      reader.Restart(0);
    }
    ReadMore(file);
    return true;
  }

  // Opens a closed file again where it stood, when it may have changed;
  // false once it has gone. `by_size`: only a size other than the one read
  // says so (a look at the whole folder, not a change named).
  bool CheckClosed(Followed& file, bool by_size) {
    std::uint64_t size = 0;
    if (!day::IsRegularFile(file.path, size)) {
      run_.Say(file.path, "has been deleted or replaced; following goes on");
      return false;
    }
    if (by_size && size == file.read_up_to) return true;
    if (!Open(file)) return false;
    Reader& reader = *file.reader;
    day::Input::Identity now;
    const bool same = reader.input().Identify(now) &&
                      now.device == file.identity.device &&
                      now.inode == file.identity.inode;
    if (!same) {
      // Another file under the name: read from its start.
      run_.Say(file.path, "has been deleted or replaced; following goes on");
    } else if (now.size < file.read_up_to ||
               reader.BytesBefore(file.read_up_to, kSeenBytes) != file.seen) {
      run_.Say(file.path, "file truncated; reading it again from the start");
    } else {
      const Status status = reader.Restart(file.resume);
      if (!status.ok()) run_.Say(file.path, status.message());
    }
    ReadMore(file);
    return true;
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
  bool folder_mode_ = false;
  day::ChangeWatcher watcher_;
  std::map<std::string, Followed> files_;  // by path: in name order
  std::string shown_;                      // the file entries came from last
  std::uint64_t reads_ = 0;
  std::set<std::string> unopenable_;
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
    } else if (pipeline.threads > 1 && format->ShowsInParts() &&
               HoldAtLeast(sources, 2 * PartBytes(pipeline, *format))) {
      ReadInParts(run, sources);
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
