// SPDX-License-Identifier: MIT
// The input layer on Windows: files read in blocks (no mappings), folders
// listed with FindFirstFile, following by looking again every
// kPollMilliseconds, a stop on Ctrl+C or Ctrl+Break.
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "reader/input.h"

namespace day {

namespace {

HANDLE Handle(long long handle) { return reinterpret_cast<HANDLE>(handle); }

// Paths travel as UTF-8, as on other systems, and meet Windows as UTF-16
// through its wide functions: every name a folder can hold can be read.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = MultiByteToWideChar(
      CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      &wide[0], size);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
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
int ErrnoOf(DWORD error) {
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
Status WindowsStatus(DWORD error) { return ErrnoStatus(ErrnoOf(error)); }

volatile LONG stop_requested = 0;

BOOL WINAPI OnConsoleEvent(DWORD) {
  InterlockedExchange(&stop_requested, 1);
  return TRUE;
}

}  // namespace

void Input::Close() {
  if (owned_ && handle_ != -1) CloseHandle(Handle(handle_));
  handle_ = -1;
  owned_ = false;
}

Status Input::Open(const std::string& path) {
  *this = Input();
  HANDLE h;
  if (path == "-") {
    h = GetStdHandle(STD_INPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
      return WindowsStatus(ERROR_INVALID_HANDLE);
    }
  } else {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return ErrnoStatus(EISDIR);
    }
    // Shared for reading, writing and deleting: a host appending to the
    // day file must never be denied it by a reader.
    h = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return WindowsStatus(GetLastError());
  }
  handle_ = reinterpret_cast<long long>(h);
  owned_ = path != "-";
  regular_ = GetFileType(h) == FILE_TYPE_DISK;
  if (regular_ && path == "-") {
    LARGE_INTEGER zero = {}, at = {};
    if (SetFilePointerEx(h, zero, &at, FILE_CURRENT) && at.QuadPart > 0) {
      base_ = static_cast<std::uint64_t>(at.QuadPart);
    }
  }
  return Status();
}

std::uint64_t Input::Size() const {
  LARGE_INTEGER size;
  if (!regular_ || !GetFileSizeEx(Handle(handle_), &size)) return 0;
  const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
  return bytes > base_ ? bytes - base_ : 0;
}

Status Input::Read(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  DWORD read = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(Handle(handle_), buffer, want, &read, nullptr)) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) {
      return Status();
    }
    return WindowsStatus(failure);
  }
  got = read;
  return Status();
}

Status Input::ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                     std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    OVERLAPPED at = {};
    const std::uint64_t from = base_ + offset + done;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD got = 0;
    const DWORD want =
        static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    if (!ReadFile(Handle(handle_), buffer + done, want, &got, &at)) {
      const DWORD failure = GetLastError();
      if (failure == ERROR_HANDLE_EOF) break;
      return WindowsStatus(failure);
    }
    if (got == 0) break;
    done += got;
  }
  return Status();
}

Status Input::Seek(std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(base_ + offset);
  if (!SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN)) {
    return WindowsStatus(GetLastError());
  }
  return Status();
}

bool Input::HasBytesNow() const {
  if (regular_) return true;
  if (GetFileType(Handle(handle_)) != FILE_TYPE_PIPE) return true;
  DWORD available = 0;
  if (!PeekNamedPipe(Handle(handle_), nullptr, 0, nullptr, &available,
                     nullptr)) {
    return true;  // the writer has gone: the read returns at once
  }
  return available > 0;
}

// No mappings here: everything is read in blocks.
const std::uint8_t* Input::Map(std::uint64_t, std::size_t) { return nullptr; }
void Input::Unmap(const std::uint8_t*, std::size_t) {}
std::uint64_t Input::MapAlignment() { return 1; }

bool Input::ChangedWithin(int seconds) const {
  FILETIME written, now;
  if (!GetFileTime(Handle(handle_), nullptr, nullptr, &written)) return true;
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
           t.dwLowDateTime;
  };
  // File times count 100 ns ticks.
  return ticks(written) +
             std::uint64_t{10000000} * static_cast<unsigned>(seconds) >=
         ticks(now);
}

bool Input::Identify(Identity& identity) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(Handle(handle_), &info)) return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                   info.nFileIndexLow;
  identity.size = Size();
  identity.modified_ns = static_cast<std::int64_t>(
      ((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
       info.ftLastWriteTime.dwLowDateTime) *
      100);
  return true;
}

bool Input::IsStill(const std::string& path) const {
  BY_HANDLE_FILE_INFORMATION ours, theirs;
  if (!GetFileInformationByHandle(Handle(handle_), &ours)) return false;
  HANDLE other =
      CreateFileW(Wide(path).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool same = GetFileInformationByHandle(other, &theirs) &&
                    ours.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
                    ours.nFileIndexHigh == theirs.nFileIndexHigh &&
                    ours.nFileIndexLow == theirs.nFileIndexLow;
  CloseHandle(other);
  return same;
}

bool RunGuardedAgainstBusErrors(void (*fn)(void*), void* context) {
  fn(context);  // nothing is mapped, so nothing can fault
  return true;
}

bool StandardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

std::size_t AvailableCores() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) &&
      process != 0) {
    std::size_t count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  return 1;
}

std::int64_t LocalClockMs() {
  // The local date and time read as if they were UTC, counted from 1601
  // in 100 ns steps, then from 1970 in milliseconds.
  SYSTEMTIME local;
  GetLocalTime(&local);
  FILETIME as_utc;
  SystemTimeToFileTime(&local, &as_utc);
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(as_utc.dwHighDateTime) << 32) |
      as_utc.dwLowDateTime);
  constexpr std::int64_t k1601To1970Ms = 11644473600000;
  return ticks / 10000 - k1601To1970Ms;
}

void SleepMilliseconds(int milliseconds) {
  Sleep(static_cast<DWORD>(milliseconds));
}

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

bool Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
  if (path == "-") return false;
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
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
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      names.push_back(Utf8(found.cFileName));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return Status();
}

// Following looks again every kPollMilliseconds: simple, and it sees changes
// made from anywhere, network shares included.
ChangeWatcher::ChangeWatcher() = default;
ChangeWatcher::~ChangeWatcher() = default;
void ChangeWatcher::Watch(const std::string& dir) { dir_ = dir; }
void ChangeWatcher::PollOnly() { poll_only_ = true; }
void ChangeWatcher::AddWatch() {}
void ChangeWatcher::ReadEvents() {}

bool ChangeWatcher::Wait() {
  everything_ = true;
  if (StopRequested()) return false;
  Sleep(kPollMilliseconds);
  return !StopRequested();
}

std::string ResolvedPath(const std::string& path) { return path; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

void CatchStopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

Status WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    // In pieces a 32-bit count can take, as Windows' write wants.
    const auto piece =
        static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    const int n = _write(fd, bytes, piece);
    if (n <= 0) return ErrnoStatus(n < 0 ? errno : EIO);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return Status();
}

bool StopRequested() {
  return InterlockedCompareExchange(&stop_requested, 0, 0) != 0;
}

}  // namespace day
