// SPDX-License-Identifier: MIT
#include "output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace daycat {

void Output::Flush() {
  const char* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    // In pieces a 32-bit count can take, as Windows' write wants.
    const auto piece = static_cast<unsigned>(std::min<std::size_t>(left, 1u << 30));
    const auto n = static_cast<long long>(::write(fd_, p, piece));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (errno == EPIPE) std::_Exit(0);  // the reader has gone: quietly
      std::fprintf(stderr, "daycat: %s: %s\n", what_, std::strerror(errno));
      std::_Exit(2);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

}  // namespace daycat
