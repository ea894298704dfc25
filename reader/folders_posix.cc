// SPDX-License-Identifier: MIT
// Paths and folders on POSIX systems: folders listed with readdir.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "reader/input.h"

namespace day {

// Answers questions about paths with stat, lstat and access, and lists folders through readdir;
// failures come back as false, an empty string or a Status made from errno. ListFolder only
// forwards to ListNames, so subfolders appear in both lists here. IsRegularFile sets size only
// when it returns true.
bool IsRegularFile(const std::string& path, std::uint64_t& size) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool IsDirectory(const std::string& path) {
  struct stat st;
  // Input::Open takes "-" as standard input, so that path does not count as a folder even where
  // one has the name.
  return path != "-" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

const char kPathSeparators[] = "/";

std::string CurrentFolder() {
  // Given null and 0, getcwd allocates the buffer itself, so it has to be freed here.
  char* const here = getcwd(nullptr, 0);
  if (here == nullptr) return std::string();
  std::string out = here;
  free(here);
  return out;
}

Status ListFolder(const std::string& dir, std::vector<std::string>& names) {
  return ListNames(dir, names);
}

Status ListNames(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* const d = opendir(dir.c_str());
  if (d == nullptr) return ErrnoStatus(errno);
  // readdir returns null both at the end and on failure; only errno tells the two apart, so it
  // must start at 0.
  errno = 0;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // Saved first, because closedir may set errno itself.
  const int read_error = errno;
  closedir(d);
  return read_error != 0 ? ErrnoStatus(read_error) : Status();
}

}  // namespace day
