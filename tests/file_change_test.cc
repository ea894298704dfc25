// SPDX-License-Identifier: MIT
// How a follower tells what became of a file it follows.
#include "daycat/file_change.h"

#include <gtest/gtest.h>

namespace {

using daycat::ClassifyChange;
using daycat::FileChange;
using daycat::FileSighting;

TEST(FileChangeTest, EachSightingHasOneVerdict) {
  const struct {
    const char* what;
    FileSighting sighting;  // exists, same_file, size, read_up_to, bytes_kept
    FileChange change;
  } cases[] = {
      {"as it was read", {true, true, 100, 100, true}, FileChange::kUnchanged},
      {"empty, never read", {true, true, 0, 0, true}, FileChange::kUnchanged},
      {"appended to", {true, true, 150, 100, true}, FileChange::kGrew},
      {"cut back", {true, true, 40, 100, true}, FileChange::kRewritten},
      {"cut back to nothing",
       {true, true, 0, 100, false},
       FileChange::kRewritten},
      // Written again past where reading stood: the size alone says grew.
      {"cut back and written again",
       {true, true, 150, 100, false},
       FileChange::kRewritten},
      {"the same size, other bytes",
       {true, true, 100, 100, false},
       FileChange::kRewritten},
      // Another file under the name, whatever its size and bytes.
      {"replaced by a larger file",
       {true, false, 150, 100, true},
       FileChange::kReplaced},
      {"replaced by a smaller file",
       {true, false, 10, 100, false},
       FileChange::kReplaced},
      {"deleted", {false, false, 0, 100, false}, FileChange::kGone},
      {"deleted, as last seen",
       {false, true, 100, 100, true},
       FileChange::kGone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyChange(c.sighting), c.change) << c.what;
  }
}

}  // namespace
