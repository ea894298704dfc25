// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "daycat/system.h"
#include "daycat/terminal.h"
#include "reader/input.h"
#include "reader/status.h"

namespace daycat {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

std::size_t TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 0;
}

namespace {

// A command with none of these is words between blanks, run without a
// shell as the shell would run it: one that cannot be run is then known
// before any output is lost to it. Any other goes to /bin/sh.
constexpr char kShellCharacters[] = "|&;<>()$`\\\"'*?[]#~=%{}!\n";

std::vector<std::string> Words(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : command + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

}  // namespace

bool Pager::Start(const std::string& command, std::string& error) {
  const bool direct =
      command.find_first_of(kShellCharacters) == std::string::npos;
  std::vector<std::string> words =
      direct ? Words(command) : std::vector<std::string>{"sh", "-c", command};
  if (words.empty()) return false;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  // The child reports here why it could not become the pager; a pager
  // that started closes it unwritten (close on exec).
  int ends[2], report[2];
  if (pipe(ends) != 0) return false;
  if (pipe(report) != 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  fcntl(report[1], F_SETFD, FD_CLOEXEC);
  // less quits at once on a screenful or less (F), shows colour (R) and
  // leaves the screen as it was (X), unless the user says otherwise.
  setenv("LESS", "FRX", 0);
  setenv("LV", "-c", 0);
  // A Ctrl+C typed once the pager is up but before daycat takes it as a
  // stop waits, blocked, until it does.
  sigset_t stops, mask;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGQUIT);
  sigprocmask(SIG_BLOCK, &stops, &mask);
  const pid_t pid = fork();
  const int fork_error = errno;
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    close(report[0]);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    close(ends[1]);
    if (direct) {
      execvp(argv[0], argv.data());
    } else {
      execv("/bin/sh", argv.data());
    }
    const int code = errno;
    (void)!write(report[1], &code, sizeof code);
    _exit(127);
  }
  close(ends[0]);
  close(report[1]);
  int code = 0;
  ssize_t got = -1;
  if (pid > 0) {
    while ((got = read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
  } else {
    code = fork_error;
    got = sizeof code;
  }
  close(report[0]);
  if (got != 0) {
    close(ends[1]);
    int status = 0;
    if (pid > 0) {
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    error = "cannot run the pager (" + command +
            "): " + day::ErrnoStatus(code).message() +
            "; writing to the terminal";
    return false;
  }
  dup2(ends[1], STDOUT_FILENO);
  close(ends[1]);
  pid_ = pid;
  command_ = command;
  // A pager quit early fails the next write (EPIPE), which ends the run
  // quietly, and its own status is then still known.
  std::signal(SIGPIPE, SIG_IGN);
  // Ctrl+C reaches the pager too, which handles it (less stops a search);
  // here it ends the reading, and daycat waits for the pager, so that the
  // shell gets the terminal back only after it.
  CatchStopSignals();
  std::signal(SIGQUIT, SIG_IGN);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  return true;
}

bool Pager::Finish(std::string& error) {
  if (pid_ < 0) return true;
  close(STDOUT_FILENO);
  int status = 0;
  while (waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return true;
    error = "the pager (" + command_ + ") exited with status " +
            std::to_string(WEXITSTATUS(status));
    return false;
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    // Ended by what ended the reading: as asked.
    if ((signal == SIGINT || signal == SIGTERM) && StopRequested()) {
      return true;
    }
    error = "the pager (" + command_ + ") was ended by signal " +
            std::to_string(signal);
    return false;
  }
  return true;
}

}  // namespace daycat
