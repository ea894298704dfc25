// SPDX-License-Identifier: MIT
// The zone the stored clock counts in. Day files keep no zone: a host
// stores its local clock, or UTC, or some zone's clock, and a reader says
// which, so that "now", "-10m", "today" and "@1797935415" mean the instant
// they name on that clock. A small value, copied freely.
#ifndef READER_CLOCK_H_
#define READER_CLOCK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "reader/zone.h"

namespace day {

class Clock {
 public:
  // This machine's local clock: what a host counting local days stores.
  Clock() = default;
  static Clock Utc();
  // A zone's clock from a rule alone, for tests ("JST-9").
  static bool FromRule(std::string_view rule, Clock& clock, std::string& why);

  // "local", "utc" (either in any case) or a zone name ("Asia/Tokyo") read
  // from the system's zone data. False with `why` set (a sentence fragment
  // that says what is wrong).
  static bool Parse(std::string_view text, Clock& clock, std::string& why);

  // The reading of this clock at `unix_ms` (milliseconds since 1970-01-01
  // UTC). False where it would leave the 64-bit range.
  bool StoredAt(std::int64_t unix_ms, std::int64_t& stored_ms) const;

  // Now on this clock.
  std::int64_t Now() const;

  // "local", "utc" or the zone's name.
  const std::string& name() const { return name_; }

 private:
  enum class Kind { kLocal, kUtc, kZone };
  Kind kind_ = Kind::kLocal;
  std::string name_ = "local";
  std::shared_ptr<const Zone> zone_;
};

}  // namespace day

#endif  // READER_CLOCK_H_
