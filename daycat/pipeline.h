// SPDX-License-Identifier: MIT
// The reading pipeline daycat runs: inputs (files, directories, standard
// input, or one followed file or directory), a selection, and a format.
#ifndef DAYCAT_PIPELINE_H_
#define DAYCAT_PIPELINE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "daycat/format.h"
#include "daycat/output.h"
#include "reader/selection.h"

namespace daycat {

// Exit statuses, one meaning each.
constexpr int kClean = 0;
constexpr int kDamaged = 1;  // --check found damage
constexpr int kTrouble = 2;  // usage error, or an input could not be read

struct Pipeline {
  std::vector<std::string> inputs;  // as given; "-" is standard input
  day::Selection selection;
  std::optional<std::size_t> last;  // -n: only the last N selected entries
  bool follow = false;              // needs exactly one input
  Mode mode = Mode::kTable;
  FormatOptions format;
  // A whole read of large regular files on this many threads, in parts of
  // about part_bytes (-j).
  std::size_t threads = 1;
  std::uint64_t part_bytes = std::uint64_t{1} << 19;
};

// Runs it to the end (or, when following, until SIGINT or SIGTERM, or
// until the output fails) and returns the exit status; messages go to
// `err`.
int RunPipeline(const Pipeline& pipeline, Output& out, Output& err);

}  // namespace daycat

#endif  // DAYCAT_PIPELINE_H_
