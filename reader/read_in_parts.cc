// SPDX-License-Identifier: MIT
#include "reader/read_in_parts.h"

#include <algorithm>
#include <utility>

#include "reader/input.h"
#include "reader/ordered_work.h"
#include "reader/parts.h"

namespace day {

// A part's reader is kept for a later part: the next part of the same file
// reads on from where it is cut, with no opening again, and memory the
// system has just handed over costs a fault per page on first touch.
struct PartedRead::Slot {
  Reader reader;
  std::size_t source = 0;  // which the reader has open, from 1 (0: none)
  Status opened;
};

namespace {

// How many parts the regular files among `sources` make at most.
std::uint64_t MostParts(const std::vector<Source>& sources,
                        std::uint64_t part_bytes) {
  std::uint64_t parts = 0;
  for (const Source& source : sources) {
    std::uint64_t size = 0;
    if (source.status.ok() && source.path != "-" &&
        IsRegularFile(source.path, size)) {
      parts += size / part_bytes + 1;
    }
  }
  return parts;
}

}  // namespace

PartedRead::PartedRead(const std::vector<Source>& sources,
                       const PartsOptions& options)
    : sources_(sources),
      part_bytes_(std::max<std::uint64_t>(options.part_bytes, 1)),
      stop_(options.stop),
      plans_(sources.size()) {
  // Threads beyond the cores only wait their turn, and each holds a part's
  // text: more of them cost memory and bring no speed.
  const std::uint64_t most = std::min<std::uint64_t>(
      {options.threads, AvailableCores(), MostParts(sources, part_bytes_)});
  threads_ = static_cast<std::size_t>(std::max<std::uint64_t>(most, 1));
  for (std::size_t i = 0; i < slots(); ++i) {
    slots_.push_back(std::make_unique<Slot>());
  }
}

PartedRead::~PartedRead() = default;

bool PartedRead::stopped() const { return stopped_ || (stop_ && stop_()); }

void PartedRead::Reach(std::size_t index, Input& in) {
  Plan& plan = plans_[index];
  plan.known = true;
  const Source& source = sources_[index];
  plan.status = source.status.ok() ? in.Open(source.path) : source.status;
  if (!plan.status.ok()) return;
  // Standard input cannot be opened again by each part's reader.
  if (!in.is_regular() || source.path == "-") {
    plan.stream = true;
    return;
  }
  plan.status = SplitAtResyncPoints(in, in.Size(), part_bytes_, plan.bounds);
  in = Input();
}

void PartedRead::Run(PartsWork& work) {
  OrderedWork pool(threads_, slots());
  std::vector<std::size_t> free;  // the slots no part holds
  for (std::size_t i = slots(); i-- > 0;) free.push_back(i);
  for (std::size_t index = 0; index < sources_.size(); ++index) {
    if (stopped()) break;
    Input in;
    if (!plans_[index].known) Reach(index, in);
    const Plan& plan = plans_[index];
    if (!plan.status.ok()) {
      pool.Give(nullptr,
                [&work, &plan, index] { work.Failed(index, plan.status); });
      continue;
    }
    if (plan.stream) {
      // Read here, once everything before it is done.
      pool.Finish();
      if (in.is_open()) {
        Reader reader;
        reader.Adopt(std::move(in));
        work.ReadStream(index, &reader);
      } else {
        work.ReadStream(index, nullptr);
      }
      continue;
    }
    const std::string& path = sources_[index].path;
    for (std::size_t i = 0; i + 1 < plan.bounds.size(); ++i) {
      pool.MakeRoom();  // a slot is free once fewer parts are out
      if (stopped()) break;
      Part part;
      part.source = index;
      part.from = plan.bounds[i];
      part.to = plan.bounds[i + 1];
      part.first = i == 0;
      part.last = i + 2 == plan.bounds.size();
      part.slot = free.back();
      free.pop_back();
      auto read = [this, &work, &path, part] {
        if (stopped()) return;
        Slot& slot = *slots_[part.slot];
        Status status;
        if (slot.source != part.source + 1) {
          slot.source = 0;
          status = slot.reader.Open(path);
          if (status.ok()) slot.source = part.source + 1;
        }
        if (status.ok()) status = slot.reader.Restart(part.from);
        slot.opened = status;
        if (!status.ok()) return;
        ReadOptions options;
        options.stop = [this] { return stopped(); };
        if (!part.last) {
          // Framed as the whole read frames it: a record starts at `to`.
          options.limit = part.to;
          options.end = ScanEnd::kBeforeRecord;
        }
        work.Read(part, slot.reader, options);
      };
      auto done = [this, &work, &free, part] {
        Slot& slot = *slots_[part.slot];
        work.Done(part, slot.opened);
        slot.opened = Status();
        free.push_back(part.slot);
      };
      pool.Give(std::move(read), std::move(done));
    }
  }
  pool.Finish();
}

}  // namespace day
