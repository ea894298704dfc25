// SPDX-License-Identifier: MIT
#include "daycat/pipeline.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include "daycat/follow.h"
#include "daycat/last.h"
#include "daycat/run.h"
#include "daycat/system.h"
#include "reader/input.h"
#include "reader/read_in_parts.h"
#include "reader/reader.h"
#include "reader/sources.h"

namespace daycat {

using day::Reader;
using day::ReadOptions;
using day::Source;
using day::Status;

// Reads one opened input whole into the format.
void ReadOne(Run& run, Reader& reader, const std::string& name,
             const std::string& host) {
  run.format().SetHost(host);
  run.format().BeginFile(name);
  ReadOptions options;
  options.map = true;  // where the format allows
  const Status status = run.Read(reader, options);
  if (!status.ok()) run.Fail(name, status);
  run.format().EndFile();
}

namespace {

void ReadEverything(Run& run, const std::vector<Source>& sources) {
  Reader reader;
  for (const Source& source : sources) {
    if (run.cut_off()) return;
    const std::string& name = source.path;
    if (!source.status.ok()) {
      run.Fail(name, source.status);
      continue;
    }
    const Status status = reader.Open(name);
    if (!status.ok()) {
      run.Fail(name, status);
      continue;
    }
    ReadOne(run, reader, name, source.host);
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

// How many times larger the parts of a format that shows little text are:
// its parts hold no text to speak of, and fewer parts mean fewer files
// opened and fewer hand-overs between threads.
constexpr std::uint64_t kQuietPartScale = 8;

std::uint64_t PartBytes(const Pipeline& pipeline, const Format& format) {
  return pipeline.part_bytes * (format.ShowsLittleText() ? kQuietPartScale : 1);
}

// A whole read on several threads. Each part is framed, selected and shown
// by a format of its own writing to memory, and the parts' text is written
// here in order, so that the output is byte for byte what one thread
// writes. Inputs that are no regular file are read here, in their turn.
class ShownInParts : public day::PartsWork {
 public:
  ShownInParts(Run& run, const std::vector<Source>& sources,
               day::PartedRead& read)
      : run_(run),
        sources_(sources),
        read_(read),
        little_text_(run.format().ShowsLittleText()),
        part_bytes_(PartBytes(run.pipeline(), run.format())),
        part_options_(run.pipeline().format),
        shown_(read.slots()) {
    part_options_.header = false;  // the heads are the whole read's format's
  }

  void Read(const day::Part& part, Reader& reader,
            const ReadOptions& framing) override {
    Shown& shown = shown_[part.slot];
    if (!shown.room && !little_text_) {
      // Room for the longest text a part's bytes make (JSON of marks with
      // ten-digit values takes about six times their size), had once for
      // the slot: grown step by step it would be new memory at every step.
      // Untouched room costs nothing.
      const auto room = static_cast<std::size_t>(
          std::min<std::uint64_t>(kTextRoom * part_bytes_, kMostTextRoom));
      shown.out.buffer().reserve(room);
      shown.err.buffer().reserve(room);
    }
    shown.room = true;
    const Pipeline& pipeline = run_.pipeline();
    shown.format =
        MakeFormat(pipeline.mode, part_options_, shown.out, shown.err);
    shown.format->SetHost(sources_[part.source].host);
    shown.format->BeginFile(sources_[part.source].path);
    if (!part.first) shown.format->BeginLaterPart();
    ReadOptions options = framing;
    // Mapped where the format allows (it shows little, and its parts are
    // large, so that threads seldom wait on each other to map or unmap);
    // read into a buffer where it shows every entry.
    options.map = little_text_;
    shown.status = shown.format->Read(reader, pipeline.selection, options);
  }

  void Done(const day::Part& part, const Status& opened) override {
    const std::string& name = sources_[part.source].path;
    Shown& shown = shown_[part.slot];
    if (part.first) {
      run_.format().SetHost(sources_[part.source].host);
      run_.format().BeginFile(name);
      failed_ = false;
    }
    if (!failed_) {
      if (shown.format) {
        run_.format().Absorb(*shown.format);
        run_.out().Write(shown.out);
        run_.err().Write(shown.err);
      }
      const Status& status = opened.ok() ? shown.status : opened;
      if (!status.ok()) {
        failed_ = true;  // said once for the file
        run_.Fail(name, status);
      }
    }
    if (part.last) run_.format().EndFile();
    if (run_.cut_off()) read_.Stop();
    shown.out.buffer().clear();
    shown.err.buffer().clear();
    shown.format.reset();
    shown.status = Status();
  }

  void ReadStream(std::size_t source, Reader* reader) override {
    if (reader != nullptr) {
      ReadOne(run_, *reader, sources_[source].path, sources_[source].host);
    }
  }

  void Failed(std::size_t source, const Status& status) override {
    run_.Fail(sources_[source].path, status);
  }

 private:
  static constexpr std::uint64_t kTextRoom = 8;
  static constexpr std::uint64_t kMostTextRoom = std::uint64_t{1} << 26;

  // What a part makes, in the slot it was read in.
  struct Shown {
    Output out{Output::InMemory()};
    Output err{Output::InMemory()};
    std::unique_ptr<Format> format;
    Status status;
    bool room = false;
  };

  Run& run_;
  const std::vector<Source>& sources_;
  day::PartedRead& read_;
  const bool little_text_;
  const std::uint64_t part_bytes_;
  FormatOptions part_options_;
  std::vector<Shown> shown_;
  bool failed_ = false;  // the current file's parts say nothing more
};

void ReadInParts(Run& run, const std::vector<Source>& sources) {
  day::PartsOptions options;
  options.threads = run.pipeline().threads;
  options.part_bytes = PartBytes(run.pipeline(), run.format());
  options.stop = StopRequested;
  day::PartedRead read(sources, options);
  ShownInParts shown(run, sources, read);
  read.Run(shown);
}

// Whether the files to read are of more than one host.
bool HostsDiffer(const std::vector<Source>& sources) {
  const Source* first = nullptr;
  for (const Source& source : sources) {
    if (!source.status.ok()) continue;
    if (first != nullptr && source.host != first->host) return true;
    if (first == nullptr) first = &source;
  }
  return false;
}

}  // namespace

int RunPipeline(const Pipeline& pipeline, Output& out, Output& err) {
  std::vector<Source> sources;
  FormatOptions options = pipeline.format;
  if (!pipeline.follow) {
    sources = day::ExpandSources(pipeline.inputs);
    options.hosts_differ = HostsDiffer(sources);
  } else {
    // Each input followed is of one host: a folder's day files lie in it.
    std::vector<Source> followed;
    for (const std::string& input : pipeline.inputs) {
      const std::string file =
          day::IsDirectory(input) ? day::JoinPath(input, "-") : input;
      followed.emplace_back(input, Status(), day::HostOf(file));
    }
    options.hosts_differ = HostsDiffer(followed);
  }
  const std::unique_ptr<Format> format =
      MakeFormat(pipeline.mode, options, out, err);
  // The parts' formats are made from the run's options: hosts_differ too.
  Pipeline shown = pipeline;
  shown.format = options;
  Run run(shown, *format, out, err);
  if (pipeline.follow) {
    Follow(run);
  } else {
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
    if (out.status().code() == EINTR && StopRequested()) return kClean;
    run.Say("standard output", out.status().message());
    return kTrouble;
  }
  if (err.failed()) return kTrouble;
  if (run.trouble()) return kTrouble;
  return !pipeline.follow && format->found_damage() ? kDamaged : kClean;
}

}  // namespace daycat
