// SPDX-License-Identifier: MIT
// What daycat does differently when a person reads it at a terminal:
// whether a descriptor is one, and a pager between daycat and it, as git
// and journalctl start one. Each platform has its own file behind this.
#ifndef DAYCAT_TERMINAL_H_
#define DAYCAT_TERMINAL_H_

#include <cstddef>
#include <cstdlib>
#include <string>

namespace daycat {

bool IsTerminal(int fd);
// How many columns the terminal at `fd` shows; 0 where that is not known.
std::size_t TerminalColumns(int fd);

// The value of an environment variable, and whether it is set at all.
inline bool GetEnvironment(const char* name, std::string& value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  value = text;
  return true;
}

class Pager {
 public:
  Pager() = default;
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;
  ~Pager() {
    std::string ignored;
    Finish(ignored);
  }

  // Starts `command`, as $PAGER is run, reading what is written to standard
  // output from now on; from then on Ctrl+C (SIGINT) and SIGTERM ask the
  // reading to stop, and the pager stays to show what it was given. False
  // where none was started, output then going on to the terminal as it
  // would have; `error` says why when the command could not be run.
  bool Start(const std::string& command, std::string& error);
  // Closes standard output and waits until the pager has ended, so that
  // the shell's prompt comes after it. False with `error` set where the
  // pager failed (a status other than 0, or a signal not asked for).
  bool Finish(std::string& error);

 private:
  long pid_ = -1;
  std::string command_;
};

}  // namespace daycat

#endif  // DAYCAT_TERMINAL_H_
