// SPDX-License-Identifier: MIT
// The outcome of a reading-layer operation: success, or the system's error
// number with a message that says what failed. Every front end reports it
// its own way (daycat's "daycat: NAME: MESSAGE", Python's OSError).
#ifndef READER_STATUS_H_
#define READER_STATUS_H_

#include <cerrno>
#include <string>
#include <utility>

namespace day {

class Status {
 public:
  // Success.
  Status() = default;
  // `code` is an errno value (never 0: an unknown cause is EIO).
  Status(int code, std::string message)
      : code_(code == 0 ? EIO : code), message_(std::move(message)) {}

  bool ok() const { return code_ == 0; }
  int code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  int code_ = 0;
  std::string message_;
};

// The C library's text for an errno value, as the status of a failed call.
// Windows errors are first turned into these numbers by its input layer.
Status ErrnoStatus(int code);

}  // namespace day

#endif  // READER_STATUS_H_
