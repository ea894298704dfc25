// SPDX-License-Identifier: MIT
// What became of a followed file since it was last read, told from what
// can be seen of it now, and what is said of each change.
#ifndef DAYCAT_FILE_CHANGE_H_
#define DAYCAT_FILE_CHANGE_H_

#include <cstddef>
#include <cstdint>

namespace daycat {

// How many bytes just before where reading stood are kept to tell a file
// written anew from one that only grew.
constexpr std::size_t kSeenBytes = 64;

// What a follower sees of a followed file when it may have changed.
struct FileSighting {
  // A regular file stands under the followed name.
  bool exists = false;
  // It is the file read before: the same device and inode.
  bool same_file = false;
  std::uint64_t size = 0;        // its size now
  std::uint64_t read_up_to = 0;  // how far it had been read
  // The bytes just before read_up_to are still the ones read there (looked
  // at only when the file is as long as that).
  bool bytes_kept = false;
};

enum class FileChange {
  kUnchanged,
  kGrew,       // appended to: read on from where reading stood
  kRewritten,  // cut back, or cut back and written again: read from the start
  kReplaced,   // another file under the name: read it from its start
  kGone,       // nothing to follow under the name
};

FileChange ClassifyChange(const FileSighting& sighting);

// What is said of a change, or null where it goes without saying. A
// notice, not a failure: the run does not end in trouble for it.
const char* ChangeNotice(FileChange change);

}  // namespace daycat

#endif  // DAYCAT_FILE_CHANGE_H_
