// SPDX-License-Identifier: MIT
// The machine on POSIX systems: its local clock, the processors this
// process may use, and sleeping.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "reader/input.h"

namespace day {

std::int64_t LocalClockMs() {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local = {};
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  return (static_cast<std::int64_t>(now.tv_sec) + local.tm_gmtoff) * 1000 +
         now.tv_nsec / 1000000;
}

std::int64_t UnixClockMs() {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::int64_t LocalOffsetSeconds(std::int64_t unix_seconds) {
  // localtime_r reads the zone the process was started in and changes
  // nothing another thread sees.
  const auto seconds = static_cast<time_t>(unix_seconds);
  struct tm local = {};
  if (static_cast<std::int64_t>(seconds) != unix_seconds ||
      localtime_r(&seconds, &local) == nullptr) {
    const time_t now = time(nullptr);
    if (localtime_r(&now, &local) == nullptr) return 0;
  }
  return local.tm_gmtoff;
}

const char* ZoneDataFolder() { return "/usr/share/zoneinfo"; }

std::size_t AvailableCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

void SleepMilliseconds(int milliseconds) {
  struct timespec wait = {milliseconds / 1000,
                          static_cast<long>(milliseconds % 1000) * 1000000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace day
