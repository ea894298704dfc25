// SPDX-License-Identifier: MIT
// What the input layer does the same on every platform.
#include "reader/input.h"

#include <algorithm>
#include <cstring>

#include "format/day_file_name.h"

namespace day {

// Holds what needs no platform calls of its own: making a Status from an errno code, moving an
// open Input between objects, and picking the day files out of a folder. The moves lean on the
// platform's Close, and the path functions on its kPathSeparators, ListFolder and JoinPath.
Status ErrnoStatus(int code) { return Status(code, std::strerror(code)); }

Input::~Input() { Close(); }

Input::Input(Input&& other) noexcept
    : handle_(other.handle_),
      owned_(other.owned_),
      regular_(other.regular_),
      base_(other.base_) {
  // The source gives up the handle, so its destructor does not close what the new object now
  // reads.
  other.handle_ = -1;
  other.owned_ = false;
}

Input& Input::operator=(Input&& other) noexcept {
  // Without this test, assigning an object to itself would close its own handle.
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    owned_ = other.owned_;
    regular_ = other.regular_;
    base_ = other.base_;
    other.handle_ = -1;
    other.owned_ = false;
  }
  return *this;
}

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return ".";
  // A separator in first place is kept, as it is the root itself: "/x" gives "/", while "/data/x"
  // gives "/data".
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

Status ListDayFiles(const std::string& dir, std::vector<std::string>& paths) {
  paths.clear();
  std::vector<std::string> names;
  Status status = ListFolder(dir, names);
  if (!status.ok()) return status;
  names.erase(std::remove_if(
                  names.begin(), names.end(),
                  [](const std::string& name) { return !IsDayFileName(name); }),
              names.end());
  // ListFolder promises no order, so the sort is what gives callers name order.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) paths.push_back(JoinPath(dir, name));
  return status;
}

}  // namespace day
