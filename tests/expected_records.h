// SPDX-License-Identifier: MIT
// Expected record bytes, built in the tests straight from the layout table,
// independently of the libraries' own encoder.
#ifndef TESTS_EXPECTED_RECORDS_H_
#define TESTS_EXPECTED_RECORDS_H_

#include <cstdint>
#include <string>

namespace testing_support {

inline std::string Le32(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

inline std::string Le64(std::int64_t value) {
  const auto v = static_cast<std::uint64_t>(value);
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

// 35 bytes: "BON" number time_ms kind value1..value4 "EON".
inline std::string MarkBytes(std::int32_t number, std::int64_t time_ms,
                             char kind, std::int32_t v1, std::int32_t v2,
                             std::int32_t v3, std::int32_t v4) {
  return "BON" + Le32(number) + Le64(time_ms) + std::string(1, kind) +
         Le32(v1) + Le32(v2) + Le32(v3) + Le32(v4) + "EON";
}

// 40 bytes: "EOE" "BOT" value1..value5 time_ms "EOT" "EOF".
inline std::string ClosingBytes(std::int32_t v1, std::int32_t v2,
                                std::int32_t v3, std::int32_t v4,
                                std::int32_t v5, std::int64_t time_ms) {
  return "EOEBOT" + Le32(v1) + Le32(v2) + Le32(v3) + Le32(v4) + Le32(v5) +
         Le64(time_ms) + "EOTEOF";
}

constexpr double k1970 = 2082844800.0;  // 1970-01-01 in seconds since 1904

}  // namespace testing_support

#endif  // TESTS_EXPECTED_RECORDS_H_
