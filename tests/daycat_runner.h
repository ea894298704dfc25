// SPDX-License-Identifier: MIT
// Runs daycat as a separate process, the way users and scripts do: with
// its standard streams from and to files, or its output through a pipe
// while it keeps running.
#ifndef TESTS_DAYCAT_RUNNER_H_
#define TESTS_DAYCAT_RUNNER_H_

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

namespace testing_support {

// In a child: becomes the program args[0] with its arguments, or exits 127.
[[noreturn]] inline void Exec(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Runs a program (no shell) with standard input, output and error from and
// to the named files. Returns its exit status, or 128 + the signal.
// `skip`: how far into `in_file` standard input stands at the start.
inline int Spawn(const std::vector<std::string>& args,
                 const std::string& in_file, const std::string& out_file,
                 const std::string& err_file, off_t skip = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(in_file.c_str(), O_RDONLY);
    const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    if (skip > 0 && lseek(in, skip, SEEK_SET) != skip) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    Exec(args);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct DaycatRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Runs daycat with `args`, standard input from `input_file`.
inline DaycatRun Daycat(std::vector<std::string> args,
                        const std::string& input_file = "/dev/null",
                        off_t skip = 0) {
  args.insert(args.begin(), DAYCAT_PATH);
  DaycatRun run;
  run.status = Spawn(args, input_file, "daycat.out", "daycat.err", skip);
  run.out = ReadFile("daycat.out");
  run.err = ReadFile("daycat.err");
  return run;
}

// A daycat left running (following), its output read through a pipe as it
// comes; standard error goes to "daycat.err".
class RunningDaycat {
 public:
  explicit RunningDaycat(std::vector<std::string> args) {
    args.insert(args.begin(), DAYCAT_PATH);
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      const int err = open("daycat.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      close(fds[0]);
      Exec(args);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~RunningDaycat() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  RunningDaycat(const RunningDaycat&) = delete;
  RunningDaycat& operator=(const RunningDaycat&) = delete;

  // Reads output until it holds `lines` lines in all or `limit` passes.
  // Everything read so far.
  const std::string& WaitForLines(
      std::size_t lines,
      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (CountLines() < lines) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fd = {out_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      text_.append(buffer, static_cast<std::size_t>(n));
    }
    return text_;
  }

  // Waits until standard error holds `text` or `limit` passes; whether it
  // does. What daycat says of a change is the sign that it has seen it.
  bool WaitForError(const std::string& text, std::chrono::milliseconds limit =
                                                 std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (ReadFile("daycat.err").find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Waits until daycat holds `path` open and has read it up to `size` bytes,
  // or `limit` passes; whether it has. Bytes it has read without saying
  // anything of them (a record in flight) leave no other sign.
  bool WaitForRead(const std::string& path, off_t size,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (ReadPosition(real) < size) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Sends `signal_number` and returns the exit status (or 128 + signal).
  int Stop(int signal_number = SIGTERM) {
    kill(pid_, signal_number);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    WaitForLines(static_cast<std::size_t>(-1), std::chrono::milliseconds(0));
    char buffer[4096];
    ssize_t n;
    while ((n = read(out_, buffer, sizeof buffer)) > 0) {
      text_.append(buffer, static_cast<std::size_t>(n));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& text() const { return text_; }

 private:
  // The furthest file position of daycat's descriptors open on `real`, as
  // Linux shows them under /proc; -1 if none is.
  off_t ReadPosition(const char* real) const {
    const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    off_t furthest = -1;
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) return furthest;
    while (const dirent* entry = readdir(dir)) {
      char target[PATH_MAX];
      const std::string link = fds + "/" + entry->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0 || std::string(target, static_cast<std::size_t>(n)) != real) {
        continue;
      }
      std::ifstream info("/proc/" + std::to_string(pid_) + "/fdinfo/" +
                         entry->d_name);
      std::string key;
      long long position = -1;
      if (info >> key >> position && key == "pos:" && position > furthest) {
        furthest = static_cast<off_t>(position);
      }
    }
    closedir(dir);
    return furthest;
  }

  std::size_t CountLines() const {
    std::size_t count = 0;
    for (const char c : text_) count += c == '\n';
    return count;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
};

}  // namespace testing_support

#endif  // TESTS_DAYCAT_RUNNER_H_
