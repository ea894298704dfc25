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
  ~Pager() { Finish(); }

  // Starts `command`, run by the shell as $PAGER is, reading what is
  // written to standard output from now on. False where none could be
  // started: output then goes on to the terminal as it would have.
  bool Start(const std::string& command);
  // Closes standard output and waits until the pager has ended, so that
  // the shell's prompt comes after it.
  void Finish();

 private:
  long pid_ = -1;
};

}  // namespace daycat

#endif  // DAYCAT_TERMINAL_H_
