// SPDX-License-Identifier: MIT
// Buffered output to a descriptor in large writes, with memory bounded by
// one flush threshold however much is written.
#ifndef DAYCAT_OUTPUT_H_
#define DAYCAT_OUTPUT_H_

#include <fmt/format.h>

namespace daycat {

class Output {
 public:
  // `what` names the stream in an error message ("standard output").
  // The buffer is made its full size at once: growing it as it fills would
  // copy what it holds each time.
  Output(int fd, const char* what) : fd_(fd), what_(what) {
    buffer_.reserve(kFlushAt + kFlushAt / 4);
  }
  ~Output() { Flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  fmt::memory_buffer& buffer() { return buffer_; }

  // Called after each entry: writes once enough has gathered.
  void MaybeFlush() {
    if (buffer_.size() >= kFlushAt) Flush();
  }

  // Writes everything gathered. A failure other than a closed pipe (which
  // ends the process quietly by its signal) is reported and ends the
  // process with status 2, since nothing more could be delivered.
  void Flush();

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  fmt::memory_buffer buffer_;
  int fd_;
  const char* what_;
};

}  // namespace daycat

#endif  // DAYCAT_OUTPUT_H_
