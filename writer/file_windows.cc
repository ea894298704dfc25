// SPDX-License-Identifier: MIT
#include <errno.h>
#include <windows.h>

#include "writer/file.h"

namespace day {

namespace {

// Neither the C runtime's errno nor the thread's last-error value is ours
// to change.
class ErrorStateKeeper {
 public:
  ErrorStateKeeper() : saved_errno_(errno), saved_last_error_(GetLastError()) {}
  ~ErrorStateKeeper() {
    errno = saved_errno_;
    SetLastError(saved_last_error_);
  }
  ErrorStateKeeper(const ErrorStateKeeper&) = delete;
  ErrorStateKeeper& operator=(const ErrorStateKeeper&) = delete;

 private:
  const int saved_errno_;
  const DWORD saved_last_error_;
};

// FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the current
// end of the file, even with other writers.
constexpr DWORD kAccess = FILE_APPEND_DATA;
// Other processes are never denied reading, writing or deleting the file.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Open it if it exists, create it empty if not; never truncate.
constexpr DWORD kDisposition = OPEN_ALWAYS;
// No security attributes: the handle is not inherited by child processes.

}  // namespace

void AppendWholeToFile(const char* name, const std::uint8_t* bytes,
                       std::size_t size) noexcept {
  ErrorStateKeeper keep_error_state;
  // The name is ten ASCII characters, so the ANSI entry point is exact.
  const HANDLE file = CreateFileA(name, kAccess, kShare, nullptr, kDisposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // One WriteFile for the whole record; the loop only finishes a write the
  // file system cut short.
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(size);  // a record, never > 4 GiB
    if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) {
      break;  // e.g. a full disk: what was accepted stays
    }
    bytes += written;
    size -= written;
  }
  CloseHandle(file);
}

}  // namespace day
