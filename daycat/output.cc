// SPDX-License-Identifier: MIT
#include "daycat/output.h"

#include "daycat/system.h"

namespace daycat {

// Hands gathered bytes to the descriptor, then empties the buffer even if that write failed. An
// Output with a negative descriptor keeps its bytes through Flush, until Write passes them on in
// order and clears them.
void Output::Flush() {
  if (fd_ < 0) return;
  if (!failed() && buffer_.size() > 0) {
    status_ = WriteAll(fd_, buffer_.data(), buffer_.size());
  }
  buffer_.clear();
}

void Output::Write(Output& part) {
  fmt::memory_buffer& bytes = part.buffer_;
  if (bytes.size() < kFlushAt / 4) {
    buffer_.append(bytes.data(), bytes.data() + bytes.size());
    MaybeFlush();
  } else {
    // Large: straight from where it lies, not copied.
    Flush();
    if (!failed() && fd_ >= 0) {
      status_ = WriteAll(fd_, bytes.data(), bytes.size());
    }
  }
  bytes.clear();
}

}  // namespace daycat
