// SPDX-License-Identifier: MIT
// daycat at a person's terminal (a pseudo-terminal here): its output
// through the pager, what a pager that fails or quits early means, and
// Ctrl+C while the pager shows the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "daycat_runner.h"
#include "expected_records.h"
#include "scratch_dir.h"

namespace {

using testing_support::MarkBytes;
using testing_support::ReadFile;
using testing_support::WriteFile;

struct TerminalRun {
  int status = -1;       // exit status, 128 + signal, or -1: killed here
  std::string terminal;  // what reached the terminal
  std::string err;
};

// Runs daycat in a session of its own on a new pseudo-terminal, standard
// output and input there as at a person's terminal, standard error to a
// file, `pager` as $DAYCAT_PAGER. `keys` are typed once `ready` holds
// (checked as it runs). daycat is killed if it runs past ten seconds.
TerminalRun AtTerminal(const std::vector<std::string>& args,
                       const std::string& pager, const std::string& keys = "",
                       bool (*ready)() = nullptr) {
  TerminalRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return run;
  }
  const std::string terminal = ptsname(master);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int tty = open(terminal.c_str(), O_RDWR);  // the controlling one
    const int err = open("daycat.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (tty < 0 || err < 0) _exit(127);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(err, 2);
    close(master);
    setenv("DAYCAT_PAGER", pager.c_str(), 1);
    std::vector<std::string> argv = {DAYCAT_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    testing_support::Exec(argv);
  }
  bool typed = keys.empty();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (true) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char bytes[4096];
      const ssize_t got = read(master, bytes, sizeof bytes);
      if (got > 0) run.terminal.append(bytes, static_cast<std::size_t>(got));
    }
    if (!typed && (ready == nullptr || ready())) {
      typed = write(master, keys.data(), keys.size()) ==
              static_cast<ssize_t>(keys.size());
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "daycat did not end";
      close(master);
      return run;
    }
  }
  close(master);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = ReadFile("daycat.err");
  return run;
}

class DaycatPagerTest : public testing_support::ScratchDirTest {};

TEST_F(DaycatPagerTest, APagerThatFailsIsSaidAndOneThatCannotRunIsDoneWithout) {
  std::string records;
  for (int i = 0; i < 20000; ++i) records += MarkBytes(i, i, 'A', i, 0, 0, 0);
  WriteFile("day.txt", records);
  struct Case {
    std::string pager;
    int status;
    std::string err;
    bool shown;  // the table reached the terminal
  };
  const Case cases[] = {
      // Through the pager, whole.
      {"cat -u", 0, "", true},
      {"sh -c 'cat; exit 0'", 0, "", true},
      // One that cannot be started: the terminal gets the output itself.
      {"/nonexistent", 0,
       "daycat: cannot run the pager (/nonexistent): No such file or "
       "directory; writing to the terminal\n",
       true},
      {"/nonexistent -x", 0,
       "daycat: cannot run the pager (/nonexistent -x): No such file or "
       "directory; writing to the terminal\n",
       true},
      {"./day.txt", 0, "daycat: cannot run the pager (./day.txt): Permission",
       true},
      // A pager that fails: whatever it showed, its failure is said.
      {"sh -c 'exit 3'", 2,
       "daycat: the pager (sh -c 'exit 3') exited with status 3\n", false},
      {"/nonexistent 2>/dev/null", 2,
       "daycat: the pager (/nonexistent 2>/dev/null) exited with status "
       "127\n",
       false},
      {"kill -9 $$", 2,
       "daycat: the pager (kill -9 $$) was ended by signal 9\n", false},
      // One quit before the end (q in less): as a closed pipe, quiet.
      {"head -c 100", 0, "", false},
  };
  for (const Case& c : cases) {
    const TerminalRun run = AtTerminal({"day.txt"}, c.pager);
    EXPECT_EQ(run.status, c.status) << c.pager;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.pager << ": " << run.err;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << c.pager;
    }
    EXPECT_EQ(run.terminal.find("19999") != std::string::npos, c.shown)
        << c.pager;
  }
}

TEST_F(DaycatPagerTest, CtrlCEndsTheReadingAndThePagerStays) {
  // The pager stands for less: it has Ctrl+C too and carries on, reading
  // to the end of what daycat gave it. /dev/zero never ends by itself.
  const std::string pager =
      "trap '' INT; : > started; cat > shown; echo $? > pager.ended";
  const TerminalRun run = AtTerminal({"/dev/zero"}, pager, "\x03\x03", [] {
    struct stat info;
    return stat("started", &info) == 0;
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // daycat waited for the pager, which had ended by then.
  EXPECT_EQ(ReadFile("pager.ended"), "0\n");
}

}  // namespace
