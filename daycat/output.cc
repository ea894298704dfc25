// SPDX-License-Identifier: MIT
#include "daycat/output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "reader/input.h"

namespace daycat {

void Output::Flush() {
  const char* p = buffer_.data();
  std::size_t left = failed() ? 0 : buffer_.size();
  while (left > 0) {
    // In pieces a 32-bit count can take, as Windows' write wants.
    const auto piece =
        static_cast<unsigned>(std::min<std::size_t>(left, 1u << 30));
    const auto n = static_cast<long long>(::write(fd_, p, piece));
    if (n < 0 && errno == EINTR) {
      // A stop asked for while the reader of our output lags (daycat -f |
      // less) ends the run now, not once the reader takes the rest.
      if (day::StopRequested()) {
        status_ = day::ErrnoStatus(EINTR);
        break;
      }
      continue;
    }
    if (n <= 0) {
      status_ = day::ErrnoStatus(n < 0 ? errno : EIO);
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

}  // namespace daycat
