// SPDX-License-Identifier: MIT
// Binds a writer the way a host does: load the library by path, look up the
// decorated name, call through a pointer of the exact signature.
#ifndef TESTS_LIBRARY_LOADER_H_
#define TESTS_LIBRARY_LOADER_H_

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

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

// The platform's decorated names, which is what a host binds.
#if defined(_WIN32)
constexpr char kDaymarkSymbol[] = "?Daymark@@YAXHHHNHGGGGHHHH@Z";
constexpr char kDaysealSymbol[] = "?Dayseal@@YAXHHHNHHHHH@Z";
#else
constexpr char kDaymarkSymbol[] = "_Z7Daymarkiiidittttiiii";
constexpr char kDaysealSymbol[] = "_Z7Daysealiiidiiiii";
#endif

// The one platform-specific step: load a library, find a name in it. Null
// when either fails; the reason is printed.
inline void* FindExport(const char* library, const char* symbol) {
#if defined(_WIN32)
  HMODULE handle = LoadLibraryA(library);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: error %lu\n", library,
                 GetLastError());
    return nullptr;
  }
  FARPROC fn = GetProcAddress(handle, symbol);
  return reinterpret_cast<void*>(fn);
#else
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", library, dlerror());
    return nullptr;
  }
  return dlsym(handle, symbol);
#endif
}

// Aborts the test binary when the library or the name is missing: every test
// after it would only repeat that one failure.
template <typename Fn>
Fn BindExport(const char* library, const char* symbol) {
  void* fn = FindExport(library, symbol);
  if (fn == nullptr) {
    std::fprintf(stderr, "%s: no %s\n", library, symbol);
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
