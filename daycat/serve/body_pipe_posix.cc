// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "daycat/serve/body_pipe.h"

namespace daycat {

// Wraps a POSIX pipe between two threads, both ends marked close-on-exec so that no program
// started by exec inherits them.
bool OpenBodyPipe(int& read_end, int& write_end) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  for (const int fd : fds) fcntl(fd, F_SETFD, FD_CLOEXEC);
  read_end = fds[0];
  write_end = fds[1];
  return true;
}

long ReadBodyPipe(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    // A read interrupted by a signal is tried again, not reported as a failure.
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

void CloseBodyPipe(int fd) { close(fd); }

void KeepOnBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace daycat
