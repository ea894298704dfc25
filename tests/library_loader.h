// Binds a writer the way a host does: load the library by path, look up the
// decorated name, call through a pointer of the exact signature.
#ifndef TESTS_LIBRARY_LOADER_H_
#define TESTS_LIBRARY_LOADER_H_

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace testing_support {

using DaymarkFn = void (*)(std::int32_t, std::int32_t, std::int32_t, double,
                           std::int32_t, std::uint16_t, std::uint16_t,
                           std::uint16_t, std::uint16_t, std::int32_t,
                           std::int32_t, std::int32_t, std::int32_t);
using DaysealFn = void (*)(std::int32_t, std::int32_t, std::int32_t, double,
                           std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t, std::int32_t);

constexpr char kDaymarkSymbol[] = "_Z7Daymarkiiidittttiiii";
constexpr char kDaysealSymbol[] = "_Z7Daysealiiidiiiii";

// Aborts the test binary when the library or the name is missing: every test
// after it would only repeat that one failure.
template <typename Fn>
Fn BindExport(const char* library, const char* symbol) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", library, dlerror());
    std::abort();
  }
  void* fn = dlsym(handle, symbol);
  if (fn == nullptr) {
    std::fprintf(stderr, "%s has no %s\n", library, symbol);
    std::abort();
  }
  return reinterpret_cast<Fn>(fn);
}

inline DaymarkFn LoadDaymark() {
  static const DaymarkFn fn =
      BindExport<DaymarkFn>(DAYMARK_LIBRARY_PATH, kDaymarkSymbol);
  return fn;
}

inline DaysealFn LoadDayseal() {
  static const DaysealFn fn =
      BindExport<DaysealFn>(DAYSEAL_LIBRARY_PATH, kDaysealSymbol);
  return fn;
}

}  // namespace testing_support

#endif  // TESTS_LIBRARY_LOADER_H_
