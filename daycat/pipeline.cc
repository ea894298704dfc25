// SPDX-License-Identifier: MIT
#include "pipeline.h"

#include <unistd.h>

#include <memory>

#include "input.h"
#include "reader.h"
#include "text_fields.h"

namespace daycat {

namespace {

using dayfile::Entry;
using dayfile::Input;
using dayfile::ReadBuffer;
using dayfile::ReadOptions;
using dayfile::RecordScanner;

// The pieces every part of a run shares.
struct Session {
  const Pipeline& pipeline;
  Format& format;
  Output& out;
  Output& err;
  bool trouble = false;

  // "daycat: NAME: WHAT" on standard error, after everything shown before
  // it, so that the message stands where it happened.
  void Say(const std::string& name, const std::string& what) {
    out.Flush();
    err.Flush();
    const std::string line = "daycat: " + ShownName(name) + ": " + what + "\n";
    err.buffer().append(line.data(), line.data() + line.size());
    err.Flush();
  }
  void Fail(const std::string& name, const std::string& what) {
    Say(name, what);
    trouble = true;
  }
  void Flush() {
    out.Flush();
    err.Flush();
  }

  // Reads `in` from where `scanner` stands into the format, through the
  // selection. False with `error` set if it could not be read whole.
  bool Read(Input& in, RecordScanner& scanner, ReadBuffer& buffer,
            ReadOptions options, std::string& error) {
    const dayfile::Selection& selection = pipeline.selection;
    if (!in.is_regular()) options.idle = [this] { Flush(); };
    options.map = options.map && format.reads_mapped();
    if (!selection.selects_all()) {
      auto selected = [&](const Entry& entry) {
        if (selection.Accepts(entry)) format.Add(entry);
      };
      return dayfile::ReadInput(in, scanner, buffer, selected, options, error);
    }
    if (DayTally* const tally = format.tally()) {
      auto count = [tally](const Entry& entry) { tally->Add(entry); };
      return dayfile::ReadInput(in, scanner, buffer, count, options, error);
    }
    if (format.wants_records()) {
      auto every = [this](const Entry& entry) { format.Add(entry); };
      return dayfile::ReadInput(in, scanner, buffer, every, options, error);
    }
    // Known at compile time to skip records, so the scan of a whole file
    // does no per-record work beyond framing.
    auto damage = [this](const Entry& entry) {
      if (!dayfile::IsRecord(entry.kind)) format.Add(entry);
    };
    return dayfile::ReadInput(in, scanner, buffer, damage, options, error);
  }
};

// A directory stands for its day files in name order.
std::vector<std::string> ExpandInputs(Session& run) {
  std::vector<std::string> files;
  for (const std::string& input : run.pipeline.inputs) {
    if (!dayfile::IsDirectory(input)) {
      files.push_back(input);
      continue;
    }
    std::vector<std::string> day_files;
    std::string error;
    if (!dayfile::ListDayFiles(input, day_files, error)) {
      run.Fail(input, error);
      continue;
    }
    files.insert(files.end(), day_files.begin(), day_files.end());
  }
  return files;
}

void ReadEverything(Session& run, const std::vector<std::string>& files) {
  ReadBuffer buffer;
  for (const std::string& name : files) {
    Input in;
    std::string error;
    if (!in.Open(name, error)) {
      run.Fail(name, error);
      continue;
    }
    run.format.BeginFile(name);
    RecordScanner scanner;
    buffer.pending = 0;
    ReadOptions options;
    options.map = true;  // where the format allows
    if (!run.Read(in, scanner, buffer, options, error)) {
      run.Fail(name, error);
    }
    run.format.EndFile();
  }
}

// -n: the last entries of the whole input, found from the last file back;
// regular files are framed backwards from their end, not read whole.
void ReadLast(Session& run, const std::vector<std::string>& files,
              std::size_t count) {
  struct Part {
    std::string error;
    std::deque<dayfile::HeldEntry> held;
  };
  std::vector<Part> parts(files.size());
  std::size_t found = 0;
  ReadBuffer buffer;
  for (std::size_t i = files.size(); i-- > 0 && found < count;) {
    Input in;
    std::string& error = parts[i].error;
    if (!in.Open(files[i], error)) continue;
    dayfile::LastEntries last(count - found, run.pipeline.selection);
    RecordScanner scanner;
    buffer.pending = 0;
    ReadOptions options;
    const bool whole =
        in.is_regular()
            ? dayfile::ReadLastEntries(in, last, scanner, buffer, options, error)
            : dayfile::ReadInput(in, scanner, buffer, last, options, error);
    if (whole) error.clear();
    parts[i].held = last.Take();
    found += parts[i].held.size();
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!parts[i].held.empty()) {
      run.format.BeginFile(files[i]);
      for (const dayfile::HeldEntry& entry : parts[i].held) {
        run.format.Add(entry.view());
      }
      run.format.EndFile();
    }
    if (!parts[i].error.empty()) run.Fail(files[i], parts[i].error);
  }
}

// -f: one file, or the newest day file of a folder, read as it grows.
class Follower {
 public:
  explicit Follower(Session& run) : run_(run), target_(run.pipeline.inputs[0]) {}

