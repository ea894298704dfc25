// SPDX-License-Identifier: MIT
// A MinGW host that includes the headers and links the import libraries, as
// on Linux, then checks the day file byte for byte.
#include <daymark.h>
#include <dayseal.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "expected_records.h"

int main() {
  std::remove("261222.txt");
  Daymark(2026, 12, 22, 2082844800.0 + 1.5, 7, 0, 0, 0, 1, 1, 2, 3, 4);
  Dayseal(2026, 12, 22, 2082844800.0 + 2.0, 1, 2, 3, 4, 5);
  const std::string expected =
      testing_support::MarkBytes(7, 1500, 'T', 1, 2, 3, 4) +
      testing_support::ClosingBytes(1, 2, 3, 4, 5, 2000);
  std::ifstream in("261222.txt", std::ios::binary);
  const std::string written(std::istreambuf_iterator<char>(in), {});
  if (written != expected) {
    std::fprintf(stderr,
                 "linked_host: the day file is not what Linux writes\n");
    return 1;
  }
  std::puts("linked_host: ok");
  return 0;
}
