// SPDX-License-Identifier: MIT
// A sample host: loads the Daymark and Dayseal libraries by path, binds their
// decorated names as any host does, appends a few records to today's day
// file in a scratch folder, and shows that file with daycat.
//
//   daymark-sample [--at UNIX_SECONDS] [SCRATCH_DIR]
//
// --at writes as if the clock showed that time (the same file on every run,
// for examples); the day is the local one then. SCRATCH_DIR is made if it
// is not there yet. Without it a new folder under
// the system's temporary directory is made (and left, to be looked at). The
// libraries and daycat are taken from the build tree unless DAYMARK_LIBRARY,
// DAYSEAL_LIBRARY and DAYCAT name other files.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// The signatures and decorated names the libraries export, as a host that
// loads them by path takes them from their headers.
#include "daymark.h"
#include "dayseal.h"

namespace {

// Seconds from 1904-01-01 to 1970-01-01: the callers' clock starts in 1904.
constexpr double kSeconds1904To1970 = 2082844800.0;

const char* PathFrom(const char* variable, const char* built) {
  const char* path = std::getenv(variable);
  return path != nullptr && *path != '\0' ? path : built;
}

void* Bind(const char* library, const char* symbol) {
  // The handle is kept for the life of the process, as a host keeps it while
  // it logs; RTLD_LOCAL keeps the library's symbols out of the global scope.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "daymark-sample: cannot load %s: %s\n", library,
                 dlerror());
    return nullptr;
  }
  void* fn = dlsym(handle, symbol);
  if (fn == nullptr) {
    std::fprintf(stderr, "daymark-sample: %s has no %s: %s\n", library, symbol,
                 dlerror());
  }
  return fn;
}

// Makes `dir` and the folders above it that are missing, as mkdir -p.
bool MakeFolders(const std::string& dir) {
  for (std::size_t at = 1; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat made {};
  return stat(dir.c_str(), &made) == 0 && S_ISDIR(made.st_mode);
}

constexpr const char* kUsage =
    "usage: daymark-sample [--at UNIX_SECONDS] [SCRATCH_DIR]\n"
    "Appends sample records to today's day file in SCRATCH_DIR (made if\n"
    "missing; without it, a new folder under $TMPDIR or /tmp) and shows the\n"
    "file with daycat. --at writes them as if the clock showed that time.\n";

// A whole number of seconds since 1970, and nothing else.
bool ParseSeconds(const char* text, std::time_t& seconds) {
  if (*text == '\0') return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  seconds = static_cast<std::time_t>(value);
  return static_cast<long long>(seconds) == value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 ||
                    std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::time_t now = std::time(nullptr);
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--at") == 0) {
    if (arg + 1 >= argc || !ParseSeconds(argv[arg + 1], now)) {
      std::fputs("daymark-sample: --at takes whole seconds since 1970\n",
                 stderr);
      return 2;
    }
    arg += 2;
  }
  if (argc - arg > 1 || (arg < argc && argv[arg][0] == '-')) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* const folder = arg < argc ? argv[arg] : nullptr;
  // Resolve the libraries before leaving the build folder: they may be
  // given as relative paths.
  const char* daymark_path = PathFrom("DAYMARK_LIBRARY", DAYMARK_BUILT_PATH);
  const char* dayseal_path = PathFrom("DAYSEAL_LIBRARY", DAYSEAL_BUILT_PATH);
  auto daymark =
      reinterpret_cast<daymark_fn>(Bind(daymark_path, DAYMARK_SYMBOL));
  auto dayseal =
      reinterpret_cast<dayseal_fn>(Bind(dayseal_path, DAYSEAL_SYMBOL));
  if (daymark == nullptr || dayseal == nullptr) return 1;

  std::string dir;
  if (folder != nullptr) {
    dir = folder;
    if (!MakeFolders(dir)) {
      std::fprintf(stderr, "daymark-sample: cannot make a folder %s: %s\n",
                   dir.c_str(), std::strerror(errno));
      return 1;
    }
  } else {
    const char* tmp = std::getenv("TMPDIR");
    dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
          "/daymark-sample.XXXXXX";
    if (mkdtemp(&dir[0]) == nullptr) {
      std::fprintf(stderr, "daymark-sample: cannot make a folder %s: %s\n",
                   dir.c_str(), std::strerror(errno));
      return 1;
    }
  }
  if (chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "daymark-sample: cannot enter %s: %s\n", dir.c_str(),
                 std::strerror(errno));
    return 1;
  }

  // The libraries take the date and the time separately; this host counts
  // local calendar days and the system's Unix clock.
  std::tm local{};
  localtime_r(&now, &local);
  const std::int32_t year = local.tm_year + 1900;
  const std::int32_t month = local.tm_mon + 1;
  const std::int32_t day = local.tm_mday;
  const double time_1904 = static_cast<double>(now) + kSeconds1904To1970;

  // Four marks, one of each kind with a single flag set, then one with two.
  daymark(year, month, day, time_1904, 1, 1, 0, 0, 0, 10, 20, 30, 40);
  daymark(year, month, day, time_1904 + 0.25, 2, 0, 1, 0, 0, -1, 0, 0, 0);
  daymark(year, month, day, time_1904 + 0.5, 3, 0, 0, 1, 0, 0, 0, 0, 0);
  daymark(year, month, day, time_1904 + 0.75, 4, 0, 0, 0, 1, 0, 0, 0, 0);
  daymark(year, month, day, time_1904 + 1.0, 5, 1, 0, 1, 0, 0, 0, 0, 0);
  // A closing record does not end the day file: a later mark follows it.
  dayseal(year, month, day, time_1904 + 2.0, 100, 200, 300, 400, 500);
  daymark(year, month, day, time_1904 + 3.0, 6, 1, 0, 0, 0, 0, 0, 0, 0);

  char name[32];
  std::snprintf(name, sizeof name, "%02d%02d%02d.txt", year % 100, month, day);
  std::printf("%s/%s\n", dir.c_str(), name);
  std::fflush(stdout);
  // Shown by the reader that ships with the libraries.
  const char* daycat = PathFrom("DAYCAT", DAYCAT_BUILT_PATH);
  execl(daycat, "daycat", name, static_cast<char*>(nullptr));
  std::fprintf(stderr, "daymark-sample: cannot run %s: %s\n", daycat,
               std::strerror(errno));
  return 1;
}