  void Go() {
    if (target_ == "-") {
      ReadEverything(run_, {target_});
      return;
    }
    dayfile::ChangeWatcher::CatchStopSignals();
    folder_mode_ = dayfile::IsDirectory(target_);
    watcher_.Watch(folder_mode_ ? target_ : dayfile::FolderOf(target_));
    const std::string first = folder_mode_ ? Newest() : target_;
    if (!first.empty() && !Start(first, /*from_end=*/true)) {
      if (!folder_mode_) return;  // named and missing: nothing to follow
    }
    run_.Flush();
    while (watcher_.Wait()) {
      Check();
      run_.Flush();
    }
    run_.Flush();
  }

 private:
  // Opens `path` and shows the last entries (from_end) or all of it.
  bool Start(const std::string& path, bool from_end) {
    std::string error;
    Input in;
    if (!in.Open(path, error)) {
      run_.Fail(path, error);
      return false;
    }
    path_ = path;
    in_ = std::move(in);
    scanner_ = RecordScanner();
    buffer_.pending = 0;
    run_.format.BeginFile(path);
    if (from_end && in_.is_regular()) {
      dayfile::LastEntries last(run_.pipeline.last.value_or(10),
                                run_.pipeline.selection);
      if (!dayfile::ReadLastEntries(in_, last, scanner_, buffer_, Options(),
                                    error)) {
        run_.Say(path, error);
      }
      for (const dayfile::HeldEntry& entry : last.held()) {
        run_.format.Add(entry.view());
      }
    } else {
      ReadMore();
    }
    return true;
  }

  void ReadMore() {
    std::string error;
    if (!run_.Read(in_, scanner_, buffer_, Options(), error)) {
      run_.Say(path_, error);
    }
  }

  void Check() {
    if (in_.is_open()) {
      if (!in_.IsStill(path_)) {
        ReadMore();  // what was written before it went
        run_.Say(path_, "has been deleted or replaced; following goes on");
        in_ = Input();
      } else {
        const std::uint64_t size = in_.Size();
        if (size < scanner_.offset() + buffer_.pending) {
          run_.Say(path_, "file truncated; following from its new end");
          scanner_ = RecordScanner(size);
          buffer_.pending = 0;
          in_.Seek(size);
        }
        ReadMore();
      }
    }
    if (folder_mode_) {
      // The host starts the next day's file at midnight.
      // A file deleted under us is taken up again only once it is back.
      const std::string newest = Newest();
      if (!newest.empty() &&
          (newest > path_ || (!in_.is_open() && newest == path_))) {
        Start(newest, false);
      }
    } else if (!in_.is_open() && access(target_.c_str(), F_OK) == 0) {
      Start(target_, false);  // it came back: read the new file from its start
    }
  }

  std::string Newest() {
    std::vector<std::string> paths;
    std::string error;
    if (!dayfile::ListDayFiles(target_, paths, error)) return "";
    return paths.empty() ? "" : paths.back();
  }

  static ReadOptions Options() {
    ReadOptions options;
    options.end = dayfile::ScanEnd::kForNow;
    return options;
  }

  Session& run_;
  const std::string target_;
  bool folder_mode_ = false;
  dayfile::ChangeWatcher watcher_;
  std::string path_;
  Input in_;
  RecordScanner scanner_;
  ReadBuffer buffer_;
};

}  // namespace

int Run(const Pipeline& pipeline, Output& out, Output& err) {
  const std::unique_ptr<Format> format =
      MakeFormat(pipeline.mode, pipeline.format, out, err);
  Session run = {pipeline, *format, out, err};
  if (pipeline.follow) {
    Follower(run).Go();
    return run.trouble ? kTrouble : kClean;
  }
  const std::vector<std::string> files = ExpandInputs(run);
  if (pipeline.last) {
    ReadLast(run, files, *pipeline.last);
  } else {
    ReadEverything(run, files);
  }
  if (run.trouble) return kTrouble;
  return format->found_damage() ? kDamaged : kClean;
}

}  // namespace daycat
