// SPDX-License-Identifier: MIT
// What the input layer does the same on every platform.
#include "input.h"

namespace dayfile {

// Moving an Input hands over its handle and ownership, leaving the source closed.
Input::~Input() { Close(); }

Input::Input(Input&& other) noexcept
    : handle_(other.handle_), owned_(other.owned_), regular_(other.regular_) {
  other.handle_ = -1;
  other.owned_ = false;
}

Input& Input::operator=(Input&& other) noexcept {
  if (this != &other) {
    // Releases the current handle before it is overwritten; the self check keeps a self-move from
    // closing it.
    Close();
    handle_ = other.handle_;
    owned_ = other.owned_;
    regular_ = other.regular_;
    other.handle_ = -1;
    other.owned_ = false;
  }
  return *this;
}

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return ".";
  // With '/' as separator, "/a" gives "/" and "a/b" gives "a".
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace dayfile
