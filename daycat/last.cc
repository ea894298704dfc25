// SPDX-License-Identifier: MIT
#include "daycat/last.h"

#include <deque>

namespace daycat {

using day::Reader;
using day::ReadOptions;

// Regular files are framed backwards from their end and nothing is held:
// each is read again from where its share begins. Other inputs (a pipe,
// standard input) can be read only once: their last entries are held.
void ReadLast(Run& run, const std::vector<Source>& sources, std::size_t count) {
  struct Part {
    day::Status status;
    bool regular = false;
    Reader::LastPlace place;
    std::deque<day::HeldEntry> held;
  };
  std::vector<Part> parts(sources.size());
  std::size_t found = 0;
  Reader reader;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    parts[i].status = sources[i].status;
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
      if (part.status.ok())
        part.status = reader.Restart(part.place.from, part.place.time_before);
      if (part.status.ok()) {
        run.format().SetHost(sources[i].host);
        run.format().BeginFile(name);
        part.status = run.format().Read(reader, run.pipeline().selection,
                                        run.Options(reader, ReadOptions()),
                                        part.place.count);
        run.format().EndFile();
      }
    } else if (!part.held.empty()) {
      run.format().SetHost(sources[i].host);
      run.format().BeginFile(name);
      for (const day::HeldEntry& entry : part.held) {
        run.format().Show(entry.view());
      }
      run.format().EndFile();
    }
    if (!part.status.ok()) run.Fail(name, part.status);
  }
}

}  // namespace daycat
