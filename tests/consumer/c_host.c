/* SPDX-License-Identifier: MIT */
/* A C host that loads both libraries at run time and binds them through the
 * headers' names and function types. */
#include <dlfcn.h>
#include <stdio.h>

#include <daymark.h>
#include <dayseal.h>

int main(void) {
  void* mark_lib = dlopen("libdaymark.so.1", RTLD_NOW | RTLD_LOCAL);
  void* seal_lib = dlopen("libdayseal.so.1", RTLD_NOW | RTLD_LOCAL);
  daymark_fn daymark;
  dayseal_fn dayseal;
  if (mark_lib == NULL || seal_lib == NULL) {
    fprintf(stderr, "c_host: %s\n", dlerror());
    return 1;
  }
  /* POSIX's way from a data pointer to a function pointer. */
  *(void**)&daymark = dlsym(mark_lib, DAYMARK_SYMBOL);
  *(void**)&dayseal = dlsym(seal_lib, DAYSEAL_SYMBOL);
  if (daymark == NULL || dayseal == NULL) {
    fprintf(stderr, "c_host: %s\n", dlerror());
    return 1;
  }
  daymark(2026, 12, 22, 2082844800.0 + 1.5, 7, 0, 0, 0, 1, 1, 2, 3, 4);
  dayseal(2026, 12, 22, 2082844800.0 + 2.0, 1, 2, 3, 4, 5);
  return 0;
}
