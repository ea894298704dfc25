// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "daycat/serve/body_pipe.h"

namespace daycat {

bool OpenBodyPipe(int& read_end, int& write_end) {
  int fds[2];
  if (_pipe(fds, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0) return false;
  read_end = fds[0];
  write_end = fds[1];
  return true;
}

long ReadBodyPipe(int fd, char* buffer, std::size_t size) {
  return _read(fd, buffer,
               static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

void CloseBodyPipe(int fd) { _close(fd); }

// Windows has no SIGPIPE: a closed pipe is an error of the write.
void KeepOnBrokenPipes() {}

}  // namespace daycat
