// SPDX-License-Identifier: MIT
// Calls one writer 10,000 times, for callgrind to count what the library
// itself executes per call (bench/writer_instructions).
//   writer_instructions mark|seal LIBRARY
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "daymark.h"
#include "dayseal.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return 1;
  if (std::strcmp(argv[1], "mark") == 0) {
    daymark_fn mark;
    *reinterpret_cast<void**>(&mark) = dlsym(library, DAYMARK_SYMBOL);
    for (int i = 0; i < 10000; ++i) {
      mark(2026, 12, 22, 3849000000.0 + i, i, 1, 0, 0, 0, i, 2, 3, 4);
    }
  } else {
    dayseal_fn seal;
    *reinterpret_cast<void**>(&seal) = dlsym(library, DAYSEAL_SYMBOL);
    for (int i = 0; i < 10000; ++i) {
      seal(2026, 12, 22, 3849000000.0 + i, i, 2, 3, 4, 5);
    }
  }
  return 0;
}
