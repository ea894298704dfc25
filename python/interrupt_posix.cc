// SPDX-License-Identifier: MIT
#include <pthread.h>
#include <pybind11/pybind11.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

#include "python/interrupt.h"

namespace py = pybind11;

namespace dayfile_python {

namespace {

std::atomic<unsigned> interrupts{0};
// The handler this one stands in front of (Python's), in whichever of its
// two forms it has; atomics, as a signal handler on any thread reads them.
using PlainHandler = void (*)(int);
using InfoHandler = void (*)(int, siginfo_t*, void*);
std::atomic<PlainHandler> python_plain{nullptr};
std::atomic<InfoHandler> python_info{nullptr};
static_assert(std::atomic<unsigned>::is_always_lock_free &&
                  std::atomic<PlainHandler>::is_always_lock_free &&
                  std::atomic<InfoHandler>::is_always_lock_free,
              "read from a signal handler");

// The threads reading off the main thread now. One waiting for a pipe
// wakes (EINTR) only for a signal that comes to it: each is sent its own.
// Past the last slot a thread is not woken, and ends at its next block.
constexpr std::size_t kReaderSlots = 64;
std::atomic<pthread_t> readers[kReaderSlots];
static_assert(std::atomic<pthread_t>::is_always_lock_free,
              "read from a signal handler");

bool IsReader(pthread_t thread) {
  for (const std::atomic<pthread_t>& slot : readers) {
    if (slot.load() == thread) return true;
  }
  return false;
}

void OnInterrupt(int signal, siginfo_t* info, void* context) {
  const pthread_t self = pthread_self();
  // A reader woken by the thread that took the signal: the signal was
  // counted, and Python's handler ran, there.
  if (info != nullptr && info->si_code == SI_TKILL &&
      info->si_pid == getpid() && IsReader(self)) {
    return;
  }
  interrupts.fetch_add(1, std::memory_order_relaxed);
  for (const std::atomic<pthread_t>& slot : readers) {
    const pthread_t reader = slot.load();
    if (reader != pthread_t() && !pthread_equal(reader, self)) {
      pthread_kill(reader, SIGINT);
    }
  }
  if (const InfoHandler with_info = python_info.load()) {
    with_info(signal, info, context);
  } else if (const PlainHandler plain = python_plain.load()) {
    plain(signal);
  }
}

bool IsOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 &&
         action.sa_sigaction == OnInterrupt;
}

// Stands in front of Python's SIGINT handler, where Ctrl+C raises
// KeyboardInterrupt. Not where the program set a handler of its own (it
// decides what Ctrl+C does) or none; Python putting another in place
// (signal.signal) takes this one away, and the next read looks again.
// Called with the GIL, which keeps two threads from doing it at once.
void WatchInterrupts() {
  struct sigaction current;
  if (sigaction(SIGINT, nullptr, &current) != 0 || IsOurs(current)) return;
  if ((current.sa_flags & SA_SIGINFO) == 0 &&
      (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)) {
    return;
  }
  const py::module_ signal = py::module_::import("signal");
  if (!signal.attr("getsignal")(SIGINT).is(
          signal.attr("default_int_handler"))) {
    return;
  }
  const bool with_info = (current.sa_flags & SA_SIGINFO) != 0;
  python_info.store(with_info ? current.sa_sigaction : nullptr);
  python_plain.store(with_info ? nullptr : current.sa_handler);
  struct sigaction ours = current;
  ours.sa_sigaction = OnInterrupt;
  ours.sa_flags |= SA_SIGINFO;
  sigaction(SIGINT, &ours, nullptr);
}

}  // namespace

Interruption::Interruption() {
  const py::module_ threading = py::module_::import("threading");
  main_thread_ =
      threading.attr("current_thread")().is(threading.attr("main_thread")());
  if (!main_thread_) {
    WatchInterrupts();
    const pthread_t self = pthread_self();
    for (std::size_t i = 0; i < kReaderSlots && slot_ < 0; ++i) {
      pthread_t empty = pthread_t();
      if (readers[i].compare_exchange_strong(empty, self)) {
        slot_ = static_cast<int>(i);
      }
    }
  }
  interrupts_ = interrupts.load(std::memory_order_relaxed);
}

Interruption::~Interruption() {
  if (slot_ >= 0) readers[slot_].store(pthread_t());
}

bool Interruption::operator()() const {
  if (!main_thread_) {
    return interrupts.load(std::memory_order_relaxed) != interrupts_;
  }
  py::gil_scoped_acquire locked;
  return PyErr_CheckSignals() != 0;
}

}  // namespace dayfile_python
