// SPDX-License-Identifier: MIT
// A C++ host that includes the headers and links both libraries, as a
// downstream build does through find_package(Daymark) or pkg-config.
#include <daymark.h>
#include <dayseal.h>

int main() {
  Daymark(2026, 12, 22, 2082844800.0 + 1.5, 7, 0, 0, 0, 1, 1, 2, 3, 4);
  Dayseal(2026, 12, 22, 2082844800.0 + 2.0, 1, 2, 3, 4, 5);
  return 0;
}
