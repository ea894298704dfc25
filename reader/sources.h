// SPDX-License-Identifier: MIT
// What the inputs a person names stand for, by one rule for every front
// end: the day files to read, in order, each with the host it came from.
//
// - "-" is standard input.
// - A name that is there is itself: a file whatever its name, a folder its
//   day files in name order (ListDayFiles). So is a name that is not there
//   and holds no pattern: opening it says why.
// - A name that is not there and holds a pattern (`*`, `?`, `[...]`, in any
//   of its components) is expanded in name order: a matching folder gives
//   its day files, a matching file is itself, and a pattern that ends in a
//   separator matches folders only.
// - A folder named that holds no day file, or a pattern that gives none, is
//   said in its place: ENOENT, "no day files". A folder that a pattern
//   matched and that holds none is passed over.
// - A folder that cannot be listed is said in its place with its error.
#ifndef READER_SOURCES_H_
#define READER_SOURCES_H_

#include <string>
#include <utility>
#include <vector>

#include "reader/status.h"

namespace day {

struct Source {
  Source() = default;
  explicit Source(std::string path_, Status status_ = Status(),
                  std::string host_ = std::string())
      : path(std::move(path_)),
        status(std::move(status_)),
        host(std::move(host_)) {}

  // The file to open ("-": standard input); where `status` is an error, the
  // name as given or the folder that failed.
  std::string path;
  // Not ok: this source is that error, said in its place; nothing is read.
  Status status;
  // The name of the folder the file lies in (for a bare name, the current
  // folder's); empty for standard input and for a file in the root.
  std::string host;
};

// Every input in turn, expanded as above.
std::vector<Source> ExpandSources(const std::vector<std::string>& inputs);
// One input, appended to `sources`.
void ExpandSource(const std::string& input, std::vector<Source>& sources);

// Whether `name` holds a pattern: `*`, `?`, or `[` closed by `]`.
bool HoldsPattern(const std::string& name);
// Whether the whole of `name` (one path component) matches `pattern`: `*`
// any run of characters, `?` one character, `[abc]`, `[a-z]`, `[!a-z]` (or
// `[^a-z]`) one character of a set or outside it; anything else itself. A
// name that begins with "." is matched only by a pattern that does.
bool MatchesPattern(const std::string& pattern, const std::string& name);

// The host of `path` as Source::host has it.
std::string HostOf(const std::string& path);

}  // namespace day

#endif  // READER_SOURCES_H_
