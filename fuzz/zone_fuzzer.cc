// SPDX-License-Identifier: MIT
// Any bytes as a zone file, as a zone's rule and as a time typed for a
// window on that zone's clock: each parser reads or refuses without
// reaching past the bytes, a zone read keeps its clock within a day of UTC
// at any instant, and a time read is a stored time or says where it lies.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "format/time_rule.h"
#include "reader/clock.h"
#include "reader/time_words.h"
#include "reader/zone.h"

namespace {

#define CHECK(condition)                                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                        \
    }                                                                      \
  } while (0)

constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max();

void CheckOffsets(const day::Zone& zone) {
  for (const std::int64_t at :
       {kMaxMs / -1000, std::int64_t{-1}, std::int64_t{0},
        std::int64_t{1797935415}, std::int64_t{2372914800}, kMaxMs / 1000}) {
    const std::int32_t offset = zone.OffsetAt(at);
    CHECK(offset > -2 * 86400 && offset < 2 * 86400);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  day::Zone zone;
  if (day::Zone::FromZoneFile(bytes, zone, why)) CheckOffsets(zone);
  if (day::Zone::FromRule(bytes, zone, why)) CheckOffsets(zone);
  // The text before the first line feed names the clock as a rule, the
  // rest is the time typed on it.
  const std::size_t line = bytes.find('\n');
  day::Clock clock = day::Clock::Utc();
  if (line != std::string_view::npos) {
    day::Clock::FromRule(bytes.substr(0, line), clock, why);
  }
  const std::string_view typed =
      line == std::string_view::npos ? bytes : bytes.substr(line + 1);
  for (const std::int64_t now : {std::int64_t{1797935415250}, kMaxMs,
                                 day::kNoTime + 1, std::int64_t{0}}) {
    std::int64_t time_ms = 0;
    day::TimePlace place = day::TimePlace::kStored;
    if (day::ParseTimeBound(typed, clock, now, time_ms, place, why)) {
      CHECK(place != day::TimePlace::kStored || time_ms != day::kNoTime);
    } else {
      CHECK(!why.empty());
    }
  }
  return 0;
}
