// SPDX-License-Identifier: MIT
// A host as Microsoft-ABI toolchains build it: the natural declarations from
// the headers, linked against the .lib import libraries with lld-link. It
// needs no C runtime (none exists here): it calls both writers and returns.
#include <daymark.h>
#include <dayseal.h>

// Microsoft compilers refer to this wherever floating point is used; the C
// runtime would define it.
extern "C" int _fltused = 0;

extern "C" int start() {
  Daymark(2026, 12, 22, 2082844800.0 + 1.5, 7, 0, 0, 0, 1, 1, 2, 3, 4);
  Dayseal(2026, 12, 22, 2082844800.0 + 2.0, 1, 2, 3, 4, 5);
  return 0;
}
