// SPDX-License-Identifier: MIT
#include "reader/clock.h"

#include <cstddef>
#include <vector>

#include "reader/input.h"
#include "reader/time_text.h"

namespace day {

namespace {

// Only `text` is lowered, so `word` must be given in lower case. Letters outside ASCII compare
// byte for byte, whatever the locale.
bool SameWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z'
                       ? static_cast<char>(text[i] - 'A' + 'a')
                       : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

// A zone's name is a path under the zone folder, so it may only name one
// there: parts of letters, digits and "_+-", none empty, none "." or "..".
bool IsZoneName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  std::size_t part = 0;
  // Runs one step past the end, so that the last part is checked as those before a slash are.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/') {
      // `i == part` is an empty part, from a leading, doubled or trailing slash; tested first, it
      // also keeps `name[part]` from being read past the end. A dot may stand later in a part,
      // never first, which rules out "." and "..".
      if (i == part || name[part] == '.' || name[part] == '-') return false;
      part = i + 1;
      continue;
    }
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
          (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-' ||
          c == '.')) {
      return false;
    }
  }
  return true;
}

bool ReadAll(const std::string& path, std::string& bytes, Status& status) {
  Input in;
  status = in.Open(path);
  if (!status.ok()) return false;
  constexpr std::size_t kMostBytes = 1 << 20;  // zone files are a few KiB
  std::vector<std::uint8_t> block(16384);
  bytes.clear();
  // The size is tested before each read, so `bytes` can pass the limit by up to one block; a file
  // of exactly 1 MiB still gets the read that finds its end.
  while (bytes.size() <= kMostBytes) {
    std::size_t got = 0;
    status = in.Read(block.data(), block.size(), got);
    if (!status.ok()) return false;
    if (got == 0) return true;
    bytes.append(reinterpret_cast<const char*>(block.data()), got);
  }
  status = Status(EFBIG, "File too large");
  return false;
}

}  // namespace

Clock Clock::Utc() {
  Clock clock;
  clock.kind_ = Kind::kUtc;
  clock.name_ = "utc";
  return clock;
}

bool Clock::FromRule(std::string_view rule, Clock& clock, std::string& why) {
  Zone zone;
  // Parsed into a local zone, so a bad rule leaves `clock` as it was.
  if (!Zone::FromRule(rule, zone, why)) return false;
  clock.kind_ = Kind::kZone;
  clock.name_ = std::string(rule);
  clock.zone_ = std::make_shared<const Zone>(std::move(zone));
  return true;
}

bool Clock::Parse(std::string_view text, Clock& clock, std::string& why) {
  if (SameWord(text, "local")) {
    clock = Clock();
    return true;
  }
  if (SameWord(text, "utc")) {
    clock = Utc();
    return true;
  }
  const std::string name(text);
  if (!IsZoneName(text)) {
    why = "'" + name + "' is not local, utc or a zone name such as Asia/Tokyo";
    return false;
  }
  const char* const folder = ZoneDataFolder();
  if (folder == nullptr) {
    why = "this system has no zone data for '" + name + "'; use local or utc";
    return false;
  }
  std::string bytes;
  Status status;
  if (!ReadAll(JoinPath(folder, name), bytes, status)) {
    // No such file, a path that goes on below a file, or a folder such as "Asia": each means the
    // name is no zone. Other failures keep the system's message.
    why = status.code() == ENOENT || status.code() == ENOTDIR ||
                  status.code() == EISDIR
              ? "no zone named '" + name + "' in " + folder
              : "cannot read the zone '" + name + "': " + status.message();
    return false;
  }
  Zone zone;
  if (!Zone::FromZoneFile(bytes, zone, why)) {
    why = "cannot read the zone '" + name + "': " + why;
    return false;
  }
  clock.kind_ = Kind::kZone;
  clock.name_ = name;
  clock.zone_ = std::make_shared<const Zone>(std::move(zone));
  return true;
}

bool Clock::StoredAt(std::int64_t unix_ms, std::int64_t& stored_ms) const {
  if (kind_ == Kind::kUtc) {
    stored_ms = unix_ms;
    return true;
  }
  std::int64_t seconds = 0, rest = 0;
  // Rounded down, so -1 ms falls in second -1, not 0. `rest` is not needed: the offset is added to
  // the full `unix_ms`, which keeps its milliseconds.
  FloorDivide(unix_ms, 1000, seconds, rest);
  // `zone_` is set only for kZone, so the kind must be tested before it is followed.
  const std::int64_t offset = kind_ == Kind::kLocal
                                  ? LocalOffsetSeconds(seconds)
                                  : zone_->OffsetAt(seconds);
  // At nine hours ahead, 32400 s turns 0 into 32400000. On overflow the wrapped sum is still
  // stored, so `stored_ms` counts only when this returns true.
  return !__builtin_add_overflow(unix_ms, offset * 1000, &stored_ms);
}

std::int64_t Clock::Now() const {
  std::int64_t stored_ms = 0;
  StoredAt(UnixClockMs(), stored_ms);  // now is far inside the 64-bit range
  return stored_ms;
}

}  // namespace day
