// SPDX-License-Identifier: MIT
#include "daycat/file_change.h"

namespace daycat {

FileChange ClassifyChange(const FileSighting& sighting) {
  if (!sighting.exists) return FileChange::kGone;
  if (!sighting.same_file) return FileChange::kReplaced;
  // Cut back past where reading stood, or cut back and written again past
  // it (the bytes before it are not the ones read): from the start, so that
  // no record written since is missed.
  if (sighting.size < sighting.read_up_to || !sighting.bytes_kept) {
    return FileChange::kRewritten;
  }
  return sighting.size > sighting.read_up_to ? FileChange::kGrew
                                             : FileChange::kUnchanged;
}

const char* ChangeNotice(FileChange change) {
  switch (change) {
    case FileChange::kRewritten:
      return "file truncated; reading it again from the start";
    case FileChange::kReplaced:
    case FileChange::kGone:
      return "has been deleted or replaced; following goes on";
    case FileChange::kUnchanged:
    case FileChange::kGrew:
      break;
  }
  return nullptr;
}

}  // namespace daycat
