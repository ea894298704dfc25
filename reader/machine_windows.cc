// SPDX-License-Identifier: MIT
// The machine on Windows: its local clock, the processors this process may
// use, and sleeping.
#include <windows.h>

#include "reader/input.h"

namespace day {

std::size_t AvailableCores() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) &&
      process != 0) {
    std::size_t count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  return 1;
}

std::int64_t LocalClockMs() {
  // The local date and time read as if they were UTC, counted from 1601
  // in 100 ns steps, then from 1970 in milliseconds.
  SYSTEMTIME local;
  GetLocalTime(&local);
  FILETIME as_utc;
  SystemTimeToFileTime(&local, &as_utc);
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(as_utc.dwHighDateTime) << 32) |
      as_utc.dwLowDateTime);
  constexpr std::int64_t k1601To1970Ms = 11644473600000;
  return ticks / 10000 - k1601To1970Ms;
}

std::int64_t UnixClockMs() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
      now.dwLowDateTime);
  constexpr std::int64_t k1601To1970Ms = 11644473600000;
  return ticks / 10000 - k1601To1970Ms;
}

namespace {

// Seconds from 1601 to a time as a SYSTEMTIME; false outside its years.
bool AsSystemTime(std::int64_t unix_seconds, SYSTEMTIME& time) {
  constexpr std::int64_t k1601To1970 = 11644473600;
  constexpr std::int64_t kYear30000 = 884000000000;  // well inside its range
  if (unix_seconds < -k1601To1970 || unix_seconds > kYear30000) return false;
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(unix_seconds + k1601To1970) * 10000000;
  FILETIME file;
  file.dwLowDateTime = static_cast<DWORD>(ticks);
  file.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return FileTimeToSystemTime(&file, &time) != 0;
}

std::int64_t Seconds(const SYSTEMTIME& time) {
  FILETIME file;
  if (!SystemTimeToFileTime(&time, &file)) return 0;
  return static_cast<std::int64_t>(
             (static_cast<std::uint64_t>(file.dwHighDateTime) << 32) |
             file.dwLowDateTime) /
         10000000;
}

}  // namespace

std::int64_t LocalOffsetSeconds(std::int64_t unix_seconds) {
  // The zone's rules for that day, as the system keeps them; outside the
  // years it converts, the offset of now.
  SYSTEMTIME utc, local;
  if (!AsSystemTime(unix_seconds, utc) &&
      !AsSystemTime(UnixClockMs() / 1000, utc)) {
    return 0;
  }
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return 0;
  return Seconds(local) - Seconds(utc);
}

const char* ZoneDataFolder() { return nullptr; }

void SleepMilliseconds(int milliseconds) {
  Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace day
