// SPDX-License-Identifier: MIT
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "daycat/terminal.h"

namespace daycat {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

std::size_t TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 0;
}

bool Pager::Start(const std::string& command) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  // less quits at once on a screenful or less (F), shows colour (R) and
  // leaves the screen as it was (X), unless the user says otherwise.
  setenv("LESS", "FRX", 0);
  setenv("LV", "-c", 0);
  const pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) {
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    close(ends[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  dup2(ends[1], STDOUT_FILENO);
  close(ends[0]);
  close(ends[1]);
  pid_ = pid;
  // Ctrl+C is the pager's to handle (less stops a search with it); daycat
  // ends when the pager does, and the shell gets the terminal back only
  // then.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  return true;
}

void Pager::Finish() {
  if (pid_ < 0) return;
  close(STDOUT_FILENO);
  int status = 0;
  while (waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace daycat
