// SPDX-License-Identifier: MIT
// Buffered output to a descriptor in large writes, with memory bounded by
// one flush threshold however much is written.
#ifndef DAYCAT_OUTPUT_H_
#define DAYCAT_OUTPUT_H_

#include <fmt/format.h>

#include "reader/status.h"

namespace daycat {

class Output {
 public:
  // The buffer is made its full size at once: growing it as it fills would
  // copy what it holds each time.
  explicit Output(int fd) : fd_(fd) {
    buffer_.reserve(kFlushAt + kFlushAt / 4);
  }
  // Gathers everything in memory, never writing: the text of a part of a
  // file made on another thread, for the output it belongs to.
  struct InMemory {};
  explicit Output(InMemory) : fd_(-1) {}
  ~Output() { Flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  fmt::memory_buffer& buffer() { return buffer_; }

  // Called after each entry: writes once enough has gathered.
  void MaybeFlush() {
    if (buffer_.size() >= kFlushAt && fd_ >= 0) Flush();
  }

  // Writes everything gathered. Once a write has failed, nothing more could
  // be delivered: the failure is kept, and what comes after is dropped.
  void Flush();
  // Writes what `part` gathered in memory after everything gathered here.
  void Write(Output& part);
  bool failed() const { return !status_.ok(); }
  const day::Status& status() const { return status_; }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  fmt::memory_buffer buffer_;
  int fd_;
  day::Status status_;
};

}  // namespace daycat

#endif  // DAYCAT_OUTPUT_H_
