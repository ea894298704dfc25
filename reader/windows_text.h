// SPDX-License-Identifier: MIT
// What the Windows platform files share: paths as UTF-8 meeting Windows as
// UTF-16, and Windows' errors as the C library's numbers. Included only by
// files built for Windows.
#ifndef READER_WINDOWS_TEXT_H_
#define READER_WINDOWS_TEXT_H_

#include <windows.h>

#include <cerrno>
#include <string>

#include "reader/status.h"

namespace day {

// Paths travel as UTF-8, as on other systems, and meet Windows as UTF-16
// through its wide functions: every name a folder can hold can be read.
inline std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = MultiByteToWideChar(
      CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      &wide[0], size);
  return wide;
}

inline std::string Utf8(const wchar_t* wide) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], size, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(size - 1));
  return utf8;
}

// Windows' error as the C library's number and text, so that messages read
// as on other systems ("No such file or directory").
inline int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DIRECTORY:
      return EISDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

// The one way a Windows error becomes a status.
inline Status WindowsStatus(DWORD error) { return ErrnoStatus(ErrnoOf(error)); }

}  // namespace day

#endif  // READER_WINDOWS_TEXT_H_
