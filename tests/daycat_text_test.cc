// SPDX-License-Identifier: MIT
// The time fields daycat keeps from one record to the next never show in
// the next: each time shows as it shows alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "daycat/entry_text.h"
#include "reader/time_text.h"

namespace {

// A sequence that stays in its second and its minute, steps a second
// forward and back, crosses minutes, hundreds of seconds, hours and days
// both ways, goes before
// 1970 (where seconds and minutes count down from the start of their
// own), to expanded years, and through the no-time value.
TEST(TimeFieldCache, ShowsEachTimeAsItShowsAlone) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t t = 1797907912000;  // 2026-12-22T02:51:52.000
  const std::int64_t times[] = {t,
                                t + 1,
                                t + 999,
                                t + 1000,
                                t + 7000,
                                t + 2500,
                                t + 8000,  // the next minute
                                t + 7999,
                                t + 87999,  // the last second of a hundred
                                t + 88000,
                                t + 87000,
                                t + 3600000,
                                t - 86400000,
                                kMin,
                                t + 1000,
                                0,
                                999,
                                1000,
                                59999,
                                60000,
                                -1,
                                -999,
                                -1000,
                                -1001,
                                -59999,
                                -60000,
                                -60001,
                                -1,
                                253402300799999,
                                253402300800000,
                                253402300801000,
                                -62167219200001,
                                kMin + 1,
                                kMin};
  daycat::TimeFieldCache cache;
  for (const std::int64_t time_ms : times) {
    cache.Set(time_ms);
    char millis[64];
    char clock[64];
    const std::string millis_shown(millis, cache.PutMillis(millis));
    const std::string clock_shown(clock, cache.PutTime(clock));
    char alone[day::kMaxTimeText];
    EXPECT_EQ(clock_shown, std::string(alone, day::FormatTime(time_ms, alone)))
        << time_ms;
    EXPECT_EQ(millis_shown, std::to_string(time_ms)) << time_ms;
  }
}

}  // namespace
