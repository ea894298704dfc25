// SPDX-License-Identifier: MIT
#include <io.h>
#include <windows.h>

#include "daycat/terminal.h"

namespace daycat {

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

std::size_t TerminalColumns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (!GetConsoleScreenBufferInfo(handle, &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

// The console scrolls back by itself; no pager is started.
bool Pager::Start(const std::string&, std::string&) { return false; }
bool Pager::Finish(std::string&) { return true; }

}  // namespace daycat
