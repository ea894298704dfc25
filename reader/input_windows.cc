// SPDX-License-Identifier: MIT
// Files on Windows: read in blocks (no mappings), shared so that a host
// appending to them is never denied.
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "reader/input.h"
#include "reader/windows_text.h"

namespace day {

namespace {

// Implements Input over Win32 handles, kept as a long long with -1 for none. Open settles handle_,
// owned_, regular_ and base_, and the other methods work from them: base_ is added to offsets
// going in and taken off sizes coming out. Read continues from the handle's own position, which
// Seek sets, while ReadAt passes its offset with each call. Map returns null, so bytes come only
// through the two reads.
HANDLE Handle(long long handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

void Input::Close() {
  // Standard input is not owned, so it is forgotten here but stays open for the rest of the
  // process.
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
    // Folders are caught before the open so that they are reported as EISDIR. If the attributes
    // cannot be had, CreateFileW goes ahead and its error gives the reason.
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
    // Moving by zero from the current position only asks where it is. If 300 bytes of a redirected
    // file were already consumed, base_ becomes 300 and offset 0 means byte 300.
    LARGE_INTEGER zero = {}, at = {};
    if (SetFilePointerEx(h, zero, &at, FILE_CURRENT) && at.QuadPart > 0) {
      base_ = static_cast<std::uint64_t>(at.QuadPart);
    }
  }
  return Status();
}

// Counts what lies past base_: with base_ 300, a file of 1000 bytes gives 700, and one cut to 200
// gives 0 instead of wrapping round. It also gives 0 for pipes and when the size cannot be read.
std::uint64_t Input::Size() const {
  LARGE_INTEGER size;
  if (!regular_ || !GetFileSizeEx(Handle(handle_), &size)) return 0;
  const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
  return bytes > base_ ? bytes - base_ : 0;
}

Status Input::Read(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  DWORD read = 0;
  // ReadFile counts in 32 bits. Without the cap, a request for exactly 4 GiB would turn into 0 and
  // look like the end of the input.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(Handle(handle_), buffer, want, &read, nullptr)) {
    const DWORD failure = GetLastError();
    // A pipe whose writer has closed it fails with a broken pipe; that is the normal end of the
    // input, so the result is success with got at 0.
    if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) {
      return Status();
    }
    return WindowsStatus(failure);
  }
  got = read;
  return Status();
}

// Loops until the buffer is full or the file ends, so success with done below size means the end
// was reached. After an error, done still counts the bytes read before it.
Status Input::ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                     std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    OVERLAPPED at = {};
    const std::uint64_t from = base_ + offset + done;
    // The 64-bit position travels in two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD got = 0;
    // Capped at 1 GiB a pass, so 2.5 GiB takes at least three passes.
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
  // Only pipes can be peeked at; other kinds, such as a console, are reported as ready, and a read
  // on them may wait.
  if (GetFileType(Handle(handle_)) != FILE_TYPE_PIPE) return true;
  DWORD available = 0;
  // With no buffer given, this only asks for the count and leaves the bytes in the pipe for Read.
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
  // A time that cannot be read counts as a recent change, the cautious answer.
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
  // Size() leaves out what lies before base_, so the identity covers the same bytes the reads see.
  identity.size = Size();
  identity.modified_ns = static_cast<std::int64_t>(
      ((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
       info.ftLastWriteTime.dwLowDateTime) *
      100);
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(Handle(handle_), FileBasicInfo, &basic,
                                   sizeof basic)) {
    identity.changed_ns = basic.ChangeTime.QuadPart * 100;
  }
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
  // The volume serial number and both halves of the file index must match; an index means
  // something only within its own volume.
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

}  // namespace day
