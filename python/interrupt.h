// SPDX-License-Identifier: MIT
// Ctrl+C for reads that run without the GIL, on any thread. Python runs its
// signal handlers on the main thread alone: a read there asks them now and
// then, as any long call does. A read on another thread would never hear of
// Ctrl+C (and would keep the interpreter from exiting), so it watches for
// SIGINT itself, from a handler that stands in front of Python's own while
// that is KeyboardInterrupt's, and ends with KeyboardInterrupt too.
#ifndef PYTHON_INTERRUPT_H_
#define PYTHON_INTERRUPT_H_

namespace dayfile_python {

class Interruption {
 public:
  // With the GIL, on the thread that is to read.
  Interruption();
  ~Interruption();
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;
  // Without the GIL, on that thread: whether the read is to end.
  bool operator()() const;

 private:
  bool main_thread_;
  unsigned interrupts_;  // SIGINTs seen when the read began
  int slot_ = -1;        // where this thread is listed as reading, if it is
};

}  // namespace dayfile_python

#endif  // PYTHON_INTERRUPT_H_
