// SPDX-License-Identifier: MIT
#include "daycat/output.h"

#include "reader/input.h"

namespace daycat {

void Output::Flush() {
  if (!failed() && buffer_.size() > 0) {
    status_ = day::WriteAll(fd_, buffer_.data(), buffer_.size());
  }
  buffer_.clear();
}

}  // namespace daycat
