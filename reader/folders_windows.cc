// SPDX-License-Identifier: MIT
// Paths and folders on Windows: folders listed with FindFirstFile, names
// through the wide functions.
#include <windows.h>

#include "reader/input.h"
#include "reader/windows_text.h"

namespace day {

// Answers the same questions about paths through the wide Win32 calls, with Wide and Utf8
// converting names on the way in and out. Both listings walk a "*" pattern built by JoinPath;
// ListFolder drops folders by attribute, while ListNames keeps them and drops only "." and "..".
// IsRegularFile counts whatever exists and is not a folder, and sets size only when it returns
// true.
bool IsRegularFile(const std::string& path, std::uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
         data.nFileSizeLow;
  return true;
}

// Links are not followed on Windows (see ResolvedPath): a link is read as
// the file it leads to, and following looks at everything every time.
bool IsLink(const std::string&) { return false; }

bool Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
  if (path == "-") return false;
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // The failure value has all bits set, the directory bit among them, so it must be ruled out
  // before that bit is tested.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  // Either separator at the end is enough: "C:/data/" and "x" give "C:/data/x", while "C:\data"
  // and "x" give "C:\data\x".
  if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return dir + name;
  return dir + "\\" + name;
}

const char kPathSeparators[] = "/\\";

Status ListFolder(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(JoinPath(dir, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND) return Status();  // an empty folder
    return WindowsStatus(failure);
  }
  do {
    // "." and ".." carry the directory attribute too, so this one test also keeps them out.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      names.push_back(Utf8(found.cFileName));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return Status();
}

Status ListNames(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(JoinPath(dir, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND) return Status();
    return WindowsStatus(failure);
  }
  do {
    const std::string name = Utf8(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return Status();
}

std::string CurrentFolder() {
  // With no buffer the call returns the length needed, the closing null included; the second call
  // returns it without the null. For "C:\data" that is 8, then 7.
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return std::string();
  std::wstring here(length, L'\0');
  const DWORD got = GetCurrentDirectoryW(length, &here[0]);
  // A result that does not fit means the current folder became longer between the two calls, and
  // the buffer then holds no usable path.
  if (got == 0 || got >= length) return std::string();
  here.resize(got);
  return Utf8(here.c_str());
}

}  // namespace day
