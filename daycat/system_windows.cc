// SPDX-License-Identifier: MIT
// daycat's own calls on Windows: a stop on Ctrl+C, Ctrl+Break or closing
// the console, writes in pieces Windows' write takes, and the wide command
// line as UTF-8.
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "daycat/system.h"
#include "reader/windows_text.h"

namespace daycat {

namespace {

volatile LONG stop_requested = 0;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  InterlockedExchange(&stop_requested, 1);
  // Closing the console, logging off and shutting down end the process as
  // soon as this returns, so it waits here while daycat stops as it would
  // on Ctrl+C; daycat's exit ends this thread with it. Windows allows some
  // 5 seconds before it ends the process anyway.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
      event == CTRL_SHUTDOWN_EVENT) {
    Sleep(4500);
  }
  return TRUE;
}

// A reader that went away: Windows says ERROR_NO_DATA (the pipe is being
// closed), ERROR_BROKEN_PIPE or ERROR_PIPE_NOT_CONNECTED, which the C
// library would pass on as EINVAL or EPIPE. All are a closed pipe, EPIPE as
// elsewhere.
bool IsClosedPipe(DWORD error) {
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
         error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace

void CatchStopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopRequested() {
  return InterlockedCompareExchange(&stop_requested, 0, 0) != 0;
}

int StopDescriptor() { return -1; }

day::Status WriteAll(int fd, const char* bytes, std::size_t size) {
  // Into a pipe straight through WriteFile, which tells how many bytes a
  // pipe took before its reader went, and why it took no more; daycat's
  // output descriptors are binary, so the C library would add nothing.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  const bool pipe =
      handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE;
  while (size > 0) {
    // In pieces a 32-bit count can take, as Windows' write wants.
    const auto piece =
        static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    long n = 0;
    if (pipe) {
      DWORD written = 0;
      if (!WriteFile(handle, bytes, piece, &written, nullptr)) {
        const DWORD error = GetLastError();
        return day::ErrnoStatus(IsClosedPipe(error) ? EPIPE
                                                    : day::ErrnoOf(error));
      }
      n = static_cast<long>(written);
    } else {
      n = _write(fd, bytes, piece);
      if (n < 0) return day::ErrnoStatus(errno);
    }
    if (n == 0) return day::ErrnoStatus(EIO);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return day::Status();
}

bool StandardInputIsData() {
  // A console and NUL are character devices; a file is a disk file, and
  // pipes and sockets are pipes.
  const DWORD type = GetFileType(GetStdHandle(STD_INPUT_HANDLE));
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(day::Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::string ResolvedPath(const std::string& path) { return path; }

}  // namespace daycat
